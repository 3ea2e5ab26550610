/*
 * Turns a library name into a file name, finds the folder of the module this code is linked into
 * by asking the loader about one of its own functions, and opens the file there. Loading by name
 * ends in loading by path, so the absolute-path check covers both. A Library object owns one
 * dlopen handle until its destructor gives it back.
 */
#include "platform/library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cctype>

namespace platform {
namespace {

// The lookup lowers the requested name first, so names must stand here in lower case.
struct NameRow {
  const char* name;
  const char* file;
};

// Both builds of the outside USB library become our one USB library.
constexpr NameRow kNames[] = {
    {"norvotekas3.dll", "libnorvotekas3.so"},
    {"norvoteka2k.dll", "libnorvotekausb.so"},
    {"norvoteka98.dll", "libnorvotekausb.so"},
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string exe_path() {
  char buf[4096];
  // readlink writes no terminator, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

// The first object that dl_iterate_phdr reports is the program itself.
int first_object(dl_phdr_info* info, size_t, void* data) {
  *static_cast<ElfW(Addr)*>(data) = info->dlpi_addr;
  // A non-zero result ends the iteration after this first object.
  return 1;
}

}  // namespace

std::string library_file_name(std::string_view name) {
  std::string key = lower(name);
  for (const NameRow& row : kNames) {
    if (key == row.name) return row.file;
  }
  // "Foo.dll" becomes "libfoo.so". A bare ".dll" is not longer than four characters and keeps its
  // text.
  if (key.size() > 4 && key.ends_with(".dll")) key.resize(key.size() - 4);
  return "lib" + key + ".so";
}

std::string module_directory(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  std::string file = info.dli_fname;
  ElfW(Addr) program_base = 0;
  dl_iterate_phdr(first_object, &program_base);
  // The program's own entry may carry argv[0] rather than a full path.
  if (file.empty() || file[0] != '/') {
    // A relative path of a shared library cannot be completed here, so the folder stays unknown.
    // The program itself, or an empty name, is looked up through /proc instead.
    if (reinterpret_cast<ElfW(Addr)>(info.dli_fbase) != program_base && !file.empty()) {
      return {};
    }
    file = exe_path();
  }
  std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::string own_module_directory() {
  return module_directory(reinterpret_cast<const void*>(&own_module_directory));
}

std::unique_ptr<Library> Library::load(std::string_view name, Lifetime lifetime,
                                       std::string* error) {
  std::string file = library_file_name(name);
  std::string dir = own_module_directory();
  // A slash in the name could lead out of the module's folder.
  if (file.find('/') != std::string::npos || dir.empty()) {
    if (error != nullptr) *error = file + ": not a library beside this module";
    return nullptr;
  }
  return load_path(dir == "/" ? "/" + file : dir + "/" + file, lifetime, error);
}

std::unique_ptr<Library> Library::load_path(const std::string& path, Lifetime lifetime,
                                            std::string* error) {
  // A name without a slash would make the loader search; never let it.
  if (path.empty() || path[0] != '/') {
    if (error != nullptr) *error = path + ": not an absolute path";
    return nullptr;
  }
  // RTLD_NOW makes unresolved functions fail here and not at their first call. With RTLD_NODELETE
  // the destructor's dlclose leaves the library mapped.
  int mode = RTLD_NOW | RTLD_LOCAL | (lifetime == Lifetime::Process ? RTLD_NODELETE : 0);
  void* handle = dlopen(path.c_str(), mode);
  if (handle == nullptr) {
    if (error != nullptr) {
      // dlerror clears its message when read, so it is called once and kept.
      const char* why = dlerror();
      *error = why != nullptr ? why : path;
    }
    return nullptr;
  }
  return std::unique_ptr<Library>(new Library(handle, path));
}

Library::~Library() { dlclose(handle_); }

void* Library::symbol(const char* name) const noexcept {
  return name == nullptr ? nullptr : dlsym(handle_, name);
}

}  // namespace platform
