// Peers and process helpers of the engine tests: a FIFO reader that stores
// what arrives (and can hold back), and a runner for the built program.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace enginetest {

// Bytes that differ from position to position, so that a lost or doubled
// block shows.
inline std::string pattern(std::size_t size, unsigned seed = 1) {
  std::string s(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

// Byte-for-byte comparison that reports sizes and the first difference
// rather than the bytes.
inline ::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return ::testing::AssertionFailure()
         << "got " << got.size() << " bytes, want " << want.size() << ", first difference at " << i;
}

// Reads a FIFO until its writer closes it. The read end is open from the
// constructor on, so a writer's non-blocking open finds a reader.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path, bool held = false) : held_(held) {
    if (!std::filesystem::exists(path)) mkfifo(path.c_str(), 0600);
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_ = std::thread([this] { run(); });
  }
  ~FifoReader() {
    stop_ = true;
    release();
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  // Lets a held reader read.
  void release() {
    std::lock_guard<std::mutex> hold(lock_);
    held_ = false;
    cv_.notify_all();
  }
  // What arrived once the writer closed (or the time ran out).
  std::string wait(int timeout_ms = 30000) {
    std::unique_lock<std::mutex> hold(lock_);
    cv_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [this] { return ended_; });
    return data_;
  }
  std::size_t received() {
    std::lock_guard<std::mutex> hold(lock_);
    return data_.size();
  }
  // The reader goes away: the writer's next write fails.
  void vanish() {
    stop_ = true;
    release();
    if (thread_.joinable()) thread_.join();
    close(fd_);
    fd_ = -1;
  }

 private:
  void run() {
    std::vector<char> buf(1 << 16);
    while (!stop_) {
      {
        std::unique_lock<std::mutex> hold(lock_);
        cv_.wait(hold, [this] { return !held_ || stop_; });
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(fd_, buf.data(), buf.size());
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      std::lock_guard<std::mutex> hold(lock_);
      if (n <= 0) {
        ended_ = true;
        cv_.notify_all();
        return;
      }
      data_.append(buf.data(), static_cast<std::size_t>(n));
    }
  }

  int fd_ = -1;
  bool held_;
  std::atomic<bool> stop_{false};
  bool ended_ = false;
  std::string data_;
  std::mutex lock_;
  std::condition_variable cv_;
  std::thread thread_;
};

// A copy of the built program with its engine and USB libraries (never the
// wizard's) in a folder of its own, with settings of the test's choice and a
// private runtime folder, so that runs in parallel neither share settings nor
// see each other's instance. `device_library`, when given, stands beside it
// as the device library.
class ProgramCopy {
 public:
  explicit ProgramCopy(bool with_usb = true, const char* device_library = nullptr) {
    namespace fs = std::filesystem;
    fs::copy_file(GANLET_BINARY, dir_.file("ganlet"));
    fs::copy_file(ENGINE_LIBRARY, dir_.file("libganlet_engine.so"));
    if (with_usb) fs::copy_file(USB_LIBRARY, dir_.file("libnorvotekausb.so"));
    if (device_library != nullptr) fs::copy_file(device_library, dir_.file("libnorvotekas3.so"));
    runtime_ = dir_.file("run");
    mkdir(runtime_.c_str(), 0700);
    // Nothing a run leaves for the next start reaches the user's own folders.
    state_ = dir_.file("state");
    mkdir(state_.c_str(), 0700);
  }
  const testsupport::TempDir& dir() const { return dir_; }
  void settings(const std::string& text) {
    testsupport::write_file(dir_.file("ganlet.conf"), text);
  }
  void usb_settings(const std::string& text) {
    testsupport::write_file(dir_.file("norvotekausb.conf"), text);
  }

