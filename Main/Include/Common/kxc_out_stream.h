// Output streams (standard output and size-limited, rotating log files),
// their do-nothing stand-ins and the creators that make streams by name.
#pragma once
#include <cstdint>

#include "kxc_lock.h"
#include "kxc_log_session.h"
#include "kxc_string.h"
#include "platform/log_file.h"

template <class T>
class CKxcImmortal;

// Writes each line and a line feed to standard output.
class CKxcStandardOutStream : public IKxcOutStream, public CKxcManagerOwned {
 public:
  explicit CKxcStandardOutStream(const char* name) noexcept;
  CKxcStandardOutStream(const CKxcStandardOutStream&) = delete;
  CKxcStandardOutStream& operator=(const CKxcStandardOutStream&) = delete;

  // False when memory ran out before the name was stored.
  bool has_name(const char* name) const noexcept;

  int query_interface(const char* id, void** out) noexcept override;
  int query_interface(const char* id, void** out) const noexcept override;
  int reserved_op(void* first, void* second) noexcept override;
  void release() noexcept override;
  const char* get_creator_name() const noexcept override { return "stdout"; }
  const char* get_name() const noexcept override { return m_name.get_text(); }
  int write_line(const char* line) noexcept override;

 protected:
  virtual ~CKxcStandardOutStream();

 private:
  CKxcString m_name;
};

// Appends lines to a file. When the next line would take the file past its
// size limit, the file is renamed to the path with ".bak" appended (an older
// copy is replaced) and a new file is started.
class CKxcFileOutStream : public IKxcFileOutStream, public CKxcManagerOwned {
 public:
  static constexpr unsigned kDefaultSizeLimit = 0x400000;

  explicit CKxcFileOutStream(const char* name) noexcept;
  CKxcFileOutStream(const CKxcFileOutStream&) = delete;
  CKxcFileOutStream& operator=(const CKxcFileOutStream&) = delete;

  bool has_name(const char* name) const noexcept;

  int query_interface(const char* id, void** out) noexcept override;
  int query_interface(const char* id, void** out) const noexcept override;
  int reserved_op(void* first, void* second) noexcept override;
  void release() noexcept override;
  const char* get_creator_name() const noexcept override { return "file"; }
  const char* get_name() const noexcept override { return m_name.get_text(); }
  // KXC_E_LOAD_FAILED when the file cannot be opened (the next line tries
  // again), KXC_E_OUT_OF_RANGE for a line longer than the limit.
  int write_line(const char* line) noexcept override;
  bool set_size_limit(unsigned bytes) noexcept override;
  int set_file_path(const char* path) noexcept override;

 protected:
  virtual ~CKxcFileOutStream();

 private:
  int rotate() noexcept;

  CKxcString m_name;
  CKxcString m_path;
  platform::LogFile m_file;
  unsigned m_size_limit = kDefaultSizeLimit;
  // Bytes in the open file: its length at opening and what this stream added.
  std::uint64_t m_size = 0;
  CKxcCriticalSection m_lock;
};

// What a creator hands out when it cannot make a real stream: it writes
// nothing, and exists once per process.
class CKxcNullStandardOutStream final : public CKxcStandardOutStream {
 public:
  static CKxcNullStandardOutStream* instance() noexcept;

  void release() noexcept override {}
  const char* get_creator_name() const noexcept override { return "null_standard"; }
  const char* get_name() const noexcept override { return "null_standard"; }
  int write_line(const char*) noexcept override { return KXC_OK; }

 private:
  template <class T>
  friend class CKxcImmortal;
  CKxcNullStandardOutStream() noexcept : CKxcStandardOutStream(nullptr) {}
  ~CKxcNullStandardOutStream() override = default;
};

class CKxcNullFileOutStream final : public CKxcFileOutStream {
 public:
  static CKxcNullFileOutStream* instance() noexcept;

  void release() noexcept override {}
  const char* get_creator_name() const noexcept override { return "null_file"; }
  const char* get_name() const noexcept override { return "null_file"; }
  int write_line(const char*) noexcept override { return KXC_OK; }
  bool set_size_limit(unsigned) noexcept override { return true; }
  int set_file_path(const char*) noexcept override { return KXC_OK; }

 private:
  template <class T>
  friend class CKxcImmortal;
  CKxcNullFileOutStream() noexcept : CKxcFileOutStream(nullptr) {}
  ~CKxcNullFileOutStream() override = default;
};

// Creation properties given to a creator: has_property selects the property
// of that key, get_value gives the selected property's value.
class IKxcProperties {
 public:
  virtual bool has_property(const char* key) noexcept = 0;
  virtual const char* get_value() const noexcept = 0;

 protected:
  ~IKxcProperties() = default;
};

class IKxcOutStreamCreator {
 public:
  // A new stream owned by the caller, or the creator's null stream (never
  // owned) when none can be made. Properties may be null.
  virtual IKxcOutStream* create(const char* name, IKxcProperties* properties) noexcept = 0;
  virtual const char* get_name() const noexcept = 0;

 protected:
  ~IKxcOutStreamCreator() = default;
};

class CKxcStandardOutStreamCreator final : public IKxcOutStreamCreator {
 public:
  IKxcOutStream* create(const char* name, IKxcProperties* properties) noexcept override;
  const char* get_name() const noexcept override { return "stdout"; }
  // A new stream, or null: the manager marks what it keeps.
  CKxcStandardOutStream* make(const char* name) noexcept;
};

// Takes the file path from the property "ExtentionName"; without properties
// the stream starts with no path.
class CKxcFileOutStreamCreator final : public IKxcOutStreamCreator {
 public:
  IKxcOutStream* create(const char* name, IKxcProperties* properties) noexcept override;
  const char* get_name() const noexcept override { return "file"; }
  CKxcFileOutStream* make(const char* name) noexcept;
};
