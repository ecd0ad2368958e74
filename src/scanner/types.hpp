#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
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

struct Dependency {
  std::string name;
  std::string version;  // the range the project asks for, or the installed version
};

struct Boundary {
  std::string root_rel;  // as written in the rule, "/" form, not cleaned
  std::string root_abs;
  std::string repo_root_abs;
  // What the project's manifest declares, each list sorted by name, read once when the
  // boundary was detected; the range a dependency asks for is its version.
  std::vector<Dependency> dependencies;
  std::vector<Dependency> dev_dependencies;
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
  // How the package's manifest declares its skill export (for Node.js the value of the
  // package.json "quindle" key), read once when the package was resolved; nullopt when it
  // declares none.
  std::optional<json::Node> export_declaration = std::nullopt;
};

// How a package lays out the skills it exports.
enum class ExportFormat {
  // The directory that the package.json "quindle" key names: one holding public/ and
  // private/, or, when it has neither, the skills themselves, all of them public.
  kQuindleExport,
  // A directory of Agent Skills folders, <dir>/<name>/SKILL.md, all of them public.
  kSkillFolders,
  // One Agent Skills folder, the directory itself holding the SKILL.md: a public skill.
  kSkillFolder,
};

struct PackageExport {
  std::string path;  // the export directory
  ExportFormat format = ExportFormat::kQuindleExport;
};

}  // namespace quindle::scanner
