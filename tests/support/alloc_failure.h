// Runs a library operation once for every allocation it makes, with that
// allocation failing (the library's kxc_fail_allocation hook).
#pragma once
#include "kxc_alloc.h"

namespace testsupport {

// One armed failure: arm() right before the operation under test, disarm()
// right after it; disarm() tells whether the failure happened.
class AllocationFailure {
 public:
  explicit AllocationFailure(unsigned nth) : nth_(nth) {}
  ~AllocationFailure() { kxc_fail_allocation(0); }
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;

  void arm() {
    kxc_fail_allocation(nth_);
    armed_ = true;
  }
  bool disarm() {
    if (armed_) hit_ = !kxc_allocation_failure_pending();
    armed_ = false;
    kxc_fail_allocation(0);
    return hit_;
  }

 private:
  unsigned nth_;
  bool armed_ = false;
  bool hit_ = false;
};

// Calls attempt(failure) with the 1st, 2nd, ... allocation after arm()
// failing, until an attempt no longer reaches its failure. attempt builds its
// own state each time and checks the outcome: success, or
// KXC_E_OUT_OF_MEMORY with nothing lost. Returns how many attempts failed.
template <class Attempt>
unsigned each_allocation_failure(Attempt attempt) {
  for (unsigned n = 1;; ++n) {
    AllocationFailure failure(n);
    attempt(failure);
    if (!failure.disarm()) return n - 1;
  }
}

}  // namespace testsupport
