// Reading the frontmatter of skill files of each shape the benchmarks' repositories hold, and
// the same Agent Skills blocks through the YAML decoder alone, for scale.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/generate.hpp"
#include "frontmatter/flat.hpp"
#include "frontmatter/frontmatter.hpp"

namespace quindle::bench {
namespace {

constexpr int kFiles = 1000;

std::vector<std::string> Files(SkillShape shape) {
  std::vector<std::string> files;
  for (int i = 0; i < kFiles; ++i) files.push_back(SkillFileText(i, shape));
  return files;
}

// Files are generated before the timed loop, so their cost stays out of the measurement. One
// iteration parses all 1,000 files, and SetItemsProcessed turns that into a rate per file.
void BM_Parse(benchmark::State& state, SkillShape shape) {
  const std::vector<std::string> files = Files(shape);
  for (auto _ : state) {
    for (const std::string& file : files) {
      frontmatter::ParseOutcome out = frontmatter::Parse(file);
      if (out.error) state.SkipWithError("a generated file does not parse");
      // Marks the outcome as used, so the compiler cannot drop the parse.
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_DecodeYaml(benchmark::State& state, SkillShape shape) {
  std::vector<std::string> blocks;
  for (const std::string& file : Files(shape)) {
    // Each block gets a string of its own because the generated files die with this loop. The
    // result of FindBlock is dereferenced unchecked, which relies on SkillFileText opening and
    // closing its frontmatter with --- lines.
    blocks.emplace_back(frontmatter::FindBlock(file)->yaml);
  }
  for (auto _ : state) {
    for (const std::string& block : blocks)
      benchmark::DoNotOptimize(frontmatter::DecodeYaml(block));
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

BENCHMARK_CAPTURE(BM_Parse, flat, SkillShape::kFlat);
BENCHMARK_CAPTURE(BM_Parse, metadata, SkillShape::kMetadata);
BENCHMARK_CAPTURE(BM_Parse, folded, SkillShape::kFolded);
BENCHMARK_CAPTURE(BM_Parse, tools, SkillShape::kTools);
BENCHMARK_CAPTURE(BM_DecodeYaml, metadata, SkillShape::kMetadata);

}  // namespace
}  // namespace quindle::bench

BENCHMARK_MAIN();
