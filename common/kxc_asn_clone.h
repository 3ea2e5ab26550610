// The clone of every value class: a new object of the class, its init, then
// copy_from the original.
#pragma once
#include "kxc_alloc.h"
#include "kxc_result.h"

template <class C, class... Args>
C* kxc_clone_value(const C& original, int* err, Args... args) noexcept {
  C* copy = kxc_new<C>(args...);
  if (copy == nullptr) {
    kxc_set_result(err, KXC_E_OUT_OF_MEMORY);
    return nullptr;
  }
  int rc = copy->init();
  if (rc == KXC_OK) rc = copy->copy_from(&original);
  kxc_set_result(err, rc);
  if (rc == KXC_OK) return copy;
  copy->release();
  return nullptr;
}
