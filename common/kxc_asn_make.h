// How the value classes make new values for their callers.
#pragma once
#include "kxc_alloc.h"
#include "kxc_asn_value.h"
#include "kxc_auto_ptr.h"
#include "kxc_result.h"

// The clone of every value class: a new object of the class, its init, then
// copy_from the original.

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

// A new value of tag given its content by fill; one that fill refuses goes
// again, and fill's result goes to err.
template <class Fill>
IKxcAsnValue* kxc_create_filled_value(int tag, int* err, Fill fill) noexcept {
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcAsnValue> value(kxc_create_asn_value(tag, &rc));
  if (value) rc = fill(value.get());
  kxc_set_result(err, rc);
  return rc == KXC_OK ? value.detach() : nullptr;
}
