#include "linker/linker.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "base/path.hpp"

namespace quindle::linker {

namespace {

using ScopeMap = std::unordered_map<std::string, std::vector<std::string>>;

// Appends each item that `list` does not hold yet, keeping first-seen order.
void AppendUnique(std::vector<std::string>& list, const std::vector<std::string>& items) {
  for (const std::string& item : items) {
    bool present = false;
    for (const std::string& have : list) {
      if (have == item) {
        present = true;
        break;
      }
    }
    if (!present) list.push_back(item);
  }
}

// Boundaries are compared in cleaned "/" form: the scanner scans "packages/app",
// "packages/app/" and "./packages/app" as one boundary and records the text of the first rule,
// so every rule that names the directory, however written, must find that boundary's skills.
std::string BoundaryKey(std::string_view boundary) {
  return path::Clean(path::ToSlash(boundary));
}

// The scopes of each repository skill, keyed by its path: those of the rules that reach it, in
// configuration order, each once; a vendored skill that no rule reaches applies everywhere.
ScopeMap ResolveRepoSkillScopes(const config::Config& config,
                                const std::vector<scanner::SkillFile>& repo_skills) {
  std::unordered_map<std::string, std::vector<size_t>> rules;
  std::set<std::string> vendored;
  for (const scanner::SkillFile& s : repo_skills) {
    std::vector<size_t>& list = rules[s.rel_path];
    list.insert(list.end(), s.rules.begin(), s.rules.end());
    if (s.vendored) vendored.insert(s.rel_path);
  }
  ScopeMap scopes;
  for (auto& [rel_path, list] : rules) {
    std::sort(list.begin(), list.end());
    std::vector<std::string>& out = scopes[rel_path];
    for (size_t i : list) {
      if (i < config.rules.size()) AppendUnique(out, {config.rules[i].scope});
    }
    if (vendored.contains(rel_path)) AppendUnique(out, {"**"});
  }
  return scopes;
}

// The scopes of each dependency skill, keyed by its path: public skills take the scopes of
// every rule naming their boundary, private skills their package's own directory, test files
// none. A package scanned through several boundaries collects all of their scopes here.
ScopeMap ResolveDepSkillScopes(const config::Config& config,
                               const std::vector<scanner::SkillFile>& dep_skills) {
  ScopeMap boundary_scopes;
  for (const config::Rule& rule : config.rules) {
    if (rule.dependency_boundary.empty()) continue;
    AppendUnique(boundary_scopes[BoundaryKey(rule.dependency_boundary)], {rule.scope});
  }
  ScopeMap scopes;
  for (const scanner::SkillFile& s : dep_skills) {
    if (s.is_test) {
      scopes[s.rel_path].clear();
    } else if (s.visibility == scanner::kVisibilityPublic && !s.dependency_boundary.empty()) {
      auto it = boundary_scopes.find(BoundaryKey(s.dependency_boundary));
      std::vector<std::string>& list = scopes[s.rel_path];
      if (it != boundary_scopes.end()) AppendUnique(list, it->second);
    } else if (s.visibility == scanner::kVisibilityPrivate && !s.package_root.empty()) {
      std::vector<std::string>& list = scopes[s.rel_path];
      AppendUnique(list, {path::ToSlash(path::Join(s.package_root, "**"))});
      // A package developed in the repository is also edited where it lives.
      if (!s.workspace_dir.empty()) {
        AppendUnique(list, {s.workspace_dir == "." ? "**" : s.workspace_dir + "/**"});
      }
    }
  }
  return scopes;
}

std::vector<std::string> ScopesOf(const ScopeMap& scopes, const std::string& rel_path) {
  auto it = scopes.find(rel_path);
  return it == scopes.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace

Linker::Linker(std::string repo_root, config::Config config)
    : repo_root_(std::move(repo_root)), config_(std::move(config)) {}

Linker Linker::New(std::string repo_root, config::Config config) {
  return Linker(std::move(repo_root), std::move(config));
}

std::vector<LinkedSkill> Linker::Link(const scanner::ScanResult& result) const {
  std::vector<LinkedSkill> linked;

  const ScopeMap repo_scopes = ResolveRepoSkillScopes(config_, result.repo_skills);
  std::set<std::string> seen_repo;
  for (const scanner::SkillFile& s : result.repo_skills) {
    // Test files carry no scopes and are kept however often they occur.
    if (s.is_test) {
      linked.push_back(LinkedSkill{s, {}});
    } else if (seen_repo.insert(s.rel_path).second) {
      linked.push_back(LinkedSkill{s, ScopesOf(repo_scopes, s.rel_path)});
    }
  }

  // A hoisted package reached through two boundaries is scanned twice; its files are linked
  // once, at the position of their first occurrence, with the scopes of both boundaries.
  const ScopeMap dep_scopes = ResolveDepSkillScopes(config_, result.dep_skills);
  std::unordered_map<std::string, size_t> index;
  for (const scanner::SkillFile& s : result.dep_skills) {
    std::vector<std::string> scopes = ScopesOf(dep_scopes, s.rel_path);
    if (auto it = index.find(s.rel_path); it != index.end()) {
      AppendUnique(linked[it->second].scopes, scopes);
      continue;
    }
    index.emplace(s.rel_path, linked.size());
    linked.push_back(LinkedSkill{s, std::move(scopes)});
  }
  return linked;
}

}  // namespace quindle::linker
