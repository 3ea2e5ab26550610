// Log sessions: named filters that build one line per message and hand it to
// the output streams attached to them. Levels, flags and the interfaces that
// sessions, groups and streams share.
#pragma once
#include <atomic>
#include <cstdarg>
#include <vector>

#include "kxc_alloc.h"
#include "kxc_lock.h"
#include "kxc_result.h"
#include "kxc_string.h"

// The level of a message, and the bits of a session's level mask.
enum EKxcLogLevel : int {
  KXC_LOG_ERROR = 1,
  KXC_LOG_WARN = 2,
  KXC_LOG_INFO = 4,
  KXC_LOG_DEBUG = 8,
  KXC_LOG_TRACE = 16,
  KXC_LOG_ALL = 31,
};

// Session flags: which columns of the line prefix are filled.
enum : int {
  KXC_LOG_TIME_STAMP = 1,
  KXC_LOG_PROCESS_ID = 2,
  KXC_LOG_THREAD_ID = 4,
  KXC_LOG_DEFAULT_FLAGS = 7,
};

// A line never holds more characters than this.
inline constexpr int KXC_LOG_LINE_MAX = 1024;

// Interface ids, compared as whole texts.
inline constexpr char KXC_IID_COMPONENT[] = "0c0d113c-f047-4158-a498-1aed8783f60b";
inline constexpr char KXC_IID_LOG_SESSION[] = "9eb64319-1555-4d5a-93ad-5e6802919f88";
inline constexpr char KXC_CLSID_LOG_SESSION[] = "73c04889-618d-4b56-b01a-81604029e266";
inline constexpr char KXC_IID_LOG_SESSION_GROUP[] = "42a400af-8e6b-449a-ac00-713e8e3027c4";
inline constexpr char KXC_CLSID_LOG_SESSION_GROUP[] = "59311997-9038-4329-a7fb-920bb25bd36b";
inline constexpr char KXC_IID_OUT_STREAM[] = "9bcc7c75-775f-4705-b33f-1bcdc5f614e2";
inline constexpr char KXC_IID_FILE_OUT_STREAM[] = "5c7a42f3-e18e-4945-9fca-381993275d20";

// True when `id` names the interface `expected` (a null id names none).
bool kxc_is_id(const char* id, const char* expected) noexcept;

// The root of sessions and streams.
class IKxcComponent {
 public:
  // Null id or out: KXC_E_INVALID_ARG, out untouched. An id the object does
  // not answer: KXC_E_NO_INTERFACE, out null.
  virtual int query_interface(const char* id, void** out) noexcept = 0;
  // The same question through the second slot.
  virtual int query_interface(const char* id, void** out) const noexcept = 0;
  // Offered by no class: KXC_E_NOT_SUPPORTED.
  virtual int reserved_op(void* first, void* second) noexcept = 0;
  // Ends the object; objects that exist once per process, or that the log
  // manager owns, ignore it.
  virtual void release() noexcept = 0;

 protected:
  ~IKxcComponent() = default;
};

class IKxcOutStream : public virtual IKxcComponent {
 public:
  virtual const char* get_creator_name() const noexcept = 0;
  virtual const char* get_name() const noexcept = 0;
  // Writes one line; the stream adds the line end.
  virtual int write_line(const char* line) noexcept = 0;

 protected:
  ~IKxcOutStream() = default;
};

class IKxcFileOutStream : public virtual IKxcOutStream {
 public:
  // Bytes a file may hold before it rotates; from the next line on.
  virtual bool set_size_limit(unsigned bytes) noexcept = 0;
  // The open file, if any, is closed: the next line opens the new path.
  virtual int set_file_path(const char* path) noexcept = 0;

 protected:
  ~IKxcFileOutStream() = default;
};

