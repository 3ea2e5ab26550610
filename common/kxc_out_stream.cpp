#include "kxc_out_stream.h"

#include <cstdio>
#include <cstring>

#include "kxc_immortal.h"

namespace {

// Answers the ids every stream answers, plus the file stream's when given.
int stream_interface(IKxcOutStream* stream, IKxcFileOutStream* file, const char* id,
                     void** out) noexcept {
  if (id == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  if (kxc_is_id(id, KXC_IID_COMPONENT)) {
    *out = static_cast<IKxcComponent*>(stream);
  } else if (kxc_is_id(id, KXC_IID_OUT_STREAM)) {
    *out = stream;
  } else if (file != nullptr && kxc_is_id(id, KXC_IID_FILE_OUT_STREAM)) {
    *out = file;
  } else {
    *out = nullptr;
    return KXC_E_NO_INTERFACE;
  }
  return KXC_OK;
}

// A new stream of that name; null when memory runs out, also for the name.
template <class Stream>
Stream* make_named(const char* name) noexcept {
  if (name == nullptr) return nullptr;
  Stream* stream = kxc_new<Stream>(name);
  if (stream != nullptr && !stream->has_name(name)) {
    stream->release();
    stream = nullptr;
  }
  return stream;
}

}  // namespace

CKxcStandardOutStream::CKxcStandardOutStream(const char* name) noexcept : m_name(name) {}

CKxcStandardOutStream::~CKxcStandardOutStream() = default;

bool CKxcStandardOutStream::has_name(const char* name) const noexcept {
  return m_name.compare(name) == 0;
}

int CKxcStandardOutStream::query_interface(const char* id, void** out) noexcept {
  return stream_interface(this, nullptr, id, out);
}

int CKxcStandardOutStream::query_interface(const char* id, void** out) const noexcept {
  return const_cast<CKxcStandardOutStream*>(this)->query_interface(id, out);
}

int CKxcStandardOutStream::reserved_op(void*, void*) noexcept { return KXC_E_NOT_SUPPORTED; }

void CKxcStandardOutStream::release() noexcept {
  if (!is_manager_owned()) delete this;
}

int CKxcStandardOutStream::write_line(const char* line) noexcept {
  if (line == nullptr) return KXC_E_INVALID_ARG;
  // One call per line: stdio keeps lines of several threads apart.
  int rc = std::fprintf(stdout, "%s\n", line);
  if (std::fflush(stdout) != 0 || rc < 0) return KXC_E_FAIL;
  return KXC_OK;
}

CKxcFileOutStream::CKxcFileOutStream(const char* name) noexcept : m_name(name) {}

CKxcFileOutStream::~CKxcFileOutStream() = default;

bool CKxcFileOutStream::has_name(const char* name) const noexcept {
  return m_name.compare(name) == 0;
}

int CKxcFileOutStream::query_interface(const char* id, void** out) noexcept {
  return stream_interface(this, this, id, out);
}

int CKxcFileOutStream::query_interface(const char* id, void** out) const noexcept {
  return const_cast<CKxcFileOutStream*>(this)->query_interface(id, out);
}

int CKxcFileOutStream::reserved_op(void*, void*) noexcept { return KXC_E_NOT_SUPPORTED; }

void CKxcFileOutStream::release() noexcept {
  // The destructor closes the file.
  if (!is_manager_owned()) delete this;
}

bool CKxcFileOutStream::set_size_limit(unsigned bytes) noexcept {
  CKxcLock hold(m_lock);
  m_size_limit = bytes;
  return true;
}

int CKxcFileOutStream::set_file_path(const char* path) noexcept {
  if (path == nullptr) return KXC_E_INVALID_ARG;
  CKxcLock hold(m_lock);
  // Lines keep going to the old file no longer, and the new one is counted
  // from its own length when the next line opens it.
  m_file.close();
  m_path = path;
  return m_path.compare(path) == 0 ? KXC_OK : KXC_E_OUT_OF_MEMORY;
}

int CKxcFileOutStream::rotate() noexcept {
  CKxcString backup(m_path);
  backup += ".bak";
  if (backup.get_length() != m_path.get_length() + 4) return KXC_E_OUT_OF_MEMORY;
  if (!platform::rename_path(m_path.get_text(), backup.get_text()) &&
      platform::path_exists(m_path.get_text())) {
    // The live log is never emptied: without a backup it grows on, and the
    // next line tries to rotate again.
    return KXC_OK;
  }
  // Renamed, or gone from under us: a new file, counted from its own length
  // should another writer have made one meanwhile.
  m_file.close();
  if (!m_file.open_append(m_path.get_text())) return KXC_E_LOAD_FAILED;
  m_size = m_file.opened_size();
  return KXC_OK;
}

int CKxcFileOutStream::write_line(const char* line) noexcept {
  if (line == nullptr) return KXC_E_INVALID_ARG;
  CKxcLock hold(m_lock);
  if (!m_file.is_open()) {
    if (!m_file.open_append(m_path.get_text())) return KXC_E_LOAD_FAILED;
    m_size = m_file.opened_size();
  }
  std::size_t length = std::strlen(line);
  // The line and its line feed.
  std::uint64_t n = static_cast<std::uint64_t>(length) + 1;
  if (n > m_size_limit) return KXC_E_OUT_OF_RANGE;
  if (m_size + n > m_size_limit) {
    int rc = rotate();
    if (rc != KXC_OK) return rc;
  }
  std::size_t written = 0;
  bool whole = m_file.append_line(line, length, written);
  m_size += written;
  if (!whole) {
    // Whatever went wrong (a full disk), the next line opens the file again
    // and counts it afresh.
    m_file.close();
    return KXC_E_FAIL;
  }
  return KXC_OK;
}

CKxcNullStandardOutStream* CKxcNullStandardOutStream::instance() noexcept {
  static CKxcImmortal<CKxcNullStandardOutStream> one;
  return one.get();
}

CKxcNullFileOutStream* CKxcNullFileOutStream::instance() noexcept {
  static CKxcImmortal<CKxcNullFileOutStream> one;
  return one.get();
}

CKxcStandardOutStream* CKxcStandardOutStreamCreator::make(const char* name) noexcept {
  return make_named<CKxcStandardOutStream>(name);
}

IKxcOutStream* CKxcStandardOutStreamCreator::create(const char* name, IKxcProperties*) noexcept {
  CKxcStandardOutStream* stream = make(name);
  if (stream == nullptr) return CKxcNullStandardOutStream::instance();
  return stream;
}

CKxcFileOutStream* CKxcFileOutStreamCreator::make(const char* name) noexcept {
  return make_named<CKxcFileOutStream>(name);
}

IKxcOutStream* CKxcFileOutStreamCreator::create(const char* name,
                                                IKxcProperties* properties) noexcept {
  CKxcFileOutStream* stream = make(name);
  if (stream == nullptr) return CKxcNullFileOutStream::instance();
  if (properties == nullptr) return stream;
  const char* path = nullptr;
  if (properties->has_property("ExtentionName")) path = properties->get_value();
  if (path == nullptr || stream->set_file_path(path) != KXC_OK) {
    stream->release();
    return CKxcNullFileOutStream::instance();
  }
  return stream;
}
