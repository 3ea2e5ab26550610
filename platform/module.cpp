/*
 * Hands out modules by name. A request goes to the installed provider when there is one, otherwise
 * to the built-in lookup, which tries the names served in-process and then loads a library file
 * and wraps it as a Module.
 */
#include "platform/module.h"

#include <strings.h>

#include <atomic>
#include <new>

#include "platform/builtin_modules.h"
#include "platform/library.h"

namespace platform {
namespace {

std::atomic<ModuleProvider*> g_provider{nullptr};

// One of our own libraries, loaded by absolute path beside the caller.
class LibraryModule : public Module {
 public:
  explicit LibraryModule(std::unique_ptr<Library> library) noexcept
      : library_(std::move(library)) {}
  void* proc_address(const char* name, unsigned* error) const noexcept override {
    void* address = library_->symbol(name);
    if (address == nullptr && error != nullptr) *error = kErrorProcNotFound;
    return address;
  }

 private:
  std::unique_ptr<Library> library_;
};

}  // namespace

std::unique_ptr<Module> load_builtin_module(const char* name) noexcept {
  if (name == nullptr) return nullptr;
  if (strcasecmp(name, "ws2_32.dll") == 0) return open_socket_module(true);
  if (strcasecmp(name, "wsock32.dll") == 0) return open_socket_module(false);
  if (strcasecmp(name, "iphlpapi.dll") == 0) return open_ip_helper_module();
  // Building the file name and path allocates, and std::bad_alloc must not leave a noexcept
  // function.
  try {
    std::unique_ptr<Library> library = Library::load(name);
    if (library == nullptr) return nullptr;
    return std::unique_ptr<Module>(new (std::nothrow) LibraryModule(std::move(library)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<Module> load_module(const char* name) noexcept {
  // The acquire pairs with the release in set_module_provider, so a thread that sees a provider
  // also sees what was written to it before. The pointer is not owned: the provider must outlive
  // its use here.
  ModuleProvider* provider = g_provider.load(std::memory_order_acquire);
  return provider != nullptr ? provider->load(name) : load_builtin_module(name);
}

ModuleProvider* set_module_provider(ModuleProvider* provider) noexcept {
  return g_provider.exchange(provider, std::memory_order_acq_rel);
}

}  // namespace platform
