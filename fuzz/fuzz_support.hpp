#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Helpers shared by the fuzz targets. A target checks its properties with Require: a broken
// property aborts, which libFuzzer (and the replay of the corpus in the test build) reports
// as a crash together with the input.
namespace quindle::fuzz {

inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property broken: %s\n", property);
  std::abort();
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits a fuzz input into fields at `sep`; there is always at least one field.
inline std::vector<std::string_view> Fields(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (size_t at; (at = s.find(sep)) != std::string_view::npos; s.remove_prefix(at + 1)) {
    out.push_back(s.substr(0, at));
  }
  out.push_back(s);
  return out;
}

// Splits a fuzz input at its first `sep` into the text before it and the text after it;
// without a `sep` the second part is `otherwise`.
inline std::pair<std::string_view, std::string_view> SplitFirst(std::string_view s, char sep,
                                                                std::string_view otherwise = "") {
  const size_t at = s.find(sep);
  if (at == std::string_view::npos) return {s, otherwise};
  return {s.substr(0, at), s.substr(at + 1)};
}

bool ValidUtf8(std::string_view s);

// A directory of this process for the targets that need files, removed at exit.
const std::string& ScratchDir();

// Replaces the file at `rel` below ScratchDir() (creating directories) and returns its path.
std::string WriteScratch(const std::string& rel, std::string_view content);

// Removes everything below ScratchDir().
void ClearScratch();

}  // namespace quindle::fuzz
