#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "frontmatter/frontmatter.hpp"

// The records a scan produces and the package-ecosystem records the resolvers exchange.
namespace quindle::scanner {

inline constexpr std::string_view kVisibilityRepo = "repo";
inline constexpr std::string_view kVisibilityPublic = "public";
inline constexpr std::string_view kVisibilityPrivate = "private";
inline constexpr std::string_view kSourceRepo = "repo";
inline constexpr std::string_view kSourceDependency = "dependency";

// One scanned skill file with where it came from.
struct SkillFile {
  std::string abs_path;
  std::string rel_path;  // repository skills: the rule entry as written
  std::string package_name;
  std::string package_version;
  std::string visibility;   // "repo", "public" or "private"
  std::string source_type;  // "repo" or "dependency"
  frontmatter::Frontmatter frontmatter;
  std::string body;
  bool is_test = false;
  std::string test_for;             // for a test file, the rel_path of the skill it tests
  std::string dependency_boundary;  // "/" form, dependency skills only
  std::string package_root;         // "/" form, dependency skills only
};

struct ScanResult {
  std::vector<SkillFile> repo_skills;
  std::vector<SkillFile> dep_skills;
  std::vector<Error> errors;  // every problem met; none stops the scan
};

// "dev" includes devDependencies; anything else only dependencies.
using DependencyMode = std::string;

struct Manifest {
  std::string path_rel;  // repository-relative, "/" form
  std::string kind;      // "package-json"
};

struct Boundary {
  std::string root_rel;  // as written in the rule, "/" form, not cleaned
  std::string root_abs;
  std::string repo_root_abs;
  std::string scope;  // reserved
  std::vector<Manifest> manifests;
};

struct Dependency {
  std::string source;   // "npm-package"
  std::string name;
  std::string version;
  bool direct = false;
  std::string boundary_rel;
};

struct PackageRoot {
  std::string root_rel;  // repository-relative, "/" form
  std::string root_abs;
  Dependency dependency;  // resolved: installed name and version
};

inline constexpr std::string_view kFormatLegacyQuindleDir = "legacy-quindle-dir";

struct PackageExport {
  std::string path;    // the directory holding public/ and private/
  std::string format;  // "legacy-quindle-dir"
};

}  // namespace quindle::scanner
