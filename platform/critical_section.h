// The platform's critical section: a lock that the thread holding it may enter
// again, left as often as it was entered.
#pragma once
#include <pthread.h>

namespace platform {

class CriticalSection {
 public:
  // Constant-initialised, so process-wide sections work before and during the
  // start-up of other global objects.
  constexpr CriticalSection() noexcept = default;
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void enter() noexcept;
  void leave() noexcept;

 private:
  pthread_mutex_t mutex_ = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

}  // namespace platform
