// Single-instance guard: a named lock that exists while its holder runs.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class InstanceGuard {
 public:
  // Opens the guard `name` in the user's private runtime folder and takes it
  // when nobody holds it. Null when no guard can be made at all: the caller
  // cannot tell then whether another instance runs.
  [[nodiscard]] static std::unique_ptr<InstanceGuard> create(std::string_view name);
  // The same in a folder of the caller's choice (tests).
  [[nodiscard]] static std::unique_ptr<InstanceGuard> create_in(const std::string& dir,
                                                                std::string_view name);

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

// Where runtime files may go, tried in this order: the session's runtime
// folder, only when it is a private folder of this user; <temp>/ganlet-<uid>,
// made 0700; <home>/.cache/ganlet, made 0700, for when someone else has
// taken that name in the shared folder. Empty places are skipped.
struct RuntimePlaces {
  std::string runtime;
  std::string temp;
  std::string home;
};
// XDG_RUNTIME_DIR, /tmp and the home folder from the password database.
RuntimePlaces default_runtime_places();

// The first usable folder of `places`; empty when none can be used.
std::string user_runtime_dir(const RuntimePlaces& places);
// The same for default_runtime_places().
std::string user_runtime_dir();

}  // namespace platform
