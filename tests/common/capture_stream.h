// An output stream that keeps the lines it is given, for the tests of the
// line format and of the streams a session or group hands lines to.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "kxc_log_session.h"

// Whether `text` has the shape of `pattern`, where '9' stands for any digit
// and every other character for itself.
inline bool has_shape(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

inline const char kTimeShape[] = "9999/99/99 99:99:99:999";

class CaptureStream final : public IKxcOutStream {
 public:
  explicit CaptureStream(std::string name = "capture", int result = KXC_OK)
      : name_(std::move(name)), result_(result) {}
  ~CaptureStream() = default;

  int query_interface(const char* id, void** out) noexcept override {
    if (id == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
    if (kxc_is_id(id, KXC_IID_COMPONENT)) {
      *out = static_cast<IKxcComponent*>(this);
    } else if (kxc_is_id(id, KXC_IID_OUT_STREAM)) {
      *out = static_cast<IKxcOutStream*>(this);
    } else {
      *out = nullptr;
      return KXC_E_NO_INTERFACE;
    }
    return KXC_OK;
  }
  int query_interface(const char* id, void** out) const noexcept override {
    return const_cast<CaptureStream*>(this)->query_interface(id, out);
  }
  int reserved_op(void*, void*) noexcept override { return KXC_E_NOT_SUPPORTED; }
  void release() noexcept override {}  // lives on the test's stack
  const char* get_creator_name() const noexcept override { return "capture"; }
  const char* get_name() const noexcept override { return name_.c_str(); }
  int write_line(const char* line) noexcept override {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.emplace_back(line);
    return result_;
  }

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  // The message part of the only line written (after the 70-column prefix
  // of the default flags), or "" when not exactly one line was written.
  std::string only_message(std::size_t prefix = 70) const {
    std::vector<std::string> all = lines();
    return all.size() == 1 && all[0].size() >= prefix ? all[0].substr(prefix) : "";
  }

 private:
  std::string name_;
  int result_;
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};
