/*
 * Builds log lines and sends them to the streams attached to a session. A message first passes the
 * level mask without a lock; then, under the session's lock, fixed-width columns and the message
 * are written into one buffer by helpers that move a shared cursor and cut what does not fit. The
 * settings are atomics, so they can be read without the lock. The manager empties a session rather
 * than deleting it while threads may still print through it.
 */
#include "kxc_log_session.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "kxc_log.h"
#include "platform/process.h"

namespace {

// The words are padded to equal width so that messages line up. A level that is not exactly one of
// these values gets no word.
const char* level_word(int level) noexcept {
  switch (level) {
    case KXC_LOG_ERROR:
      return "Error, ";
    case KXC_LOG_WARN:
      return "Warn , ";
    case KXC_LOG_INFO:
      return "Info , ";
    case KXC_LOG_DEBUG:
      return "Debug, ";
    case KXC_LOG_TRACE:
      return "Trace, ";
    case KXC_LOG_ALL:
      return "All  , ";
    default:
      return "";
  }
}

// Takes eight columns even when the id is hidden. Id 4660 gives "    4660", or "00001234" with
// radix 16; any other radix prints decimal.
void format_id(char** cursor, const char* end, bool shown, std::uint32_t id, int radix) noexcept {
  if (!shown) {
    kxc_format_into(cursor, end, "%8s", "");
  } else if (radix == 16) {
    kxc_format_into(cursor, end, "%08X", static_cast<unsigned>(id));
  } else {
    kxc_format_into(cursor, end, "%8d", static_cast<int>(id));
  }
}

// More blanks than this are cut from every line anyway.
constexpr int kMaxIndentText = KXC_LOG_LINE_MAX;

}  // namespace

bool kxc_is_id(const char* id, const char* expected) noexcept {
  return id != nullptr && std::strcmp(id, expected) == 0;
}

// Moves *cursor to the new terminator, so calls can follow one another without checks. With room
// for 10 and a text of 12 characters, 9 are stored and room 1 is left; later calls then store
// nothing and the text stays terminated.
int kxc_vformat_into(char** cursor, const char* end, const char* format, va_list args) noexcept {
  if (cursor == nullptr || *cursor == nullptr || end == nullptr || *cursor >= end) return 0;
  std::size_t room = static_cast<std::size_t>(end - *cursor);
  if (format == nullptr) {
    **cursor = '\0';
    return 0;
  }
  int wanted = std::vsnprintf(*cursor, room, format, args);
  if (wanted < 0) {
    **cursor = '\0';
    return 0;
  }
  // vsnprintf tells what the whole text would take; only room - 1 was stored.
  std::size_t stored =
      static_cast<std::size_t>(wanted) < room ? static_cast<std::size_t>(wanted) : room - 1;
  *cursor += stored;
  return static_cast<int>(stored);
}

int kxc_format_into(char** cursor, const char* end, const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  int stored = kxc_vformat_into(cursor, end, format, args);
  va_end(args);
  return stored;
}

CKxcLogSession::CKxcLogSession(const char* name) noexcept : m_name(name) {}

CKxcLogSession::~CKxcLogSession() = default;

bool CKxcLogSession::has_name(const char* name) const noexcept { return m_name.compare(name) == 0; }

