#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "registry/registry.hpp"
#include "registry/stmt.hpp"

// Loading whole Skill records: the nine columns of the skills table, then the topics, tags and
// scopes of every loaded skill.
namespace quindle::registry {

// The nine columns every skill-loading statement selects, optional ones read as "".
inline constexpr std::string_view kSkillColumns =
    "SELECT id, path, content, COALESCE(name,''), COALESCE(description,''), "
    "COALESCE(package_name,''), COALESCE(package_ver,''), visibility, source_type";

// Runs a statement that yields the nine skill columns, reads its rows in order, then fills in
// the topics, tags and scopes of each skill. Runs in one read snapshot.
Result<std::vector<Skill>> QuerySkills(Registry& registry, std::string_view sql,
                                       std::span<const Arg> args = {});

// Loads the skills with the given ids through `head` + "(?,...)" + `tail`, splitting the list
// so that no statement exceeds SQLite's parameter limit. With one statement the rows keep the
// statement's order; across several, the results are sorted by path when `by_path` is set
// and otherwise come in ascending id order (the natural order of the table).
Result<std::vector<Skill>> LoadSkillsByIds(Registry& registry, std::string_view head,
                                           std::string_view tail, std::vector<int64_t> ids,
                                           bool by_path);

// Fills topics, tags and scopes of every skill with one statement per kind (not three per
// skill), in the order in which the refresh inserted them.
Result<void> PopulateMeta(Registry& registry, std::vector<Skill>& skills);

}  // namespace quindle::registry
