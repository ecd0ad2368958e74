#include "scanner/plan_reader.hpp"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace quindle::scanner {

namespace {

// Past this much text read ahead and not yet taken, workers wait, so a run of very large
// files cannot fill memory; the file the consumer needs next is always read.
constexpr size_t kMaxBufferedBytes = size_t{16} * 1024 * 1024;

// Waking a thread costs more than reading a small file, so a worker that found the window full
// sleeps until this many files are free again rather than one.
constexpr size_t kResumeSlack = 64;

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

PlanReader::PlanReader(const ScanPlan& plan, size_t workers, size_t window)
    : plan_(plan), window_(window == 0 ? std::max<size_t>(plan.files.size(), 1) : window) {
  if (workers == 0 || plan.files.empty()) return;
  slots_.resize(std::min(window_, plan.files.size()));
  workers_.reserve(workers);
  try {
    for (size_t t = 0; t < workers; ++t) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No more threads to be had: the ones started help; with none, Take reads alone.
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

bool PlanReader::MayStart() const {
  return next_ < plan_.files.size() && next_ < taken_ + window_ &&
         (next_ == taken_ || buffered_bytes_ <= kMaxBufferedBytes);
}

void PlanReader::ReadClaimed(size_t i, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  ReadOutcome outcome = ReadPlannedFile(plan_.files[i]);
  const size_t bytes = OutcomeBytes(outcome);
  // The slot's last outcome, which the consumer is done with, goes here, on this thread.
  Slot& slot = slots_[i % slots_.size()];
  slot.outcome = std::move(outcome);
  lock.lock();
  slot.bytes = bytes;
  slot.ready = true;
  buffered_bytes_ += bytes;
}

bool PlanReader::MayResume() const {
  return stop_ || next_ >= plan_.files.size() || next_ == taken_ ||
         (MayStart() && next_ + std::min(kResumeSlack, window_ / 2) < taken_ + window_);
}

void PlanReader::Work() {
  // Named, so that a profile or a debugger tells the readers from the writing thread.
  pthread_setname_np(pthread_self(), "quindle-read");
  std::unique_lock lock(mu_);
  while (!stop_ && next_ < plan_.files.size()) {
    if (!MayStart()) {
      ++idle_workers_;
      room_.wait(lock, [&] { return MayResume(); });
      --idle_workers_;
      continue;
    }
    const size_t i = next_++;
    ReadClaimed(i, lock);
    if (awaited_ == i) ready_.notify_one();
  }
}

ReadOutcome& PlanReader::Take(size_t i) {
  if (workers_.empty()) {
    inline_ = ReadPlannedFile(plan_.files[i]);
    return inline_;
  }
  std::unique_lock lock(mu_);
  // The consumer is done with every file before this one.
  taken_ = i;
  Slot& slot = slots_[i % slots_.size()];
  while (!slot.ready) {
    if (next_ == i || (next_ > i && MayStart())) {
      // Rather than wait for the workers, read: the file needed now when nobody has claimed
      // it yet, else the next unclaimed one.
      ReadClaimed(next_++, lock);
    } else {
      awaited_ = i;
      ready_.wait(lock, [&] { return slot.ready; });
      awaited_ = kNone;
    }
  }
  slot.ready = false;
  buffered_bytes_ -= slot.bytes;
  if (idle_workers_ > 0 && MayResume()) room_.notify_all();
  return slot.outcome;
}

}  // namespace quindle::scanner
