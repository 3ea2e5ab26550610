/*
 * Loads the Windows socket library at run time and keeps its functions in a table that the rest of
 * the socket layer calls through. load() picks a library, set_api() binds the functions, and the
 * startup calls load on demand before they start the library. The table, the flag for the newer
 * address functions and the module are shared state, published by setting g_loaded last. Callers
 * must have loaded successfully before they use an entry of functions().
 */
#include "kxc_socket_api.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "kxc_lock.h"
#include "kxc_log.h"
#include "kxc_result.h"

namespace {

// The log channel of the socket layer.
IKxcLogSession* trace() noexcept { return kxc_socket_log_holder.get_session(); }

// Serialises loading; made when the library is loaded.
CKxcCriticalSection g_api_lock;

// Trivially destructible, so that unloading may run at any point of the
// process's end.
platform::Module* g_module = nullptr;
// The entries are null before loading and again after unload().
SKxcSocketFunctions g_functions{};
bool g_new_api = false;
std::atomic<bool> g_loaded{false};

// Version words: the major version in the low byte.
constexpr unsigned short kVersion11 = 0x0101;
// The minor version is in the high byte, so 0x0202 asks for 2.2.
constexpr unsigned short kVersion22 = 0x0202;

// Ties an entry of the function table to its exported name, so one loop can bind them all.
struct SRow {
  std::size_t offset;  // of the pointer to fill
  const char* name;
};

#define KXC_SOCKET_ROW(fn) \
  SRow { offsetof(SKxcSocketFunctions, fn), #fn }

// If one of these cannot be found, binding fails as a whole.
constexpr SRow kRequired[] = {
    KXC_SOCKET_ROW(WSAStartup),    KXC_SOCKET_ROW(WSACleanup),    KXC_SOCKET_ROW(WSAGetLastError),
    KXC_SOCKET_ROW(socket),        KXC_SOCKET_ROW(bind),          KXC_SOCKET_ROW(htons),
    KXC_SOCKET_ROW(ntohs),         KXC_SOCKET_ROW(getsockname),   KXC_SOCKET_ROW(gethostname),
    KXC_SOCKET_ROW(gethostbyname), KXC_SOCKET_ROW(getsockopt),    KXC_SOCKET_ROW(setsockopt),
    KXC_SOCKET_ROW(inet_addr),     KXC_SOCKET_ROW(inet_ntoa),     KXC_SOCKET_ROW(sendto),
    KXC_SOCKET_ROW(recvfrom),      KXC_SOCKET_ROW(select),        KXC_SOCKET_ROW(closesocket),
    KXC_SOCKET_ROW(gethostbyaddr), KXC_SOCKET_ROW(getservbyname),
};

// These three are used together, so they count as present only when all are found.
constexpr SRow kOptional[] = {
    KXC_SOCKET_ROW(getaddrinfo),
    KXC_SOCKET_ROW(getnameinfo),
    KXC_SOCKET_ROW(freeaddrinfo),
};

#undef KXC_SOCKET_ROW

static_assert(sizeof(void*) == sizeof(platform::ws2::socket_fn),
              "function addresses are stored in function pointers");

void store(SKxcSocketFunctions* functions, const SRow& row, void* address) noexcept {
  // Copies the bytes of the address, since the entries have different function types; the
  // assertion above ensures that the sizes agree.
  std::memcpy(reinterpret_cast<char*>(functions) + row.offset, &address, sizeof address);
}

// Looks one function up; logs what it cannot find.
void* lookup(const platform::Module& module, const SRow& row, unsigned* error) noexcept {
  *error = 0;
  return module.proc_address(row.name, error);
}

void log_missing(const SRow& row, unsigned error) noexcept {
  trace()->print(KXC_LOG_ERROR,
                 "[NKxcSocketAPI::set_api] fail GetProcAddress \"%s\": GetLastError()=%d", row.name,
                 static_cast<int>(error));
}

int startup(unsigned short version) noexcept {
  // The table entry for WSAStartup is null until loading has succeeded.
  int r = NKxcSocketAPI::load();
  if (r != KXC_OK) return r;
  platform::WSADATA data;
  if (g_functions.WSAStartup(version, &data) != 0) {
    int error = g_functions.WSAGetLastError();
    if (version == kVersion11) {
      trace()->print(KXC_LOG_ERROR, "fail WSAStartup(1.1). WSAGetLastError()=%d", error);
    } else {
      trace()->print(KXC_LOG_ERROR, "fail WSAStartup(2.2). WSAGetLastError()=%d", error);
    }
    return KXC_E_FAIL;
  }
  return KXC_OK;
}

}  // namespace

namespace NKxcSocketAPI {

// Binds into a local table and copies it at the end, so a failure leaves the old table and flag in
// place.
int set_api(const platform::Module* module) noexcept {
  CKxcTraceScope scope("NKxcSocketAPI::set_api", kxc_socket_log_holder);
  if (module == nullptr) return KXC_E_FAIL;
  // Nothing is published until every required function is bound.
  SKxcSocketFunctions bound{};
  unsigned error = 0;
  for (const SRow& row : kRequired) {
    void* address = lookup(*module, row, &error);
    if (address == nullptr) {
      log_missing(row, error);
      return KXC_E_FAIL;
    }
    store(&bound, row, address);
  }
  bool new_api = true;
  for (const SRow& row : kOptional) {
    void* address = lookup(*module, row, &error);
    if (address != nullptr) {
      store(&bound, row, address);
      continue;
    }
    // A function that is simply absent is tolerated; another error makes the binding fail.
    if (error != platform::kErrorModuleNotFound && error != platform::kErrorProcNotFound) {
      log_missing(row, error);
      return KXC_E_FAIL;
    }
    // One missing function drops the whole group: if getaddrinfo is found but getnameinfo is not,
    // all three become null and set_api still succeeds.
    new_api = false;
    bound.getaddrinfo = nullptr;
    bound.getnameinfo = nullptr;
    bound.freeaddrinfo = nullptr;
    break;
  }
  g_functions = bound;
  g_new_api = new_api;
  return KXC_OK;
}

int load() noexcept {
  // The common case takes no lock. The acquire pairs with the release store below, so a thread
  // that sees true also sees the filled table.
  if (g_loaded.load(std::memory_order_acquire)) return KXC_OK;
  CKxcLock lock(g_api_lock);
  // Another thread may have finished loading while this one waited for the lock.
  if (g_loaded.load(std::memory_order_relaxed)) return KXC_OK;
  std::unique_ptr<platform::Module> module = load_library("ws2_32.dll");
  // The second library is tried when the first cannot be loaded, not when its binding fails.
  if (module == nullptr) module = load_library("wsock32.dll");
  if (module == nullptr) return KXC_E_LOAD_FAILED;
  // A module whose binding failed is let go: nothing can be called through
  // it, and the next load tries again.
  int r = set_api(module.get());
  if (r != KXC_OK) return r;
  // From here the module stays loaded until unload() deletes it.
  g_module = module.release();
  // Set last, because readers on the path without a lock rely on the table being complete.
  g_loaded.store(true, std::memory_order_release);
  return KXC_OK;
}

bool is_loaded() noexcept { return g_loaded.load(std::memory_order_acquire); }

// Loads first, since the flag has no meaning before; a failed load answers false.
bool is_new_api() noexcept { return load() == KXC_OK && g_new_api; }

int startup_1_1() noexcept { return startup(kVersion11); }

int startup_2_2() noexcept { return startup(kVersion22); }

void cleanup() noexcept {
  if (g_loaded.load(std::memory_order_acquire)) g_functions.WSACleanup();
}

const SKxcSocketFunctions& functions() noexcept { return g_functions; }

// Takes no lock, so no other thread may be using the table. The pointers are cleared before the
// module goes, and WSACleanup is not called.
void unload() noexcept {
  g_loaded.store(false, std::memory_order_release);
  g_functions = SKxcSocketFunctions{};
  g_new_api = false;
  delete g_module;
  g_module = nullptr;
}

}  // namespace NKxcSocketAPI

std::unique_ptr<platform::Module> load_library(const char* name) noexcept {
  if (name == nullptr) return nullptr;
  return platform::load_module(name);
}