class IKxcLogSession : public virtual IKxcComponent {
 public:
  virtual const char* get_name() const noexcept = 0;
  // Attaches the stream unless one of the same name is attached already
  // (then 0 and nothing changes). The session does not own it.
  virtual int add_out_stream(IKxcOutStream* stream) noexcept = 0;
  virtual void set_level_mask(int mask) noexcept = 0;
  virtual int get_level_mask() const noexcept = 0;
  // Four blanks per level before each message.
  virtual void set_indent(int levels) noexcept = 0;
  virtual int get_indent() const noexcept = 0;
  virtual int set_flags(int flags) noexcept = 0;
  virtual int get_flags() const noexcept = 0;
  // 10 or 16, the base of the process and thread ids.
  virtual int set_radix(int radix) noexcept = 0;
  virtual int get_radix() const noexcept = 0;
  // Not offered: KXC_E_NOT_FOUND. Streams leave a session only all at once.
  virtual int remove_out_stream(void* first, void* second) noexcept = 0;
  // One line of at most KXC_LOG_LINE_MAX characters when the level has a
  // bit in the mask; 0 when it has none. A null format writes a fixed text.
  virtual int print(int level, const char* format, ...) noexcept
      __attribute__((format(printf, 3, 4))) = 0;
  virtual int vprint(int level, const char* format, va_list args) noexcept
      __attribute__((format(printf, 3, 0))) = 0;

 protected:
  ~IKxcLogSession() = default;
};

class IKxcLogSessionGroup : public virtual IKxcLogSession {
 public:
  // The member takes the group's settings and streams. A session that is a
  // member already: 0. The group itself, or a group that holds this one:
  // KXC_E_INVALID_ARG.
  virtual int add_member(IKxcLogSession* session) noexcept = 0;
  // The session taken out, keeping its settings; null when it was no member.
  virtual IKxcLogSession* remove_member(IKxcLogSession* session) noexcept = 0;

 protected:
  ~IKxcLogSessionGroup() = default;
};

class CKxcLogManager;

// Objects that the log manager owns once it handed them out: a caller's
// release does nothing, only the manager ends them.
class CKxcManagerOwned {
 public:
  bool is_manager_owned() const noexcept { return m_manager_owned.load(std::memory_order_acquire); }

 protected:
  CKxcManagerOwned() noexcept = default;
  ~CKxcManagerOwned() = default;

 private:
  friend class CKxcLogManager;
  std::atomic<bool> m_manager_owned{false};
};

class CKxcLogSession : public virtual IKxcLogSession, public CKxcManagerOwned {
 public:
  // A null name gives an unnamed session.
  explicit CKxcLogSession(const char* name) noexcept;
  CKxcLogSession(const CKxcLogSession&) = delete;
  CKxcLogSession& operator=(const CKxcLogSession&) = delete;

  // False when memory ran out before the name was stored.
  bool has_name(const char* name) const noexcept;

  int query_interface(const char* id, void** out) noexcept override;
  int query_interface(const char* id, void** out) const noexcept override;
  int reserved_op(void* first, void* second) noexcept override;
  void release() noexcept override;

  const char* get_name() const noexcept override;
  int add_out_stream(IKxcOutStream* stream) noexcept override;
  void set_level_mask(int mask) noexcept override;
  int get_level_mask() const noexcept override;
  void set_indent(int levels) noexcept override;
  int get_indent() const noexcept override;
  int set_flags(int flags) noexcept override;
  int get_flags() const noexcept override;
  int set_radix(int radix) noexcept override;
  int get_radix() const noexcept override;
  int remove_out_stream(void* first, void* second) noexcept override;
  int print(int level, const char* format, ...) noexcept override
      __attribute__((format(printf, 3, 4)));
  int vprint(int level, const char* format, va_list args) noexcept override
      __attribute__((format(printf, 3, 0)));

 protected:
  // Detaches the streams without ending them.
  virtual ~CKxcLogSession();

 public:
  // Detaches every stream (without ending it) and puts the settings back to
  // their first values.
  virtual void clear() noexcept;

 protected:
  CKxcCriticalSection& lock() const noexcept { return m_lock; }
  // Under lock(): whether a stream of that name is attached, and attaching.
  bool has_stream_named(const char* name) const noexcept;
  int attach(IKxcOutStream* stream) noexcept;
  const std::vector<IKxcOutStream*, CKxcAllocator<IKxcOutStream*>>& streams() const noexcept {
    return m_streams;
  }
  void store_radix(int radix) noexcept { m_radix.store(radix, std::memory_order_relaxed); }

