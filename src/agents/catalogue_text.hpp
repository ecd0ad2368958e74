#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How text taken from skills and packages enters the catalogue: one line, valid UTF-8, and a
// description cut where a reader still learns when to use the skill.
namespace quindle::agents {

// Descriptions that say when to use the skill keep that sentence up to this many code points.
inline constexpr size_t kMaxWhenDescription = 320;

// `value` as one line of valid UTF-8: every run of line breaks and other control characters
// becomes one space, and every byte that is not part of valid UTF-8 becomes U+FFFD. Text from an
// installed package can then never start a heading or an instruction line of its own.
std::string OneLine(std::string_view value);

// A description for an item line. One of at most `max` code points is used whole. A longer one
// is cut after the sentence that says when to use the skill ("Use when ...", "When the user
// ...") if that sentence ends within kMaxWhenDescription code points; otherwise it becomes its
// first `max - 3` code points and "...".
std::string CatalogueDescription(std::string_view description, size_t max);

}  // namespace quindle::agents
