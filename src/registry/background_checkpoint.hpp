#pragma once

#include <string>
#include <thread>

#include "registry/registry.hpp"

namespace quindle::registry {

// Copies what the write-ahead log holds into the registry file on a thread and a connection of
// its own, while the caller goes on reading the registry (or does other work). A refresh leaves
// the whole content in the log; without this, closing the last connection copies it, and the
// caller waits for that copy and its flush to the disk. Best effort: whatever is not copied
// here is copied on close, as before. Joined when destroyed, which must happen before the
// registry's own handle closes.
class BackgroundCheckpoint {
 public:
  explicit BackgroundCheckpoint(const Registry& registry);
  BackgroundCheckpoint(const BackgroundCheckpoint&) = delete;
  BackgroundCheckpoint& operator=(const BackgroundCheckpoint&) = delete;
  ~BackgroundCheckpoint() = default;

 private:
  std::jthread thread_;
};

}  // namespace quindle::registry
