// Run-time loading of shared libraries by the names the tool and the device
// library use for them ("NORVOTEKAS3.dll" and the like).
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Library {
 public:
  // UntilReleased: the library is unloaded with its last Library object.
  // Process: it stays mapped to the end of the process (for libraries that
  // bring in others whose threads may outlive their use).
  enum class Lifetime { UntilReleased, Process };

  // Loads the library that `name` stands for. Our own libraries are opened by
  // absolute path from the folder of the module that calls this (the program
  // or the library this code is linked into); the current directory and the
  // search path are never looked at, so a library planted beside an update
  // file cannot run. Null when it cannot be loaded, the loader's reason in
  // *error when given.
  [[nodiscard]] static std::unique_ptr<Library> load(std::string_view name,
                                                     Lifetime lifetime = Lifetime::UntilReleased,
                                                     std::string* error = nullptr);

  // Opens exactly this absolute path (tests, and the form load() uses).
  [[nodiscard]] static std::unique_ptr<Library> load_path(
      const std::string& path, Lifetime lifetime = Lifetime::UntilReleased,
      std::string* error = nullptr);

  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // The address of an exported symbol, or null.
  void* symbol(const char* name) const noexcept;

  template <typename Fn>
  Fn function(const char* name) const noexcept {
    return reinterpret_cast<Fn>(symbol(name));
  }

  const std::string& path() const noexcept { return path_; }

 private:
  Library(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::string path_;
};

// The Linux file name that a library name stands for: the names of this
// system's libraries map to their files; any other "Name.dll" to "libname.so".
std::string library_file_name(std::string_view name);

// The folder (absolute, without trailing separator) of the module that holds
// `address`; empty when it cannot be told.
std::string module_directory(const void* address);

// The folder of the module this code is linked into.
std::string own_module_directory();

}  // namespace platform
