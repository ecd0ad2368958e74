/*
 * Walks the skills of two registries side by side in path order until a difference, an error or
 * the end of both.
 */
#include "registry/compare.hpp"

#include "registry/stmt.hpp"

namespace quindle::registry {

namespace {

// The pairing relies on the ordering by path. COALESCE makes a NULL name or description equal to
// an empty one.
constexpr std::string_view kLabels =
    "SELECT path, COALESCE(name,''), COALESCE(description,'') FROM skills ORDER BY path";

}  // namespace

Result<bool> SameNamesAndDescriptions(Registry& a, Registry& b) {
  auto snapshot_a = a.Snapshot();
  if (!snapshot_a) return Forward(snapshot_a);
  auto snapshot_b = b.Snapshot();
  if (!snapshot_b) return Forward(snapshot_b);
  auto rows_a = Stmt::Prepare(a, kLabels);
  if (!rows_a) return Forward(rows_a);
  auto rows_b = Stmt::Prepare(b, kLabels);
  if (!rows_b) return Forward(rows_b);
  for (;;) {
    auto more_a = rows_a->Step();
    if (!more_a) return Forward(more_a);
    auto more_b = rows_b->Step();
    if (!more_b) return Forward(more_b);
    // One list ended before the other, so the skill counts differ.
    if (*more_a != *more_b) return false;
    if (!*more_a) return true;
    for (int column = 0; column < 3; ++column) {
      if (rows_a->TextView(column) != rows_b->TextView(column)) return false;
    }
  }
}

}  // namespace quindle::registry
