#pragma once

#include <cstdint>

#include "registry/registry.hpp"

namespace quindle::registry {

// While alive, the handle reads its file through the page cache alone instead of a memory
// map. For work that reads most of the file once (a refresh, a signature, the catalogue's
// listings): mapped pages would only add the whole file to the process's resident memory,
// while lookups that come back to the same pages are faster mapped. Nests; the outermost one
// restores the handle's setting.
class UnmappedReads {
 public:
  explicit UnmappedReads(Registry& registry);
  UnmappedReads(const UnmappedReads&) = delete;
  UnmappedReads& operator=(const UnmappedReads&) = delete;
  ~UnmappedReads();

 private:
  Registry& registry_;
  int64_t mmap_size_ = -1;  // the setting to restore; -1 when unknown or nested
};

}  // namespace quindle::registry
