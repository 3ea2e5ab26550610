// Modules from which the device library takes functions by name at run time
// ("ws2_32.dll" and the like). The platform's own libraries have no file of
// ours: they are served from inside the process, over the C library that is
// already loaded. Any other name is one of our libraries beside the module
// that asks (Library::load), never a file found through a search.
#pragma once
#include <memory>

namespace platform {

// Why a module or a function could not be had.
constexpr unsigned kErrorModuleNotFound = 126;
constexpr unsigned kErrorProcNotFound = 127;

class Module {
 public:
  virtual ~Module() = default;
  // The function's address; null with the reason in *error (may be null).
  virtual void* proc_address(const char* name, unsigned* error) const noexcept = 0;
};

// The module a Windows-style name stands for (case does not matter): the
// socket libraries "ws2_32.dll" and "wsock32.dll" (the latter without the
// name-service functions, as the older library had none), the adapter lists
// of "iphlpapi.dll", or a library of ours. Null when it cannot be had.
std::unique_ptr<Module> load_module(const char* name) noexcept;

// What load_module does unless a provider is set.
std::unique_ptr<Module> load_builtin_module(const char* name) noexcept;

// Tests present modules of their own (one lacking a function, one whose
// start-up fails) through a provider.
class ModuleProvider {
 public:
  virtual ~ModuleProvider() = default;
  virtual std::unique_ptr<Module> load(const char* name) noexcept = 0;
};

// Sets the provider that load_module asks (null: the built-in modules) and
// returns the one before.
ModuleProvider* set_module_provider(ModuleProvider* provider) noexcept;

}  // namespace platform
