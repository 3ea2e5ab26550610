#include "Snmp/kxs_engine.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <clocale>
#include <cstring>

#include "kxc_alloc.h"
#include "kxc_lock.h"
#include "kxc_log.h"
#include "kxc_result.h"

namespace {

// Held by every version 3 operation from the engine's start to its shutdown.
CKxcCriticalSection g_engine_lock;
// The bracket of this thread while one is open: a bracket inside it uses the
// engine the outer one started.
thread_local bool t_inside = false;

IKxcLogSession* snmp_log() noexcept { return kxc_snmp_log_holder.get_session(); }

// A folder that cannot exist: /dev/null is no directory.
constexpr char kNoFolder[] = "/dev/null/ganlet";

int log_level(int priority) noexcept {
  if (priority <= LOG_ERR) return KXC_LOG_ERROR;
  if (priority == LOG_WARNING) return KXC_LOG_WARN;
  if (priority <= LOG_INFO) return KXC_LOG_INFO;
  return KXC_LOG_DEBUG;
}

// The engine's messages go to the log session "snmp" instead of its default,
// the standard error stream.
int forward_engine_log(int, int, void* server, void*) {
  const auto* message = static_cast<const snmp_log_message*>(server);
  if (message == nullptr || message->msg == nullptr) return 0;
  std::size_t length = std::strlen(message->msg);
  while (length > 0 && message->msg[length - 1] == '\n') --length;
  if (length > 0) {
    snmp_log()->print(log_level(message->priority), "net-snmp: %.*s", static_cast<int>(length),
                      message->msg);
  }
  return 0;
}

// The default store is cleared by every shutdown, so it is set before every
// start: the engine reads and writes no file.
void configure_engine() noexcept {
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_NO_TOKEN_WARNINGS, 1);
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_CONFIGURATION_DIR, kNoFolder);
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, kNoFolder);
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIBDIRS, kNoFolder);
  // No MIB module either: ":" names none. Remembered lines are the only
  // configuration the engine reads when it reads no files.
  char no_mibs[] = "mibs :";
  netsnmp_config_remember(no_mibs);
  netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_DEBUG);
  snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, forward_engine_log, nullptr);
}

}  // namespace

bool kxs_random_source_works() noexcept {
  unsigned char probe[16];
  bool works = RAND_bytes(probe, sizeof probe) == 1;
  OPENSSL_cleanse(probe, sizeof probe);
  if (!works) snmp_log()->print(KXC_LOG_ERROR, "the random source fails: no SNMPv3 request.");
  return works;
}

CKxcCriticalSection& kxs_engine_lock() noexcept { return g_engine_lock; }

CKxsEngineBracket::CKxsEngineBracket() noexcept : m_lock(g_engine_lock), m_status(KXC_OK) {
  if (t_inside) return;
  // The engine's own random calls ignore a failure; it is told here instead.
  if (!kxs_random_source_works()) {
    m_status = KXC_E_SECURITY;
    return;
  }
  // The engine's start sets the character-type locale from the environment;
  // the process keeps its own.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::size_t size = current != nullptr ? std::strlen(current) + 1 : 0;
  char* saved = size != 0 ? static_cast<char*>(kxc_alloc(size)) : nullptr;
  if (size != 0 && saved == nullptr) {
    m_status = KXC_E_OUT_OF_MEMORY;
    return;
  }
  if (saved != nullptr) std::memcpy(saved, current, size);
  configure_engine();
  init_snmp("");
  if (saved != nullptr) {
    std::setlocale(LC_CTYPE, saved);
    kxc_free(saved);
  }
  m_started = true;
  t_inside = true;
}

CKxsEngineBracket::~CKxsEngineBracket() {
  if (m_started) {
    snmp_shutdown("");
    t_inside = false;
  }
}
