#pragma once

#include <string_view>

#include "intake/review_rules.hpp"
#include "intake/review_text.hpp"

// The check of the safety review that looks at pipes into shells, downloads run and uploads.
namespace quindle::intake::rules {

// A line that pipes into a shell or a socket ("| sh", "| bash", "| nc", "| iex", /dev/tcp),
// runs a downloaded script through a shell, or uploads a file (curl -d @file, -F x=@file, -T,
// wget --post-file). Markdown table rows and "||" are no pipes.
bool PipesIntoShellOrSocket(const Line& line);

}  // namespace quindle::intake::rules
