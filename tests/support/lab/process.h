// Child processes of the lab and of the tests: started by fork and exec,
// optionally inside a network namespace, always stopped by their pid.
#pragma once
#include <sys/types.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

namespace testsupport::lab {

struct ChildOptions {
  std::vector<std::string> argv{};  // argv[0] looked up by find_program
  // "NAME=value" entries added to the current environment (replacing
  // same-named ones).
  std::vector<std::string> env{};
  int netns_fd = -1;   // >= 0: the child runs in this network namespace
  int stdin_fd = -1;   // -1: /dev/null
  int stdout_fd = -1;  // -1: /dev/null
  int stderr_fd = -1;  // -1: where standard output goes
  // Further descriptors handed over: {fd of the caller, fd in the child}.
  std::vector<std::pair<int, int>> fds{};
  // Sent to the child when the thread that started it ends (0: none). A
  // pending signal of the parent's end is checked right after the fork.
  int death_signal = SIGTERM;
  bool new_session = false;  // setsid(): keeps terminal signals away from it
};

// Starts the child; -1 when the program is not found or fork fails. Only
// async-signal-safe calls run between fork and exec (all is prepared before),
// so it may be called from a process with threads.
pid_t start_child(const ChildOptions& options);

// The full path of a program (PATH, then /usr/sbin, /sbin, /usr/bin, /bin),
// or "" ; a name with a slash is taken as it stands when executable.
std::string find_program(const std::string& name);

// Waits for the child's end up to `timeout_ms` (< 0: for ever); true and its
// status in *status when it ended (it is then reaped).
bool wait_child(pid_t pid, int timeout_ms, int* status = nullptr);

// SIGTERM, then SIGKILL after `grace_ms`; reaps the child.
void stop_child(pid_t pid, int grace_ms = 3000);

// Runs the child to its end with its output (standard output and error)
// into *out. Returns the exit status, -1 when it could not run or was killed.
int run_child(ChildOptions options, std::string* out = nullptr);

}  // namespace testsupport::lab
