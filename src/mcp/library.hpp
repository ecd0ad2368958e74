#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/skill_files.hpp"
#include "registry/registry.hpp"

// What the server offers, independent of the protocol era: the skills as resources and as
// skills-extension entries, read from the repository's registry, which may not exist yet, may
// be replaced by a refresh in another process, or deleted and created again.
namespace quindle::mcp {

// Page sizes of the list methods.
inline constexpr size_t kResourcesPage = 1000;
inline constexpr size_t kSkillsPage = 100;

class Library {
 public:
  explicit Library(std::string repo_root);

  const std::string& RepoRoot() const { return repo_root_; }
  // Serves another repository from now on; the next Reload reads its registry.
  void SetRepoRoot(std::string repo_root);
  // Whether the registry is open.
  bool HasRegistry() const { return registry_.has_value(); }

  // Looks at the registry file: opens it when it has appeared or was replaced, closes it when
  // it is gone, and reloads the index when another process committed to it. True when what
  // a client lists has changed (also when a read found a skill changed on disk since its
  // entry was published). A registry that cannot be read just now is looked at again later.
  bool Reload();
  // True once after a Reload that saw the registry change at all (subscribed contents may
  // have changed even when the lists did not).
  bool TakeContentMoved();

  Result<json::Json> ListResources(const json::Json& params);
  Result<json::Json> ReadResource(const std::string& uri);
  Result<json::Json> ListSkills(const json::Json& params);
  Result<json::Json> GetSkill(const std::string& uri);
  Result<json::Json> ReadDirectory(const std::string& uri);
  // The quindle_query tool; `resource_links` says whether the client's revision knows
  // resource_link content items (2025-06-18 and later), else the answer is its text alone.
  json::Json CallTool(const json::Json& arguments, bool resource_links);
  // A digest of what a resource reads as now; nullopt when it is not served.
  Result<std::optional<std::string>> Fingerprint(const std::string& uri);
  // Whether the URI names a resource that can be subscribed to.
  bool Serves(const std::string& uri) const;

 private:
  Result<SkillFiles> Files(const CatalogueEntry& entry);
  // Checks the skill's entry as it is now against the one published last; a skill that
  // changed on disk since then is reported as changed instead of served.
  Result<void> CheckPublished(const CatalogueEntry& entry, const SkillFiles& files);
  void Publish(const CatalogueEntry& entry, const json::Json& skill_entry);

  std::string repo_root_;
  std::string db_path_;
  std::optional<registry::Registry> registry_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int64_t data_version_ = 0;
  Catalogue catalogue_;
  // By catalogue index, the first 64 bits of the digest of the entry last given to a client;
  // 0 while none was.
  std::vector<uint64_t> published_;
  bool drifted_ = false;
  bool content_moved_ = false;
};

// The paths of the skill folders over the limits every host accepts (kMaxSkillFiles files,
// kMaxSkillBytes bytes), which the skills extension therefore does not serve.
Result<std::vector<std::string>> SkillsOverLimits(registry::Registry& registry,
                                                  const std::string& repo_root);

}  // namespace quindle::mcp
