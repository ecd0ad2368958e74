#include "linker/linker.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/path.hpp"
#include "base/scope.hpp"

namespace quindle::linker {

namespace {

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

// Stores each distinct scope list once and hands out its index.
class ScopeLists {
 public:
  size_t Intern(const std::vector<std::string>& list) {
    auto [it, fresh] = index_.try_emplace(list, lists_.size());
    if (fresh) lists_.push_back(list);
    return it->second;
  }
  const std::vector<std::string>& At(size_t index) const { return lists_[index]; }
  std::vector<std::vector<std::string>> Take() { return std::move(lists_); }

 private:
  std::map<std::vector<std::string>, size_t> index_;
  std::vector<std::vector<std::string>> lists_;
};

// The scope lists of repository skills, by the rules that reach a skill: many thousand skills
// are reached by the same few rules.
class RepoScopes {
 public:
  template <typename Rules>
  RepoScopes(const Rules& rules, ScopeLists& lists) : lists_(lists) {
    for (const auto& rule : rules) scopes_.push_back(rule.scope);
  }

  // Those of the rules `reaching`, in configuration order, each once; a vendored skill that
  // no rule reaches applies everywhere.
  size_t Of(std::span<const size_t> reaching, bool vendored) {
    std::pair<std::vector<size_t>, bool>& key = scratch_;
    key.first.assign(reaching.begin(), reaching.end());
    std::sort(key.first.begin(), key.first.end());
    key.second = vendored;
    if (auto it = known_.find(key); it != known_.end()) return it->second;
    std::vector<std::string> list;
    for (size_t i : key.first) {
      if (i < scopes_.size()) AppendUnique(list, {scopes_[i]});
    }
    if (vendored) AppendUnique(list, {"**"});
    const size_t index = lists_.Intern(list);
    known_.emplace(key, index);
    return index;
  }

 private:
  ScopeLists& lists_;
  std::vector<std::string> scopes_;
  std::map<std::pair<std::vector<size_t>, bool>, size_t> known_;
  std::pair<std::vector<size_t>, bool> scratch_;
};

// Links the repository skills when no two share a path, which is how the scanner gives them;
// false as soon as two do.
bool LinkUniqueRepoSkills(size_t count, const Linker::KeyAt& key_at, RepoScopes& scopes,
                          size_t no_scopes, std::vector<LinkRef>& out) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const SkillKey key = key_at(i);
    if (!seen.insert(key.rel_path).second) return false;
    out.push_back({false, i, key.is_test ? no_scopes : scopes.Of(key.rules, key.vendored)});
  }
  return true;
}

// Links repository skills of which several may share a path: such a file is linked once, at
// its first occurrence, with the scopes of every rule that reaches any of them (a test file
// is linked every time, with no scopes).
void LinkRepoSkills(size_t count, const Linker::KeyAt& key_at, RepoScopes& scopes, size_t no_scopes,
                    std::vector<LinkRef>& out) {
  std::unordered_map<std::string_view, std::pair<std::vector<size_t>, bool>> reached;
  for (size_t i = 0; i < count; ++i) {
    const SkillKey key = key_at(i);
    auto& [rules, vendored] = reached[key.rel_path];
    rules.insert(rules.end(), key.rules.begin(), key.rules.end());
    vendored = vendored || key.vendored;
  }
  std::unordered_set<std::string_view> seen;
  for (size_t i = 0; i < count; ++i) {
    const SkillKey key = key_at(i);
    if (key.is_test) {
      out.push_back({false, i, no_scopes});
    } else if (seen.insert(key.rel_path).second) {
      const auto& [rules, vendored] = reached[key.rel_path];
      out.push_back({false, i, scopes.Of(rules, vendored)});
    }
  }
}

