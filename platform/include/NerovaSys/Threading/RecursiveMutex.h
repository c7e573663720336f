// A re-entrant mutex: the owning thread may lock it again, and must unlock
// it as often as it locked it.
#pragma once

#include <mutex>

namespace Nerova::Sys {

class RecursiveMutex {
 public:
  RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void lock() { mutex_.lock(); }
  bool tryLock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

  // The standard lock names, so std::lock_guard and std::unique_lock work.
  bool try_lock() { return tryLock(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace Nerova::Sys
