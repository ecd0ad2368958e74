// package.json files of installed packages: decoding fails or gives a record, never a crash;
// whatever "quindle" holds, the export is either nothing or a directory name.
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.hpp"
#include "scanner/node_package.hpp"

using namespace quindle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  auto pkg = scanner::DecodePackageJSON(text);
  if (!pkg) return 0;
  fuzz::Require(nlohmann::json::accept(text), "only JSON decodes");
  const scanner::QuindleExport ex = scanner::ParseQuindleExport(pkg->quindle);
  fuzz::Require(ex.exports != ex.dir.empty(), "an export names its directory, else there is none");
  if (!pkg->quindle) fuzz::Require(!ex.exports, "no key, no export");
  return 0;
}
