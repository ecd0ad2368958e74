#include "registry/unmapped.hpp"

#include "registry/registry.hpp"
#include "registry/stmt.hpp"

namespace quindle::registry {

UnmappedReads::UnmappedReads(Registry& registry) : registry_(registry) {
  auto size = QueryInt(registry_, "PRAGMA mmap_size");
  // Nested inside another pause the setting is 0 already, and the outer one restores it.
  if (!size || *size == 0) return;
  if (Exec(registry_, "PRAGMA mmap_size = 0")) mmap_size_ = *size;
}

UnmappedReads::~UnmappedReads() {
  if (mmap_size_ > 0) (void)Exec(registry_, "PRAGMA mmap_size = " + std::to_string(mmap_size_));
}

}  // namespace quindle::registry
