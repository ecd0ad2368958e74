#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "base/platform.hpp"
#include "registry/registry.hpp"

namespace quindle::registry {

// Copies what the write-ahead log holds into the registry file on a thread and a connection of
// its own, while the caller goes on reading the registry (or does other work), then empties the
// log once the caller says its reads are done. A refresh leaves the whole content in the log;
// without this, closing the last connection copies it, and the caller waits for that copy and
// its flush to the disk. Best effort: whatever is not done here is done on close, as before.
// Joined when destroyed, which must happen before the registry's own handle closes.
class BackgroundCheckpoint {
 public:
  explicit BackgroundCheckpoint(const Registry& registry);
  BackgroundCheckpoint(const BackgroundCheckpoint&) = delete;
  BackgroundCheckpoint& operator=(const BackgroundCheckpoint&) = delete;
  ~BackgroundCheckpoint();  // ReadsDone, then joins

  // The caller's handle will read no more: emptying the log need wait only for other readers,
  // and for them only briefly.
  void ReadsDone() { reads_done_.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> reads_done_ = false;
  platform::JoiningThread thread_;
};

}  // namespace quindle::registry