 private:
  friend class CKxcLogManager;

  std::vector<IKxcOutStream*, CKxcAllocator<IKxcOutStream*>> m_streams;
  CKxcString m_name;
  // Single words read without the lock.
  std::atomic<int> m_level_mask{0};
  std::atomic<int> m_indent{0};
  CKxcString m_indent_text;
  std::atomic<int> m_flags{KXC_LOG_DEFAULT_FLAGS};
  std::atomic<int> m_radix{10};
  mutable CKxcCriticalSection m_lock;
  // The manager's list of sessions it took back at a reset.
  CKxcLogSession* m_next_retired = nullptr;
};

// A session whose settings and streams reach its members. It writes no line
// of its own.
class CKxcLogSessionGroup : public IKxcLogSessionGroup, public CKxcLogSession {
 public:
  explicit CKxcLogSessionGroup(const char* name) noexcept;

  int query_interface(const char* id, void** out) noexcept override;
  int query_interface(const char* id, void** out) const noexcept override;

  int add_out_stream(IKxcOutStream* stream) noexcept override;
  void set_level_mask(int mask) noexcept override;
  void set_indent(int levels) noexcept override;
  int set_flags(int flags) noexcept override;
  int set_radix(int radix) noexcept override;
  int print(int level, const char* format, ...) noexcept override
      __attribute__((format(printf, 3, 4)));
  int vprint(int level, const char* format, va_list args) noexcept override
      __attribute__((format(printf, 3, 0)));

  int add_member(IKxcLogSession* session) noexcept override;
  IKxcLogSession* remove_member(IKxcLogSession* session) noexcept override;

  // Also empties the member list.
  void clear() noexcept override;

 protected:
  ~CKxcLogSessionGroup() override;

 private:
  bool holds(const IKxcLogSession* session) const noexcept;
  template <class Setter>
  void to_members(Setter setter) noexcept;

  std::vector<IKxcLogSession*, CKxcAllocator<IKxcLogSession*>> m_members;
};

// The group that exists once, inside the log manager: release does nothing.
class CKxcStaticSessionGroup final : public CKxcLogSessionGroup {
 public:
  explicit CKxcStaticSessionGroup(const char* name) noexcept : CKxcLogSessionGroup(name) {}
  ~CKxcStaticSessionGroup() override = default;
  void release() noexcept override {}
};

// Handed out where no real session or group can be: it does nothing.
class CKxcNullSession final : public virtual IKxcLogSessionGroup {
 public:
  // The one null session of the process.
  static CKxcNullSession* instance() noexcept;

  int query_interface(const char* id, void** out) noexcept override;
  int query_interface(const char* id, void** out) const noexcept override;
  int reserved_op(void* first, void* second) noexcept override;
  void release() noexcept override {}

  const char* get_name() const noexcept override { return "null_session"; }
  int add_out_stream(IKxcOutStream*) noexcept override { return KXC_OK; }
  void set_level_mask(int) noexcept override {}
  int get_level_mask() const noexcept override { return 0; }
  void set_indent(int) noexcept override {}
  int get_indent() const noexcept override { return 0; }
  int set_flags(int) noexcept override { return KXC_OK; }
  int get_flags() const noexcept override { return 0; }
  int set_radix(int) noexcept override { return KXC_OK; }
  int get_radix() const noexcept override { return 10; }
  int remove_out_stream(void*, void*) noexcept override { return KXC_OK; }
  int print(int, const char*, ...) noexcept override { return KXC_OK; }
  int vprint(int, const char*, va_list) noexcept override { return KXC_OK; }
  int add_member(IKxcLogSession*) noexcept override { return KXC_OK; }
  IKxcLogSession* remove_member(IKxcLogSession*) noexcept override { return nullptr; }

 private:
  template <class T>
  friend class CKxcImmortal;
  CKxcNullSession() noexcept = default;
  ~CKxcNullSession() = default;
};
