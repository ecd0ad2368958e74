// The marked-section update of AGENTS.md and the bridge files, which people also edit by
// hand. Input: the file's text, a 0 byte, a value taken from a skill. Properties: the text
// outside the replaced block is never lost; a second update changes nothing; marker text in
// the value is defused, so the block holds exactly its own two markers.
#include "agents/agents.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quindle;

namespace {

size_t Count(std::string_view s, std::string_view what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [text, value] = fuzz::SplitFirst(fuzz::AsText(data, size), '\0');
  const std::string_view start = agents::kSectionStart;
  const std::string_view end = agents::kSectionEnd;
  const std::string block =
      std::string(start) + "\n- " + agents::EscapeMarkers(value) + "\n" + std::string(end) + "\n";
  fuzz::Require(Count(block, start) == 1 && Count(block, end) == 1,
                "marker text in a value is defused");

  const std::string updated = agents::ReplaceMarkedSection(text, block, start, end);
  // Where the block went: in place of the first complete pair, or appended.
  const size_t first_start = text.find(start);
  const size_t end_at = first_start == std::string_view::npos
                            ? first_start
                            : text.find(end, first_start + start.size());
  if (end_at == std::string_view::npos) {
    fuzz::Require(updated.starts_with(text) && updated.ends_with(block),
                  "without a pair the text is kept and the block appended");
  } else {
    // The nearest start marker that ends before that end marker.
    size_t start_at = first_start;
    for (size_t at = first_start; at != std::string_view::npos && at + start.size() <= end_at;
         at = text.find(start, at + 1)) {
      start_at = at;
    }
    std::string_view after = text.substr(end_at + end.size());
    if (after.starts_with("\n")) after.remove_prefix(1);
    fuzz::Require(updated == std::string(text.substr(0, start_at)) + block + std::string(after),
                  "only the paired block is replaced");
  }
  fuzz::Require(agents::ReplaceMarkedSection(updated, block, start, end) == updated,
                "a second update changes nothing");
  return 0;
}
