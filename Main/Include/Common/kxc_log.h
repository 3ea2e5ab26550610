// The library's tracing entries: kxc_log by session name, the channel holders
// of the socket layer and of SNMP messaging, and the enter/exit trace scope.
// Nothing is written until a session's level mask admits the level and a
// stream is attached (see kxc_log_manager.h).
#pragma once
#include <atomic>
#include <cstdarg>

#include "kxc_lock.h"
#include "kxc_log_session.h"

// Prints to the session of that name, made on first use; the manager's
// failure when there is none.
int kxc_log(const char* session, int level, const char* format, ...) noexcept
    __attribute__((format(printf, 3, 4)));

// Formats into the buffer at *cursor, which ends at `end` (one past its last
// byte): at most end - *cursor - 1 characters and a terminator. *cursor moves
// past what was stored; the result is the number of characters stored, so a
// cut text never moves the cursor beyond the buffer. Nothing happens when
// there is no room for a terminator.
int kxc_format_into(char** cursor, const char* end, const char* format, ...) noexcept
    __attribute__((format(printf, 3, 4)));
int kxc_vformat_into(char** cursor, const char* end, const char* format, va_list args) noexcept
    __attribute__((format(printf, 3, 0)));

// The session of one log channel, asked of the log manager once and kept.
// Usable from any thread at any time, also while global objects are made or
// destroyed.
class CKxcLogSessionHolder {
 public:
  constexpr explicit CKxcLogSessionHolder(const char* name) noexcept : m_name(name) {}
  CKxcLogSessionHolder(const CKxcLogSessionHolder&) = delete;
  CKxcLogSessionHolder& operator=(const CKxcLogSessionHolder&) = delete;

  // Never null: the null session while no real one can be had.
  IKxcLogSession* get_session() noexcept;
  const char* get_name() const noexcept { return m_name; }

 private:
  const char* m_name;
  std::atomic<IKxcLogSession*> m_session{nullptr};
  // The manager's generation the session belongs to: a reset makes it stale.
  std::atomic<unsigned> m_generation{0};
  CKxcCriticalSection m_lock;
};

// The channels "socket" (socket binding, datagram sockets) and "snmp" (codec,
// request sessions, SNMPv3).
extern CKxcLogSessionHolder kxc_socket_log_holder;
extern CKxcLogSessionHolder kxc_snmp_log_holder;

// Writes "[name] enter." at KXC_LOG_TRACE when made and "[name] exit." when
// the function is left, whichever way.
class CKxcTraceScope {
 public:
  CKxcTraceScope(const char* function, IKxcLogSession* session) noexcept;
  CKxcTraceScope(const char* function, CKxcLogSessionHolder& holder) noexcept
      : CKxcTraceScope(function, holder.get_session()) {}
  ~CKxcTraceScope();
  CKxcTraceScope(const CKxcTraceScope&) = delete;
  CKxcTraceScope& operator=(const CKxcTraceScope&) = delete;

 private:
  const char* m_function;
  IKxcLogSession* m_session;
};
