// The socket library, bound by name at run time on first need ("ws2_32.dll",
// else "wsock32.dll"). Every socket call of the library goes through the
// functions bound here.
#pragma once
#include <memory>

#include "platform/module.h"
#include "platform/winsock.h"

// The bound functions; read them only after a successful load or start-up.
struct SKxcSocketFunctions {
  // Required, in binding order.
  platform::ws2::WSAStartup_fn WSAStartup;
  platform::ws2::WSACleanup_fn WSACleanup;
  platform::ws2::WSAGetLastError_fn WSAGetLastError;
  platform::ws2::socket_fn socket;
  platform::ws2::bind_fn bind;
  // htons and ntohs may be macros of the C headers: call them as (f.htons)(x).
  platform::ws2::htons_fn htons;
  platform::ws2::ntohs_fn ntohs;
  platform::ws2::getsockname_fn getsockname;
  platform::ws2::gethostname_fn gethostname;
  platform::ws2::gethostbyname_fn gethostbyname;
  platform::ws2::getsockopt_fn getsockopt;
  platform::ws2::setsockopt_fn setsockopt;
  platform::ws2::inet_addr_fn inet_addr;
  platform::ws2::inet_ntoa_fn inet_ntoa;
  platform::ws2::sendto_fn sendto;
  platform::ws2::recvfrom_fn recvfrom;
  platform::ws2::select_fn select;
  platform::ws2::closesocket_fn closesocket;
  platform::ws2::gethostbyaddr_fn gethostbyaddr;
  platform::ws2::getservbyname_fn getservbyname;
  // Optional: all three or the old variant.
  platform::ws2::getaddrinfo_fn getaddrinfo;
  platform::ws2::getnameinfo_fn getnameinfo;
  platform::ws2::freeaddrinfo_fn freeaddrinfo;
};

namespace NKxcSocketAPI {

// Loads and binds once: 0, KXC_E_LOAD_FAILED when neither library loads, or
// the failure of set_api (then nothing is bound and a later call tries again).
int load() noexcept;
// Binds both tables from the module: 0 or KXC_E_FAIL (then nothing of the
// binding has changed).
int set_api(const platform::Module* module) noexcept;
bool is_loaded() noexcept;
// Loads; true when that succeeded and the name-service functions are bound.
bool is_new_api() noexcept;
// Load, then start version 1.1 or 2.2: 0, the load's failure or KXC_E_FAIL.
// Each success is matched by exactly one cleanup.
int startup_1_1() noexcept;
int startup_2_2() noexcept;
void cleanup() noexcept;

const SKxcSocketFunctions& functions() noexcept;

// Releases the socket library without a clean-up, as unloading the library
// does (no other thread may be in the socket layer then); tests use it to
// begin again.
void unload() noexcept;

}  // namespace NKxcSocketAPI

// A module by its file name (none for a null name); the platform's loader
// looks beside our own module only.
std::unique_ptr<platform::Module> load_library(const char* name) noexcept;

// A start-up of version 2.2 ended on every way out of a scope.
class CKxcSocketUse {
 public:
  CKxcSocketUse() noexcept = default;
  ~CKxcSocketUse() {
    if (m_started) NKxcSocketAPI::cleanup();
  }
  CKxcSocketUse(const CKxcSocketUse&) = delete;
  CKxcSocketUse& operator=(const CKxcSocketUse&) = delete;

  int start_2_2() noexcept {
    int r = NKxcSocketAPI::startup_2_2();
    m_started = r == 0;
    return r;
  }

 private:
  bool m_started = false;
};
