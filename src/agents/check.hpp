#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

// The staleness check of the agent files: whether AGENTS.md and the bridge files hold what a
// refresh would write between their markers. Text outside the markers is the user's and is
// never compared.
namespace quindle::agents {

// The block of `text` between `start` and `end`, markers included, with the line end after the
// end marker: the block ReplaceMarkedSection would replace. nullopt when there is none.
std::optional<std::string_view> FindMarkedSection(std::string_view text, std::string_view start,
                                                  std::string_view end);

// Fails, naming the file, when AGENTS.md under `root` does not hold `section` between its
// markers, or a bridge file of an agent in use does not hold its bridge block.
Result<void> CheckAgentFiles(const std::string& root, std::string_view section);

}  // namespace quindle::agents
