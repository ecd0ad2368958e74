#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

// Text helpers that the line checks of the safety review share.
namespace quindle::intake::rules {

bool IsWordChar(char c);

// Whether `word` occurs in `s` on its own: no letter, digit or "_" right before or after it.
bool HasWord(std::string_view s, std::string_view word);
bool HasAny(std::string_view s, std::initializer_list<std::string_view> needles);
bool HasAnyWord(std::string_view s, std::initializer_list<std::string_view> words);

// Whether one of `words` (lower case) stands as a command in `lower`: at the start of the line
// or after what starts a pipeline, a command list, a substitution, an inline code span, a list
// item or a prompt ("|", ";", "&", "(", "`", "$", "-", "*", ">"), or after "sudo". "Read more
// about it" and "More on that" have the word "more", but no command. With `any_case` the name
// may be written in any letter case, as PowerShell takes it; otherwise only as written in
// `words`, as the POSIX shells take it (`line` is the line as written).
bool HasCommand(std::string_view line, std::string_view lower,
                std::initializer_list<std::string_view> words, bool any_case = false);

struct Line {
  std::string_view text;   // without its "\n" or "\r\n"
  std::string_view lower;  // the same with ASCII letters in lower case
  size_t offset;
};

// Calls `visit` with each line of `content`, in order; `lower` is the whole content
// lower-cased (same length and offsets). Nothing is kept between lines.
void ForEachLine(std::string_view content, std::string_view lower,
                 const std::function<void(const Line&)>& visit);

// Whether the line is a row of a Markdown table: it starts with "|".
bool IsTableRow(std::string_view lower);

// `s` with every inline code span that only names something (`curl`, `process.env`,
// `fetch`) blanked out, so that the name it mentions is not taken for a command or a call.
std::string WithoutMentions(std::string_view s);

}  // namespace quindle::intake::rules
