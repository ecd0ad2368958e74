#include "scanner/plan_reader.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace quindle::scanner {

namespace {

// Files per batch: enough that passing a batch between threads costs little next to reading
// it, few enough that the readers keep up with the consumer from the first file on.
constexpr size_t kBatchFiles = 32;

// Past this much text read ahead and not yet taken, workers wait, so a run of very large
// files cannot fill memory; the batch the consumer needs next is always read.
constexpr size_t kMaxBufferedBytes = 16 * 1024 * 1024;

size_t OutcomeBytes(const ReadOutcome& outcome) {
  return outcome && *outcome ? (*outcome)->body.size() : 0;
}

}  // namespace

size_t AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<size_t>(CPU_COUNT(&set));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

PlanReader::PlanReader(const ScanPlan& plan, size_t threads, size_t window) : plan_(plan) {
  if (threads <= 1 || plan.files.empty()) return;
  batch_size_ = kBatchFiles;
  const size_t batches = BatchCount();
  window_ = window == 0 ? batches : std::clamp<size_t>(window / batch_size_, 2, batches);
  batches_.resize(std::min(window_, batches));
  workers_.reserve(threads);
  try {
    for (size_t t = 0; t < threads; ++t) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started do the work; with none, Take reads.
  }
}

PlanReader::~PlanReader() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  room_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

size_t PlanReader::BatchCount() const {
  return (plan_.files.size() + batch_size_ - 1) / batch_size_;
}

bool PlanReader::MayStart(size_t batch) const {
  return batch < taken_ + window_ && (batch == taken_ || buffered_bytes_ <= kMaxBufferedBytes);
}

void PlanReader::Work() {
  // Named, so that a profile or a debugger tells the readers from the writing thread.
  pthread_setname_np(pthread_self(), "quindle-read");
  const size_t count = BatchCount();
  std::unique_lock lock(mu_);
  while (true) {
    if (!stop_ && next_ < count && !MayStart(next_)) {
      ++idle_workers_;
      room_.wait(lock, [&] { return stop_ || next_ >= count || MayStart(next_); });
      --idle_workers_;
    }
    if (stop_ || next_ >= count) return;
    const size_t b = next_++;
    lock.unlock();
    std::vector<ReadOutcome> outcomes;
    const size_t first = b * batch_size_;
    const size_t last = std::min(first + batch_size_, plan_.files.size());
    outcomes.reserve(last - first);
    size_t bytes = 0;
    for (size_t i = first; i < last; ++i) {
      outcomes.push_back(ReadPlannedFile(plan_.files[i]));
      bytes += OutcomeBytes(outcomes.back());
    }
    lock.lock();
    Batch& batch = batches_[b % batches_.size()];
    batch.outcomes = std::move(outcomes);
    batch.bytes = bytes;
    batch.ready = true;
    buffered_bytes_ += bytes;
    if (awaited_ == b) ready_.notify_one();
  }
}

ReadOutcome PlanReader::Take(size_t i) {
  if (workers_.empty()) return ReadPlannedFile(plan_.files[i]);
  const size_t b = i / batch_size_;
  if (b != current_batch_) {
    std::unique_lock lock(mu_);
    Batch& batch = batches_[b % batches_.size()];
    if (!batch.ready) {
      awaited_ = b;
      ready_.wait(lock, [&] { return batch.ready; });
      awaited_ = kNone;
    }
    current_ = std::move(batch.outcomes);
    current_batch_ = b;
    batch.outcomes.clear();
    batch.ready = false;
    buffered_bytes_ -= batch.bytes;
    taken_ = b + 1;
    if (idle_workers_ > 0) room_.notify_all();
  }
  return std::move(current_[i - b * batch_size_]);
}

}  // namespace quindle::scanner