// The scopes of each dependency skill, keyed by its path: public skills take the scopes of
// every boundary they were found through, and the directory they are developed in; private
// skills their package's own directory (and where it is developed); test files none.
std::unordered_map<std::string_view, std::vector<std::string>> DepScopes(
    size_t dep_count, const Linker::KeyAt& dep,
    const std::unordered_map<std::string, std::vector<std::string>>& boundary_scopes) {
  std::unordered_map<std::string_view, std::vector<std::string>> dep_scopes;
  for (size_t i = 0; i < dep_count; ++i) {
    const SkillKey s = dep(i);
    if (s.is_test) {
      dep_scopes[s.rel_path].clear();
      continue;
    }
    std::vector<std::string>* list = nullptr;
    if (s.visibility == scanner::Visibility::kPublic && !s.dependency_boundary.empty()) {
      list = &dep_scopes[s.rel_path];
      auto it = boundary_scopes.find(BoundaryKey(s.dependency_boundary));
      if (it != boundary_scopes.end()) AppendUnique(*list, it->second);
    } else if (s.visibility == scanner::Visibility::kPrivate && !s.package_root.empty()) {
      list = &dep_scopes[s.rel_path];
      AppendUnique(*list, {scope::UnderDir(s.package_root)});
    }
    // A package developed in the repository is also edited where it lives.
    if (list != nullptr && !s.workspace_dir.empty()) {
      AppendUnique(*list, {scope::UnderDir(s.workspace_dir)});
    }
  }
  return dep_scopes;
}

}  // namespace

Linker::Linker(const config::Config& config) {
  for (const config::Rule& rule : config.rules) {
    rules_.push_back({rule.scope, rule.dependency_boundary});
  }
}

Linker Linker::New(const config::Config& config) {
  return Linker(config);
}

Links Linker::LinkKeys(size_t repo_count, const KeyAt& repo, size_t dep_count, const KeyAt& dep,
                       std::span<const scanner::MemberBoundary> members) const {
  Links links;
  ScopeLists lists;
  const size_t no_scopes = lists.Intern({});

  {
    RepoScopes scopes(rules_, lists);
    links.skills.reserve(repo_count + dep_count);
    if (!LinkUniqueRepoSkills(repo_count, repo, scopes, no_scopes, links.skills)) {
      links.skills.clear();
      LinkRepoSkills(repo_count, repo, scopes, no_scopes, links.skills);
    }
  }

  std::unordered_map<std::string, std::vector<std::string>> boundary_scopes;
  for (const RuleScope& rule : rules_) {
    if (rule.dependency_boundary.empty()) continue;
    AppendUnique(boundary_scopes[BoundaryKey(rule.dependency_boundary)], {rule.scope});
  }
  for (const scanner::MemberBoundary& m : members) {
    AppendUnique(boundary_scopes[BoundaryKey(m.dir)], {m.scope});
  }
  const auto dep_scopes = DepScopes(dep_count, dep, boundary_scopes);

  // A dependency skill that is a repository skill too gives that skill its scopes. The few
  // dependency paths are looked up, not the many repository ones.
  std::unordered_map<std::string_view, size_t> repo_link_of;
  if (!dep_scopes.empty()) {
    for (size_t k = 0; k < links.skills.size(); ++k) {
      const SkillKey key = repo(links.skills[k].index);
      if (!key.is_test && dep_scopes.contains(key.rel_path)) repo_link_of[key.rel_path] = k;
    }
  }
  std::unordered_set<std::string_view> seen_dep;
  for (size_t i = 0; i < dep_count; ++i) {
    const SkillKey s = dep(i);
    if (!seen_dep.insert(s.rel_path).second) continue;
    auto it = dep_scopes.find(s.rel_path);
    if (auto same = repo_link_of.find(s.rel_path); same != repo_link_of.end()) {
      LinkRef& kept = links.skills[same->second];
      std::vector<std::string> merged = lists.At(kept.scopes);
      if (it != dep_scopes.end()) AppendUnique(merged, it->second);
      kept.scopes = lists.Intern(merged);
      continue;
    }
    links.skills.push_back(
        {true, i, it == dep_scopes.end() ? no_scopes : lists.Intern(it->second)});
  }
  links.scope_lists = lists.Take();
  return links;
}

}  // namespace quindle::linker
