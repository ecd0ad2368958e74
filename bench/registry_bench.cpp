// Registry lookups on a generated registry of 10,000 skills.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bench/generate.hpp"
#include "registry/queries.hpp"
#include "registry/registry.hpp"
#include "registry/scope_lookup.hpp"
#include "registry/search.hpp"
#include "registry/signature.hpp"

namespace quindle::bench {
namespace {

constexpr int kSkills = 10000;

// One registry file shared by every benchmark, built on first use and removed at exit.
class Fixture {
 public:
  // The first call pays for generating and loading all skills, so the benchmarks call this before
  // their timed loop.
  static registry::Registry& Get() {
    static Fixture fixture;
    return *fixture.registry_;
  }
  ~Fixture() {
    // Closes the registry before its directory is deleted; as a member it would otherwise outlive
    // the removal below.
    registry_.reset();
    // With an error code the removal does not throw on a file system error, which would end the
    // program from inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quindle-bench-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so it needs a mutable buffer.
    // Setup failures abort, as no benchmark here can run without the registry.
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    dir_ = tmpl;
    auto opened = registry::Registry::Open(dir_ + "/.quindle/index.db");
    if (!opened) std::abort();
    registry_.emplace(std::move(*opened));
    if (!Load(*registry_, GenerateSkills(kSkills))) std::abort();
  }

  std::string dir_;
  // Optional because the registry exists only after Open succeeds, and so that the destructor can
  // end it early.
  std::optional<registry::Registry> registry_;
};

void BM_QueryByPath(benchmark::State& state) {
  auto& reg = Fixture::Get();
  size_t found = 0;
  for (auto _ : state) {
    auto skills = registry::QueryByPath(reg, "packages/p42/src/components/Button.tsx");
    if (!skills) state.SkipWithError(skills.error().message.c_str());
    // SkipWithError does not leave the iteration, so a failed lookup needs its own value here.
    found = skills ? skills->size() : 0;
    benchmark::DoNotOptimize(skills);
  }
  state.counters["skills"] = static_cast<double>(found);
}
BENCHMARK(BM_QueryByPath)->Unit(benchmark::kMillisecond);

// What a one-shot command pays: a fresh handle (nothing remembered yet) and one lookup.
void BM_OpenAndQueryByPath(benchmark::State& state) {
  const std::string path = Fixture::Get().Path();
  for (auto _ : state) {
    auto reg = registry::Registry::Open(path);
    if (!reg) state.SkipWithError(reg.error().message.c_str());
    benchmark::DoNotOptimize(registry::QueryByPath(*reg, "packages/p42/src/components/Button.tsx"));
  }
}
BENCHMARK(BM_OpenAndQueryByPath)->Unit(benchmark::kMillisecond);

void BM_AllSkills(benchmark::State& state) {
  auto& reg = Fixture::Get();
  for (auto _ : state) {
    auto skills = registry::AllSkills(reg);
    if (!skills) state.SkipWithError(skills.error().message.c_str());
    benchmark::DoNotOptimize(skills);
  }
}
BENCHMARK(BM_AllSkills)->Unit(benchmark::kMillisecond);

void BM_UniversalSkills(benchmark::State& state) {
  auto& reg = Fixture::Get();
  for (auto _ : state) benchmark::DoNotOptimize(registry::UniversalSkills(reg));
}
BENCHMARK(BM_UniversalSkills)->Unit(benchmark::kMillisecond);

void BM_QueryTopicAndPackage(benchmark::State& state) {
  auto& reg = Fixture::Get();
  // Skills of dep42 have i % 200 equal to 42, hence i % 50 equal to 42 too, so all of them carry
  // topic42. They are 42, 642, 1242 and so on, 17 in total.
  for (auto _ : state) benchmark::DoNotOptimize(registry::Query(reg, "dep42", {"topic42"}, {}));
}
BENCHMARK(BM_QueryTopicAndPackage)->Unit(benchmark::kMillisecond);

void BM_QueryBySearch(benchmark::State& state) {
  auto& reg = Fixture::Get();
  // Skill 42 has "component 42" in its description; skills 7 and 17 are among those with tag7, the
  // latter because 187 % 30 is 7.
  for (auto _ : state) benchmark::DoNotOptimize(registry::QueryBySearch(reg, "component 42, tag7"));
}
BENCHMARK(BM_QueryBySearch)->Unit(benchmark::kMillisecond);

void BM_Signature(benchmark::State& state) {
  auto& reg = Fixture::Get();
  for (auto _ : state) benchmark::DoNotOptimize(registry::Signature(reg));
}
BENCHMARK(BM_Signature)->Unit(benchmark::kMillisecond);

// Reloads the shared registry with the same generated skills, so its skill data is unchanged for
// whatever runs afterwards. Generating them stays outside the timed loop.
void BM_Refresh(benchmark::State& state) {
  auto& reg = Fixture::Get();
  auto skills = GenerateSkills(kSkills);
  for (auto _ : state) {
    if (!Load(reg, skills)) state.SkipWithError("loading failed");
  }
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quindle::bench

BENCHMARK_MAIN();
