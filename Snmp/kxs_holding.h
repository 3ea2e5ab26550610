// How the message objects hold the objects they own: adopting, handing out,
// comparing and cloning what may be absent.
#pragma once
#include "kxc_result.h"

namespace kxs_holding {

// Adopts `incoming` into `field`, releasing what was there unless it is the
// very object adopted again.
template <class T>
void adopt(T*& field, T* incoming) noexcept {
  if (field != incoming && field != nullptr) field->release();
  field = incoming;
}

// The caller owns what the field held; the field holds nothing.
template <class T>
T* hand_out(T*& field) noexcept {
  T* object = field;
  field = nullptr;
  return object;
}

// Equal by their own equals; two absent ones are equal too.
template <class T>
bool same_or_both_absent(const T* a, const T* b) noexcept {
  if (a == nullptr || b == nullptr) return a == b;
  return a->equals(b);
}

// A clone of `original` (null stays null), or the clone's failure.
template <class T>
int clone_of(const T* original, T** copy) noexcept {
  *copy = nullptr;
  if (original == nullptr) return KXC_OK;
  int rc = KXC_OK;
  *copy = original->clone(&rc);
  if (*copy != nullptr && rc == KXC_OK) return KXC_OK;
  if (*copy != nullptr) (*copy)->release();
  *copy = nullptr;
  return rc == KXC_OK ? KXC_E_OUT_OF_MEMORY : rc;
}

}  // namespace kxs_holding
