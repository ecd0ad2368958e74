#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "intake/review_rules.hpp"

// Text helpers that the line checks of the safety review share.
namespace quindle::intake::rules {

bool IsWordChar(char c);

// Whether `word` occurs in `s` on its own: no letter, digit or "_" right before or after it.
bool HasWord(std::string_view s, std::string_view word);
bool HasAny(std::string_view s, std::initializer_list<std::string_view> needles);
bool HasAnyWord(std::string_view s, std::initializer_list<std::string_view> words);

// Whether one of `words` stands as a command, written in lower case as commands are: at the
// start of the line or after what starts a pipeline, a command list, a substitution, an inline
// code span, a list item or a prompt ("|", ";", "&", "(", "`", "$", "-", "*", ">"), or after
// "sudo". "Read more about it" and "More on that" have the word "more", but no command.
// `lower` is `line` with ASCII letters in lower case.
bool HasCommand(std::string_view line, std::string_view lower,
                std::initializer_list<std::string_view> words);

struct Line {
  std::string_view text;   // without its "\n" or "\r\n"
  std::string_view lower;  // the same with ASCII letters in lower case
  size_t offset;
};

// The lines of `content`; `lower` is the whole content lower-cased (same length and offsets).
std::vector<Line> Lines(std::string_view content, std::string_view lower);

// Each line for which `test` holds (on the line and its lower-case form) gives one hit.
std::vector<Hit> LinesWhere(std::string_view content,
                            const std::function<bool(std::string_view, std::string_view)>& test);

}  // namespace quindle::intake::rules