  // `extra_env` entries ("NAME=value") replace the same-named ones of ours;
  // standard error goes to `err_fd` when it is given.
  pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {},
              int err_fd = -1) const {
    std::vector<std::string> env_text;
    auto replaced = [&extra_env](const char* entry) {
      if (std::strncmp(entry, "XDG_RUNTIME_DIR=", 16) == 0) return true;
      if (std::strncmp(entry, "XDG_STATE_HOME=", 15) == 0) return true;
      for (const std::string& e : extra_env) {
        if (std::strncmp(entry, e.c_str(), e.find('=') + 1) == 0) return true;
      }
      return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
      if (!replaced(*e)) env_text.emplace_back(*e);
    }
    env_text.push_back("XDG_RUNTIME_DIR=" + runtime_);
    bool ownState = true;
    for (const std::string& e : extra_env) ownState = ownState && !e.starts_with("XDG_STATE_HOME=");
    if (ownState) env_text.push_back("XDG_STATE_HOME=" + state_);
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::string program = dir_.file("ganlet");
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }
  // Runs to the end; what it wrote to standard error goes to *err.
  int run_capturing(const std::vector<std::string>& args, std::string* err) const {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = start(args, {}, fds[1]);
    close(fds[1]);
    err->clear();
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      err->append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    return pid < 0 ? -1 : wait(pid);
  }
  // The exit code, or -1 when it did not end normally (a signal, for example).
  static int wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const {
    return wait(start(args, env));
  }
  // The exit code, or -2 when it had not ended within `ms` (it is killed then).
  static int wait_within(pid_t pid, int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid, SIGKILL);
        wait(pid);
        return -2;
      }
      usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  testsupport::TempDir dir_;
  std::string runtime_;
  std::string state_;
};

}  // namespace enginetest

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace enginetest {

// A printer's port 9100 on loopback, in one of several moods. Runs only
// inside the test's own network namespace.
class Listener {
 public:
  enum class Mood {
    store,      // reads everything and keeps it
    reset,      // resets the connection after `param` bytes
    stall,      // a tiny receive window and no reading until released
    talkative,  // keeps sending `param` bytes back while it reads
  };

  Listener(const std::string& address, Mood mood, std::size_t param = 0)
      : mood_(mood), param_(param) {
    bool v6 = address.find(':') != std::string::npos;
    fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (mood == Mood::stall) {
      int small = 1;  // the kernel makes this its minimum
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    sockaddr_storage ss{};
    socklen_t len;
    if (v6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
      a->sin6_family = AF_INET6;
      a->sin6_port = htons(9100);
      inet_pton(AF_INET6, address.c_str(), &a->sin6_addr);
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&ss);
      a->sin_family = AF_INET;
      a->sin_port = htons(9100);
      inet_pton(AF_INET, address.c_str(), &a->sin_addr);
      len = sizeof *a;
    }
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&ss), len) == 0 && listen(fd_, 4) == 0;
    thread_ = std::thread([this] { run(); });
  }
  ~Listener() {
    stop_ = true;
    release();
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  bool ok() const { return ok_; }
  void release() {
    std::lock_guard<std::mutex> hold(lock_);
    held_ = false;
    cv_.notify_all();
  }
  std::string wait(int timeout_ms = 30000) {
    std::unique_lock<std::mutex> hold(lock_);
    cv_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [this] { return ended_; });
    return data_;
  }

 private:
  void run() {
    pollfd p{fd_, POLLIN, 0};
    while (!stop_ && poll(&p, 1, 50) == 0) {
    }
    int c = stop_ ? -1 : accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) serve(c);
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
    cv_.notify_all();
  }
  void serve(int c) {
    if (mood_ == Mood::stall) {
      std::unique_lock<std::mutex> hold(lock_);
      cv_.wait(hold, [this] { return !held_ || stop_; });
    }
    std::vector<char> buf(1 << 16);
    std::string chatter(1 << 16, 'r');
    std::size_t told = 0;
    for (;;) {
      if (mood_ == Mood::talkative && told < param_) {
        ssize_t n = send(c, chatter.data(), std::min(chatter.size(), param_ - told),
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) told += static_cast<std::size_t>(n);
      }
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 10) == 0) {
        if (stop_) break;
        continue;
      }
      ssize_t n = recv(c, buf.data(), buf.size(), 0);
      if (n <= 0) break;
      std::lock_guard<std::mutex> hold(lock_);
      data_.append(buf.data(), static_cast<std::size_t>(n));
      if (mood_ == Mood::reset && data_.size() >= param_) {
        linger l{1, 0};
        setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        break;
      }
    }
    close(c);
  }

  Mood mood_;
  std::size_t param_;
  int fd_ = -1;
  bool ok_ = false;
  bool held_ = true;
  std::atomic<bool> stop_{false};
  bool ended_ = false;
  std::string data_;
  std::mutex lock_;
  std::condition_variable cv_;
  std::thread thread_;
};

}  // namespace enginetest
