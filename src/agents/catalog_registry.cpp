#include "agents/catalog_registry.hpp"

#include "agents/agents.hpp"

namespace quindle::agents {

Result<std::string> GenerateSectionWithCutoff(registry::Registry& registry, int64_t cutoff) {
  // The listings scan whole tables once; mapping the file would keep all of it resident.
  registry::UnmappedReads unmapped(registry);
  // One read transaction around all five listings, so a refresh running in another process
  // cannot make the vocabulary and the catalogue describe different contents.
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Wrapped(snapshot, "reading registry");

  CatalogInput input;
  auto topics = registry.AllTopics();
  if (!topics) return Wrapped(topics, "fetching topics");
  input.topics = std::move(*topics);
  auto tags = registry.AllTags();
  if (!tags) return Wrapped(tags, "fetching tags");
  input.tags = std::move(*tags);
  auto scopes = registry.AllScopes();
  if (!scopes) return Wrapped(scopes, "fetching scopes");
  input.scopes = std::move(*scopes);
  auto packages = registry.AllPackages();
  if (!packages) return Wrapped(packages, "fetching packages");
  input.packages = std::move(*packages);
  // Above the cutoff no skill is listed, and loading every record of a large registry only
  // to count them would cost more than the whole section: count first.
  auto count = registry.SkillCount();
  if (!count) return Wrapped(count, "fetching skills");
  if (ListsSkills(*count, cutoff)) {
    // The section shows each skill's path, name, description and scopes, never its text.
    auto skills = registry.AllSkillsWithoutContent();
    if (!skills) return Wrapped(skills, "fetching skills");
    input.skills = std::move(*skills);
  }

  return GenerateSection(input, cutoff);
}

}  // namespace quindle::agents
