/*
 * Builds the lookup index over the listed skills and derives the URIs and one-line descriptions
 * clients see. The constructor fills the entries first and only then the two maps, whose keys
 * point into those entries; the lookups go from a URI to a position and from there to the entry.
 * RecordOf turns a listed head into the record that SkillURI and SkillDescription work on.
 */
#include "mcp/catalogue.hpp"

#include "base/text.hpp"
#include "mcp/names.hpp"

namespace quindle::mcp {

Catalogue::Catalogue(std::vector<registry::SkillHead> heads) {
  entries_.reserve(heads.size());
  for (registry::SkillHead& head : heads) {
    CatalogueEntry e;
    e.name = ServedName(head);
    e.root = SkillRootURI(head, e.name);
    e.quindle_uri = AsSent(SkillURI(RecordOf(head)));
    // The head is moved last, since the name, root and URI above are all computed from it.
    e.head = std::move(head);
    entries_.push_back(std::move(e));
  }
  by_root_.reserve(entries_.size());
  // A second pass, because the map keys view strings inside entries_: each entry must be in its
  // final place, and its root settled, before it is used as a key.
  for (size_t i = 0; i < entries_.size(); ++i) {
    CatalogueEntry& e = entries_[i];
    // Distinct paths give distinct roots; should two ever meet, the later one is placed by
    // its whole path, which no other skill has.
    if (by_root_.contains(e.root)) {
      e.root = "skill://path/" + EncodePath(e.head.path) + "/" + e.name;
    }
    by_root_.emplace(e.root, i);
    by_quindle_[e.quindle_uri] = i;
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    // If entries 2 and 5 share a URI, the map holds 5, so only 5 is recorded as an owner.
    if (by_quindle_.at(entries_[i].quindle_uri) == i) quindle_owners_.push_back(i);
  }
}

std::optional<Catalogue::Hit> Catalogue::Locate(std::string_view uri) const {
  if (!uri.starts_with("skill://")) return std::nullopt;
  for (size_t end = uri.size(); end > 8;) {
    if (const CatalogueEntry* e = ByRoot(uri.substr(0, end))) {
      std::string tail = end == uri.size() ? "" : std::string(uri.substr(end + 1));
      return Hit{e, std::move(tail)};
    }
    size_t slash = uri.rfind('/', end - 1);
    if (slash == std::string_view::npos || slash < 8) break;
    end = slash;
  }
  return std::nullopt;
}

const CatalogueEntry* Catalogue::ByRoot(std::string_view root) const {
  auto it = by_root_.find(root);
  return it == by_root_.end() ? nullptr : &entries_[it->second];
}

const CatalogueEntry* Catalogue::ByQuindleURI(std::string_view uri) const {
  auto it = by_quindle_.find(uri);
  return it == by_quindle_.end() ? nullptr : &entries_[it->second];
}

// Compares position by position, so a changed order counts as a difference. Skill text is not part
// of it: an edit to the text alone leaves two catalogues equal.
bool Catalogue::operator==(const Catalogue& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const registry::SkillHead& a = entries_[i].head;
    const registry::SkillHead& b = other.entries_[i].head;
    // Row ids change with every refresh; what a client sees does not depend on them.
    if (a.path != b.path || a.name != b.name || a.description != b.description ||
        a.package_name != b.package_name || a.package_version != b.package_version ||
        a.visibility != b.visibility || a.source_type != b.source_type || a.scopes != b.scopes) {
      return false;
    }
  }
  return true;
}

registry::Skill RecordOf(const registry::SkillHead& head) {
  registry::Skill s;
  s.id = head.id;
  s.path = head.path;
  s.name = head.name;
  s.description = head.description;
  s.package_name = head.package_name;
  s.package_version = head.package_version;
  s.visibility = head.visibility;
  s.source_type = head.source_type;
  s.scopes = head.scopes;
  return s;
}

std::string SkillURI(const registry::Skill& skill) {
  std::string scope = skill.scopes.empty() ? "" : text::ReplaceAll(skill.scopes.front(), "/**", "");
  std::string package =
      skill.package_name.empty() ? "repo" : text::ReplaceAll(skill.package_name, "/", "_");
  return "quindle://skills/" + scope + "/" + package + "/" + skill.path;
}

std::string SkillDescription(const registry::Skill& skill) {
  std::vector<std::string> parts;
  if (!skill.name.empty()) parts.push_back(skill.name);
  if (!skill.description.empty()) parts.push_back(text::Shorten(skill.description, 120));
  parts.push_back("visibility=" + skill.visibility);
  if (!skill.package_name.empty()) {
    parts.push_back("package=" + skill.package_name + "@" + skill.package_version);
  }
  return text::Join(parts, " | ");
}

}  // namespace quindle::mcp
