// Single-instance guard: a named lock that exists while its holder runs.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class InstanceGuard {
 public:
  // Opens the guard `name` in the user's private runtime folder and takes it
  // when nobody holds it. Null when no guard can be made at all.
  static std::unique_ptr<InstanceGuard> create(std::string_view name);
  // The same in a folder of the caller's choice (tests).
  static std::unique_ptr<InstanceGuard> create_in(const std::string& dir, std::string_view name);

  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // True when another holder had the guard when this one was made.
  bool already_existed() const noexcept { return existed_; }

 private:
  InstanceGuard(int fd, bool existed) : fd_(fd), existed_(existed) {}
  int fd_;
  bool existed_;
};

// The per-user folder for runtime files (XDG_RUNTIME_DIR when it is a private
// folder of this user, else /tmp/ganlet-<uid> made 0700). Empty when neither
// can be used.
std::string user_runtime_dir();

}  // namespace platform
