#pragma once

#include <cstdint>
#include <string>

#include "agents/agents.hpp"
#include "base/result.hpp"
#include "registry/registry.hpp"

// The AGENTS.md section of a registry as it stands.
namespace quindle::agents {

// Reads the vocabularies, packages and skills from one consistent view of the registry and
// builds the section. Fails with "fetching topics: ..." (tags, scopes, packages, skills) naming
// the first read that failed; the later reads are not made.
Result<std::string> GenerateSectionWithCutoff(registry::Registry& registry, SectionOptions options);

}  // namespace quindle::agents
