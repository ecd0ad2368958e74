#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "registry/registry.hpp"
#include "registry/skill_heads.hpp"

// The index of every skill the server offers, built from the registry's listing without any
// skill's text: the skill:// root and the quindle:// URI of each, and lookups by both.
namespace quindle::mcp {

struct CatalogueEntry {
  registry::SkillHead head;
  std::string name;         // the served name, the last segment of root
  std::string root;         // "skill://<origin>/<location>"
  std::string quindle_uri;  // as a client receives it (invalid UTF-8 replaced)
};

class Catalogue {
 public:
  Catalogue() = default;
  explicit Catalogue(std::vector<registry::SkillHead> heads);
  // The maps hold views into entries_, which a copy would not carry over.
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;
  Catalogue(Catalogue&&) noexcept = default;
  Catalogue& operator=(Catalogue&&) noexcept = default;

  const std::vector<CatalogueEntry>& Entries() const { return entries_; }
  // The entries that own their quindle:// URI (a later skill with the same URI wins), in path
  // order.
  const std::vector<size_t>& QuindleOwners() const { return quindle_owners_; }

  struct Hit {
    const CatalogueEntry* entry;
    std::string tail;  // what follows "<root>/"; empty for the root itself
  };
  // The skill whose root is the longest prefix of `uri` ending at a "/" or at its end.
  std::optional<Hit> Locate(std::string_view uri) const;
  const CatalogueEntry* ByRoot(std::string_view root) const;
  const CatalogueEntry* ByQuindleURI(std::string_view uri) const;
  // The position of an entry of this index.
  size_t IndexOf(const CatalogueEntry& entry) const { return &entry - entries_.data(); }

  bool operator==(const Catalogue& other) const;

 private:
  std::vector<CatalogueEntry> entries_;
  // Keyed by views of the entries' own strings, which never move once the index is built.
  std::unordered_map<std::string_view, size_t> by_root_;
  std::unordered_map<std::string_view, size_t> by_quindle_;
  std::vector<size_t> quindle_owners_;
};

// The registry record of a listed skill, without its content.
registry::Skill RecordOf(const registry::SkillHead& head);

// "quindle://skills/<first scope without /**>/<package or repo, / as _>/<path>".
std::string SkillURI(const registry::Skill& skill);
// Name, shortened description, visibility and package joined by " | ".
std::string SkillDescription(const registry::Skill& skill);

}  // namespace quindle::mcp
