/*
 * Opens, resolves and closes the handles that callers hold in place of plug-in objects. A handle
 * is the object's own address, and g_live records its family under g_live_lock. An object is
 * listed only once its parts exist, and is taken out of the set before it is deleted, so a look-up
 * finds complete objects only.
 */
#include "plugin/kxp_handles.h"

#include <functional>
#include <new>
#include <unordered_map>

#include "kxc_lock.h"

namespace {

using LiveSet = std::unordered_map<void*, EKxpFamily, std::hash<void*>, std::equal_to<void*>,
                                   CKxcAllocator<std::pair<void* const, EKxpFamily>>>;

CKxcCriticalSection g_live_lock;
LiveSet g_live;

COvxPlugin* make_plugin(EKxpFamily family) noexcept {
  if (family == KXP_FAMILY_TEKA) return kxc_new<CTEKAPlugin>();
  return kxc_new<COvxPlugin>();
}

}  // namespace

int kxp_open_handle(EKxpFamily family, void** handle) noexcept {
  if (handle == nullptr || (family != KXP_FAMILY_TEKA && family != KXP_FAMILY_OVX)) {
    return KXC_E_INVALID_ARG;
  }
  COvxPlugin* plugin = make_plugin(family);
  if (plugin == nullptr) return TEKA_NO_PLUGIN_MEMORY;
  int rc = plugin->CreateSubObjects();
  if (rc == KXC_OK) {
    CKxcLock hold(g_live_lock);
    try {
      g_live.emplace(plugin, family);
    } catch (const std::bad_alloc&) {
      rc = KXC_E_OUT_OF_MEMORY;
    }
  }
  if (rc != KXC_OK) {
    delete plugin;
    return rc;
  }
  *handle = plugin;
  return KXC_OK;
}

void kxp_close_handle(void* handle) noexcept {
  if (handle == nullptr) return;
  {
    // The erase decides who deletes: a second close of the same handle finds nothing and returns.
    // The delete itself runs without the lock.
    CKxcLock hold(g_live_lock);
    if (g_live.erase(handle) == 0) return;
  }
  delete static_cast<COvxPlugin*>(handle);
}

COvxPlugin* kxp_plugin_of(void* handle, unsigned families) noexcept {
  if (handle == nullptr) return nullptr;
  CKxcLock hold(g_live_lock);
  auto it = g_live.find(handle);
  // Families are bits: a TEKA handle (1) asked for with ANY (3) gives 1 and passes, an OVX handle
  // (2) asked for with TEKA (1) gives 0 and is refused.
  if (it == g_live.end() || (it->second & families) == 0) return nullptr;
  return static_cast<COvxPlugin*>(handle);
}
