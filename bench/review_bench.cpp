// How the safety review grows with its input: for texts of several shapes at 1, 2, 4 and 8 MB,
// the time of one review and the peak of the memory it allocates, each also per megabyte, so
// that linear growth shows as flat columns. Exits 1 when time or memory per megabyte at 8 MB
// exceeds four times that at 1 MB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "intake/review.hpp"

namespace {

// Bytes requested and not yet freed, and their highest value since Run last reset it. Plain
// integers, so the counting holds for a single thread only.
size_t live = 0, peak = 0;

}  // namespace

// Every allocation of this program is counted, the review's included.
void* operator new(size_t size) {
  void* p = std::malloc(size + sizeof(size_t));
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(p) = size;
  // Counts the requested size without the header. Only an allocation can raise the peak, so delete
  // need not update it.
  live += size;
  peak = std::max(peak, live);
  return static_cast<size_t*>(p) + 1;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  // Steps back to the size stored in front of the caller's memory. That header is what malloc
  // returned, so it is also the pointer to free.
  size_t* block = static_cast<size_t*>(p) - 1;
  live -= *block;
  std::free(block);
}
// Ignores the size passed in and forwards, so both forms subtract the stored size.
void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}

namespace {

struct Shape {
  const char* name;
  std::function<std::string(size_t)> make;
};

// Appends whole units, so a multibyte character is never cut and the result may run past the
// target: 15-byte units for 1 MB give 1,048,590 bytes, 14 over. The reserve covers that excess. An
// empty unit would loop forever.
std::string Repeat(std::string_view unit, size_t bytes) {
  std::string s;
  s.reserve(bytes + unit.size());
  while (s.size() < bytes) s += unit;
  return s;
}

const Shape kShapes[] = {
    {"one line of hidden comments", [](size_t n) { return Repeat("<!--act as x-->", n); }},
    {"one line, one U+200B",
     [](size_t n) { return std::string(n / 2, 'a') + "\u200B" + std::string(n / 2, 'b'); }},
    {"empty lines", [](size_t n) { return std::string(n, '\n'); }},
    {"short lines", [](size_t n) { return Repeat("a b\n", n); }},
    {"a run of invisible characters", [](size_t n) { return Repeat("\u200B", n); }},
    {"tag characters", [](size_t n) { return Repeat("\U000E0041", n); }},
    {"pipes", [](size_t n) { return Repeat("x | ", n); }},
    {"pipes after blanks", [](size_t n) { return std::string(n / 2, ' ') + Repeat("a|", n / 2); }},
    {"env words", [](size_t n) { return Repeat("$NPM_TOKEN env curl ", n); }},
    {"credential paths", [](size_t n) { return Repeat("id_rsa", n); }},
    {"prose clauses", [](size_t n) { return Repeat("send your api key, ", n); }},
    {"code spans", [](size_t n) { return Repeat("`a` $(curl ", n); }},
};

struct Measure {
  double seconds;
  size_t peak_bytes;
};

Measure Run(const std::string& text) {
  double best = 1e9;
  size_t most = 0;
  for (int i = 0; i < 3; ++i) {
    // The input text is already part of live, so subtracting this base leaves only what the review
    // itself allocates.
    const size_t base = live;
    peak = live;
    const auto start = std::chrono::steady_clock::now();
    const auto issues = quindle::intake::ReviewContent(text);
    const auto stop = std::chrono::steady_clock::now();
    // Keeps the fastest of three runs, which is the least disturbed by other load, but the largest
    // peak.
    best = std::min(best, std::chrono::duration<double>(stop - start).count());
    most = std::max(most, peak - base);
  }
  return {best, most};
}

}  // namespace

int main() {
  constexpr size_t kMB = 1 << 20;
  // Must start with 1, because the 8 MB result is compared with the baseline set there. The 2 and
  // 4 MB rows are only printed.
  const size_t sizes[] = {1, 2, 4, 8};
  bool linear = true;
  std::printf("%-32s %4s %10s %10s %12s %10s\n", "shape", "MB", "ms", "ms/MB", "peak MB",
              "peak/input");
  for (const Shape& shape : kShapes) {
    double first_time = 0, first_peak = 0;
    for (size_t mb : sizes) {
      const std::string text = shape.make(mb * kMB);
      const Measure m = Run(text);
      const double per_mb = m.seconds * 1000 / static_cast<double>(mb);
      const double ratio = static_cast<double>(m.peak_bytes) / static_cast<double>(text.size());
      std::printf("%-32s %4zu %10.1f %10.1f %12.1f %10.2f\n", shape.name, mb, m.seconds * 1000,
                  per_mb, static_cast<double>(m.peak_bytes) / kMB, ratio);
      if (mb == 1) {
        first_time = per_mb, first_peak = ratio;
      } else if (mb == 8 && (per_mb > 4 * std::max(first_time, 0.5) ||
                             ratio > 4 * std::max(first_peak, 0.1))) {
        linear = false;
      }
    }
  }
  if (!linear) std::printf("the review grows faster than its input\n");
  return linear ? 0 : 1;
}