// Each pointer is cast to the interface asked for before it becomes a void*, so the caller must
// cast it back to that same type. An unknown id sets *out to null.
int CKxcLogSession::query_interface(const char* id, void** out) noexcept {
  if (id == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  if (kxc_is_id(id, KXC_IID_COMPONENT)) {
    *out = static_cast<IKxcComponent*>(this);
  } else if (kxc_is_id(id, KXC_IID_LOG_SESSION)) {
    *out = static_cast<IKxcLogSession*>(this);
  } else if (kxc_is_id(id, KXC_CLSID_LOG_SESSION)) {
    *out = this;
  } else {
    *out = nullptr;
    return KXC_E_NO_INTERFACE;
  }
  return KXC_OK;
}

int CKxcLogSession::query_interface(const char* id, void** out) const noexcept {
  return const_cast<CKxcLogSession*>(this)->query_interface(id, out);
}

int CKxcLogSession::reserved_op(void*, void*) noexcept { return KXC_E_NOT_SUPPORTED; }

// Does nothing while the manager owns the session, so a caller cannot delete one that others
// share. The manager clears the flag before its own call.
void CKxcLogSession::release() noexcept {
  if (!is_manager_owned()) delete this;
}

const char* CKxcLogSession::get_name() const noexcept { return m_name.get_text(); }

// Compares names, not pointers: of two streams with one name only the first is attached. A null
// name matches nothing.
bool CKxcLogSession::has_stream_named(const char* name) const noexcept {
  for (IKxcOutStream* attached : m_streams) {
    const char* attached_name = attached->get_name();
    if (attached_name != nullptr && name != nullptr && std::strcmp(attached_name, name) == 0) {
      return true;
    }
  }
  return false;
}

// Expects the caller to hold the lock and to have ruled out a stream of the same name.
int CKxcLogSession::attach(IKxcOutStream* stream) noexcept {
  try {
    m_streams.push_back(stream);
  } catch (const std::bad_alloc&) {
    return KXC_E_OUT_OF_MEMORY;
  }
  return KXC_OK;
}

int CKxcLogSession::add_out_stream(IKxcOutStream* stream) noexcept {
  if (stream == nullptr) return KXC_E_INVALID_ARG;
  CKxcLock hold(m_lock);
  if (has_stream_named(stream->get_name())) return KXC_OK;
  return attach(stream);
}

void CKxcLogSession::set_level_mask(int mask) noexcept {
  m_level_mask.store(mask, std::memory_order_relaxed);
}

int CKxcLogSession::get_level_mask() const noexcept {
  return m_level_mask.load(std::memory_order_relaxed);
}

// Prepares the blanks once, so that printing need not build them for each line. Three levels give
// 12 blanks; zero or less gives none.
void CKxcLogSession::set_indent(int levels) noexcept {
  CKxcLock hold(m_lock);
  m_indent.store(levels, std::memory_order_relaxed);
  char blanks[kMaxIndentText];
  // Multiplied as long long because 4 * levels can overflow an int; the cap below then keeps the
  // count within the buffer.
  long long count = levels <= 0 ? 0 : 4LL * levels;
  if (count > kMaxIndentText) count = kMaxIndentText;
  std::memset(blanks, ' ', static_cast<std::size_t>(count));
  m_indent_text.assign(blanks, static_cast<unsigned>(count));
}

int CKxcLogSession::get_indent() const noexcept { return m_indent.load(std::memory_order_relaxed); }

int CKxcLogSession::set_flags(int flags) noexcept {
  m_flags.store(flags, std::memory_order_relaxed);
  return KXC_OK;
}

int CKxcLogSession::get_flags() const noexcept { return m_flags.load(std::memory_order_relaxed); }

// A refused radix leaves the old one in place. Groups go round this check by calling store_radix
// directly.
int CKxcLogSession::set_radix(int radix) noexcept {
  if (radix != 10 && radix != 16) return KXC_E_INVALID_ARG;
  store_radix(radix);
  return KXC_OK;
}

int CKxcLogSession::get_radix() const noexcept { return m_radix.load(std::memory_order_relaxed); }

// Detaches nothing, whatever is passed; clear() drops the attached streams.
int CKxcLogSession::remove_out_stream(void*, void*) noexcept { return KXC_E_NOT_FOUND; }

int CKxcLogSession::print(int level, const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  int rc = vprint(level, format, args);
  va_end(args);
  return rc;
}

// The lock is held until the last stream has the line, so lines of one session do not mix and
// clear() waits for them. A thread that passed the filter just before a clear() finds no streams
// and returns KXC_OK.
int CKxcLogSession::vprint(int level, const char* format, va_list args) noexcept {
  // A filtered message costs one load: nothing is locked or formatted.
  if ((level & m_level_mask.load(std::memory_order_relaxed)) == 0) return KXC_OK;
  CKxcLock hold(m_lock);

  char line[KXC_LOG_LINE_MAX + 1];
  line[0] = '\0';
  char* cursor = line;
  const char* const end = line + sizeof line;
  const int flags = get_flags();
  const int radix = get_radix();

  if ((flags & KXC_LOG_TIME_STAMP) != 0) {
    platform::LocalTime t = platform::local_time();
    kxc_format_into(&cursor, end, "%04d/%02d/%02d %02d:%02d:%02d:%03d", t.year, t.month, t.day,
                    t.hour, t.minute, t.second, t.millisecond);
  } else {
    // As wide as the time stamp: 10 for the date, a blank, 8 for the time, a colon and 3 for the
    // milliseconds make 23.
    kxc_format_into(&cursor, end, "%23s", "");
  }
  kxc_format_into(&cursor, end, ", ");
  format_id(&cursor, end, (flags & KXC_LOG_PROCESS_ID) != 0, platform::process_id(), radix);
  kxc_format_into(&cursor, end, ", ");
  format_id(&cursor, end, (flags & KXC_LOG_THREAD_ID) != 0, platform::thread_id(), radix);
  // The name is padded or cut to 16 characters, so the level word starts in the same column for
  // every session.
  kxc_format_into(&cursor, end, ", %-16.16s, %s%s", m_name.get_text(), level_word(level),
                  m_indent_text.get_text());
  if (format != nullptr) {
    kxc_vformat_into(&cursor, end, format, args);
  } else {
    kxc_format_into(&cursor, end, "%s", "(client was about to output null message...)");
  }

  int result = KXC_OK;
  // A failing stream does not keep the line from the others; the last error is the one returned.
  for (IKxcOutStream* stream : m_streams) {
    int rc = stream->write_line(line);
    if (rc != KXC_OK) result = rc;
  }
  return result;
}

// Drops the stream pointers without releasing them, as the manager does that itself. With mask 0
// every later message is filtered out, so an emptied session can still be called but stays silent
// until a mask is set again.
void CKxcLogSession::clear() noexcept {
  CKxcLock hold(m_lock);
  m_streams.clear();
  m_level_mask.store(0, std::memory_order_relaxed);
  m_indent.store(0, std::memory_order_relaxed);
  m_indent_text.clear();
  m_flags.store(KXC_LOG_DEFAULT_FLAGS, std::memory_order_relaxed);
  m_radix.store(10, std::memory_order_relaxed);
}
