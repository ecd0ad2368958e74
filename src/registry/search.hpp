#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "registry/registry.hpp"

// Ranked keyword search. The search index (a full-text table over each skill's name,
// description, topics and tags) is filled from the stored rows at the end of every refresh; a
// registry whose index does not match its rows (written by an older build) is searched through
// an index built in memory instead, so an answer never comes from stale rows.
namespace quindle::registry {

// Splits at spaces, tabs, line ends and commas; trims each piece and drops empty ones.
std::vector<std::string> SearchTokens(std::string_view search);

// The full-text expression for a search text: one quoted phrase per token, joined by OR.
// Punctuation inside a token separates its words ("a_b" is the phrase "a b", "50%" is "50"),
// so "%", "_" and "*" never act as wildcards. Single letters and common English words are
// dropped: they would match almost every skill and say nothing about which one is meant.
// Empty when no token is left.
std::string MatchExpression(std::string_view search);

// The ids of the skills that match the search, best first; equal scores keep the order in
// which the refresh stored the skills.
Result<std::vector<int64_t>> SearchRanked(Registry& registry, std::string_view search);

// The skills with the given ids, in the order of the list (unknown ids are skipped), with
// topics, tags and scopes filled in.
Result<std::vector<Skill>> SkillsInOrder(Registry& registry, const std::vector<int64_t>& ids);

// Every skill that has a keyword in its name, description, a topic or a tag, best first.
Result<std::vector<Skill>> QueryBySearch(Registry& registry, const std::string& search);

}  // namespace quindle::registry
