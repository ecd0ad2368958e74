#pragma once

#include <cstddef>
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
  std::string rel_path;  // repository-relative, "/" form for repository skills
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
  // Dependency skills of a package developed in the repository (its node_modules entry links
  // to a directory of the repository): that directory, repository-relative, "/" form.
  std::string workspace_dir;
  // Repository skills: the indices of the rules that reach the file, in configuration order.
  std::vector<size_t> rules;
  // A repository skill found under quindle/vendor/ that no rule reaches.
  bool vendored = false;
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
  std::string source;  // "npm-package"
  std::string name;
  std::string version;
  bool direct = false;
  std::string boundary_rel;
};

struct PackageRoot {
  std::string root_rel;  // repository-relative, "/" form
  std::string root_abs;
  Dependency dependency;  // resolved: installed name and version
  // When the installed entry links to a directory developed in the repository (a workspace
  // member, a "file:" dependency): that directory, relative to the repository, "/" form.
  std::string workspace_dir;
};

// The directory that the package.json "quindle" key names: one holding public/ and private/,
// or, when it has neither, the skills themselves,
// all of them public.
inline constexpr std::string_view kFormatQuindleExport = "quindle-export";
// A directory of Agent Skills folders, <dir>/<name>/SKILL.md, all of them public.
inline constexpr std::string_view kFormatSkillFolders = "skill-folders";

struct PackageExport {
  std::string path;    // the export directory
  std::string format;  // kFormatQuindleExport or kFormatSkillFolders
};

}  // namespace quindle::scanner
