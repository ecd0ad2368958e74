#include "agents/catalog_registry.hpp"

#include <algorithm>

#include "agents/agents.hpp"
#include "registry/queries.hpp"
#include "registry/unmapped.hpp"

namespace quindle::agents {

Result<std::string> GenerateSectionWithCutoff(registry::Registry& registry,
                                              SectionOptions options) {
  // The listings scan whole tables once; mapping the file would keep all of it resident.
  registry::UnmappedReads unmapped(registry);
  // One read transaction around all five listings, so a refresh running in another process
  // cannot make the vocabulary and the catalogue describe different contents.
  auto snapshot = registry.Snapshot();
  if (!snapshot) return Wrapped(snapshot, "reading registry");

  CatalogInput input;
  auto topics = registry::AllTopics(registry);
  if (!topics) return Wrapped(topics, "fetching topics");
  input.topics = std::move(*topics);
  auto tags = registry::AllTags(registry);
  if (!tags) return Wrapped(tags, "fetching tags");
  input.tags = std::move(*tags);
  auto scopes = registry::AllScopes(registry);
  if (!scopes) return Wrapped(scopes, "fetching scopes");
  input.scopes = std::move(*scopes);
  auto packages = registry::AllPackages(registry);
  if (!packages) return Wrapped(packages, "fetching packages");
  input.packages = std::move(*packages);
  // A large registry is only counted: loading every record to list a few hundred of them
  // would cost more than the whole section.
  auto count = registry::SkillCount(registry);
  if (!count) return Wrapped(count, "fetching skills");
  if (ReadsSkills(*count, options.cutoff)) {
    // The section shows each skill's path, name, description and scopes, never its text.
    auto skills = registry::AllSkillsWithoutContent(registry);
    if (!skills) return Wrapped(skills, "fetching skills");
    input.skills = std::move(*skills);
  } else {
    options.unread_skills = static_cast<size_t>(std::max<int64_t>(*count, 0));
  }

  return GenerateSection(input, options);
}

}  // namespace quindle::agents
