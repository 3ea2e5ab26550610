/*
 * Offers three ways to log: a call that looks its session up by name each time, holders that
 * remember their session, and a scope object that logs entry and exit. A holder returns its
 * remembered session only while the log generation is unchanged; otherwise it asks the manager
 * again under its own lock.
 */
#include "kxc_log.h"

#include "kxc_log_manager.h"

constinit CKxcLogSessionHolder kxc_socket_log_holder("socket");
constinit CKxcLogSessionHolder kxc_snmp_log_holder("snmp");

int kxc_log(const char* session, int level, const char* format, ...) noexcept {
  int err = KXC_OK;
  IKxcLogManager* manager = kxc_get_log_manager(&err);
  if (manager == nullptr) return err;
  IKxcLogSession* target = manager->open_session_default(session, &err);
  if (err != KXC_OK) return err;
  va_list args;
  va_start(args, format);
  int rc = target->vprint(level, format, args);
  va_end(args);
  return rc;
}

IKxcLogSession* CKxcLogSessionHolder::get_session() noexcept {
  // The session is stored after its generation, so a session read here
  // comes with the generation it belongs to.
  unsigned generation = kxc_log_generation();
  IKxcLogSession* session = m_session.load(std::memory_order_acquire);
  if (session != nullptr && m_generation.load(std::memory_order_relaxed) == generation) {
    return session;
  }
  CKxcLock hold(m_lock);
  // Read again under the lock and before the session is opened. If a reset comes in between, the
  // older number is stored with the session, so the next call sees a mismatch and asks again.
  generation = kxc_log_generation();
  session = m_session.load(std::memory_order_relaxed);
  if (session != nullptr && m_generation.load(std::memory_order_relaxed) == generation) {
    return session;
  }
  int err = KXC_OK;
  IKxcLogManager* manager = kxc_get_log_manager(&err);
  if (manager == nullptr) return CKxcNullSession::instance();
  session = manager->open_session_default(m_name, &err);
  // The null session is not kept: the next call asks again.
  if (err != KXC_OK) return session;
  m_generation.store(generation, std::memory_order_relaxed);
  m_session.store(session, std::memory_order_release);
  return session;
}

// A null function or session is replaced here, so the destructor can print without a check. The
// session must outlive the scope.
CKxcTraceScope::CKxcTraceScope(const char* function, IKxcLogSession* session) noexcept
    : m_function(function != nullptr ? function : ""),
      m_session(session != nullptr ? session : CKxcNullSession::instance()) {
  m_session->print(KXC_LOG_TRACE, "[%s] enter.", m_function);
}

CKxcTraceScope::~CKxcTraceScope() { m_session->print(KXC_LOG_TRACE, "[%s] exit.", m_function); }
