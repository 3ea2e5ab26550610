// The handles of the exported interface: the address of a plug-in object,
// kept in a process-wide set of live handles with their family, so that an
// unknown, released or wrong-family handle is refused rather than followed.
#pragma once

#include "plugin/kxp_plugin.h"

enum EKxpFamily : unsigned {
  KXP_FAMILY_TEKA = 1,
  KXP_FAMILY_OVX = 2,
  KXP_FAMILY_ANY = KXP_FAMILY_TEKA | KXP_FAMILY_OVX,
};

// A new plug-in of the family with its discovery object and settings holder,
// whose address goes to *handle: KXC_OK; TEKA_NO_PLUGIN_MEMORY when the
// plug-in itself cannot be allocated; KXC_E_OUT_OF_MEMORY when a part of it
// or its place in the set cannot (*handle untouched in both cases);
// KXC_E_INVALID_ARG for a null handle pointer.
int kxp_open_handle(EKxpFamily family, void** handle) noexcept;

// Ends the plug-in with everything it owns; a handle that is not live is
// ignored.
void kxp_close_handle(void* handle) noexcept;

// The plug-in of a live handle of one of the families; null for null, an
// unknown or released handle and one of another family. The set's lock is
// held only for the look-up: one thread at a time uses a handle.
COvxPlugin* kxp_plugin_of(void* handle, unsigned families) noexcept;
inline CTEKAPlugin* kxp_teka_plugin_of(void* handle) noexcept {
  return static_cast<CTEKAPlugin*>(kxp_plugin_of(handle, KXP_FAMILY_TEKA));
}
