#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "frontmatter/frontmatter.hpp"

// The records a scan produces and the package-ecosystem records the resolvers exchange.
namespace quindle::scanner {

// Who a skill is meant for: the repository's own, or a package's public or private one.
enum class Visibility { kRepo, kPublic, kPrivate };
// Where a skill was found: in the repository or in an installed package.
enum class SourceType { kRepo, kDependency };

// As the registry stores them, and as a package's export directory names its two halves.
constexpr std::string_view Name(Visibility v) {
  switch (v) {
    case Visibility::kPublic:
      return "public";
    case Visibility::kPrivate:
      return "private";
    case Visibility::kRepo:
      break;
  }
  return "repo";
}
constexpr std::string_view Name(SourceType s) {
  return s == SourceType::kDependency ? "dependency" : "repo";
}

// Which declared dependencies a scan follows.
enum class DependencyMode {
  kProd,  // dependencies only
  kDev,   // devDependencies as well
};

struct Boundary {
  std::string root_rel;  // as written in the rule, "/" form, not cleaned
  std::string root_abs;
  std::string repo_root_abs;
};

struct Dependency {
  std::string name;
  std::string version;  // the range the project asks for, or the installed version
};

// A workspace member that a boundary declares (or a boundary pattern matches): a boundary of
// its own, whose packages' public skills apply under `scope`, its own directory.
struct MemberBoundary {
  std::string dir;  // repository-relative, "/" form, cleaned
  std::string scope;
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
// One Agent Skills folder, the directory itself holding the SKILL.md: a public skill.
inline constexpr std::string_view kFormatSkillFolder = "skill-folder";

struct PackageExport {
  std::string path;    // the export directory
  std::string format;  // kFormatQuindleExport, kFormatSkillFolders or kFormatSkillFolder
};

}  // namespace quindle::scanner
