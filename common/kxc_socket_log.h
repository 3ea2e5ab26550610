// Tracing of the socket layer (binding, utility, datagram sockets) into the
// log channel "socket".
#pragma once

// Levels of the library's log sessions.
enum EKxcLogLevel : int {
  KXC_LOG_ERROR = 1,
  KXC_LOG_WARN = 2,
  KXC_LOG_INFO = 4,
  KXC_LOG_DEBUG = 8,
  KXC_LOG_TRACE = 16,
};

void kxc_socket_log(int level, const char* format, ...) noexcept
    __attribute__((format(printf, 2, 3)));

// Writes the enter line now and the exit line on every way out.
class CKxcSocketTraceScope {
 public:
  explicit CKxcSocketTraceScope(const char* name) noexcept : m_name(name) {
    kxc_socket_log(KXC_LOG_TRACE, "[%s] enter.", m_name);
  }
  ~CKxcSocketTraceScope() { kxc_socket_log(KXC_LOG_TRACE, "[%s] exit.", m_name); }
  CKxcSocketTraceScope(const CKxcSocketTraceScope&) = delete;
  CKxcSocketTraceScope& operator=(const CKxcSocketTraceScope&) = delete;

 private:
  const char* m_name;
};
