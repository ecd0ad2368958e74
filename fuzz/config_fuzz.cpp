// Configuration files written by other people, in both forms: loading never fails in a way
// that crashes, and a loaded configuration, written in either form by Marshal, loads back
// the same. The first byte of the input picks the form (even: JSON, odd: YAML).
#include "base/path.hpp"
#include "config/config.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace quindle;

namespace {

bool AllValidUtf8(const config::Config& c) {
  for (const config::Rule& r : c.rules) {
    if (!fuzz::ValidUtf8(r.scope) || !fuzz::ValidUtf8(r.dependency_boundary)) return false;
    for (const std::string& s : r.skills) {
      if (!fuzz::ValidUtf8(s)) return false;
    }
  }
  return true;
}

Result<config::Config> LoadText(config::Format form, std::string_view text) {
  fuzz::ClearScratch();
  fuzz::WriteScratch(std::string(config::FileName(form)), text);
  return config::Load(fuzz::ScratchDir());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const config::Format form = data[0] % 2 == 0 ? config::Format::kJson : config::Format::kYaml;
  auto loaded = LoadText(form, fuzz::AsText(data + 1, size - 1));
  if (!loaded) {
    fuzz::Require(loaded.error().message.starts_with("parsing ") ||
                      loaded.error().message.starts_with("reading "),
                  "a bad file is named in the error");
    return 0;
  }
  // Written JSON turns invalid UTF-8 into U+FFFD, so only text survives a round trip.
  if (!AllValidUtf8(*loaded)) return 0;
  for (config::Format out : {config::Format::kJson, config::Format::kYaml}) {
    auto again = LoadText(out, config::Marshal(*loaded, out));
    fuzz::Require(again.has_value(), "a written configuration loads");
    fuzz::Require(*again == *loaded, "a written configuration loads back the same");
  }
  return 0;
}
