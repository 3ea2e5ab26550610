/*
 * Finds, starts, awaits and stops child processes. start_child() prepares arguments and
 * environment, forks, and sets up signals, namespace and descriptors in the child before execve.
 * wait_child() does the reaping for both stop_child() and run_child(); once it has reaped a child,
 * that pid must not be used again. run_child() combines the steps and collects the output through
 * a pipe.
 */
#include "support/lab/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace testsupport::lab {

std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // The system directories come last, so that daemons in sbin are found even when PATH is unset or
  // lacks them. Empty entries are skipped below.
  path += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    if (!dir.empty()) {
      std::string full = dir + "/" + name;
      if (access(full.c_str(), X_OK) == 0) return full;
    }
    start = end + 1;
  }
  return "";
}

pid_t start_child(const ChildOptions& o) {
  if (o.argv.empty()) return -1;
  std::string program = find_program(o.argv[0]);
  if (program.empty()) return -1;

  // All strings and arrays are built before fork(): in the child of a threaded process, allocating
  // memory could block on a lock another thread held. args and envp point into o.argv and envs,
  // which must stay unchanged until execve.
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : o.env) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) envs.push_back(entry);
  }
  envs.insert(envs.end(), o.env.begin(), o.env.end());
  std::vector<char*> args, envp;
  for (const std::string& a : o.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (std::string& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return -1;
  pid_t parent = getpid();

  pid_t pid = fork();
  if (pid == 0) {
    // A fresh signal state: nothing blocked or ignored that the caller
    // blocked or ignored for itself.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    if (o.death_signal != 0) {
      prctl(PR_SET_PDEATHSIG, o.death_signal);
      // The parent may have died before prctl() took effect, and then no death signal would come;
      // a changed parent pid reveals that.
      if (getppid() != parent) _exit(127);
    }
    if (o.new_session) setsid();
    if (o.netns_fd >= 0 && setns(o.netns_fd, CLONE_NEWNET) != 0) _exit(126);
    // Every source is first moved above the targets, so that no target
    // overwrites a source still to be placed.
    int in = fcntl(o.stdin_fd >= 0 ? o.stdin_fd : null_fd, F_DUPFD_CLOEXEC, 100);
    int out = fcntl(o.stdout_fd >= 0 ? o.stdout_fd : null_fd, F_DUPFD_CLOEXEC, 100);
    int err = o.stderr_fd >= 0 ? fcntl(o.stderr_fd, F_DUPFD_CLOEXEC, 100) : out;
    int moved[16];
    std::size_t n = o.fds.size() < 16 ? o.fds.size() : 16;
    for (std::size_t i = 0; i < n; ++i) moved[i] = fcntl(o.fds[i].first, F_DUPFD_CLOEXEC, 100);
    if (in < 0 || out < 0 || err < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (std::size_t i = 0; i < n; ++i) {
      if (moved[i] < 0 || dup2(moved[i], o.fds[i].second) < 0) _exit(125);
    }
    execve(program.c_str(), args.data(), envp.data());
    _exit(127);
  }
  close(null_fd);
  return pid;
}

// Returns true once there is nothing left to wait for, false on timeout. A negative timeout
// blocks; 0 checks just once.
bool wait_child(pid_t pid, int timeout_ms, int* status) {
  if (pid <= 0) return true;
  int s = 0;
  if (timeout_ms < 0) {
    while (waitpid(pid, &s, 0) < 0) {
      if (errno != EINTR) return true;
    }
    if (status != nullptr) *status = s;
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    pid_t r = waitpid(pid, &s, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) {
      if (status != nullptr) *status = s;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    // Polling backs off from 0.2 ms by doubling and settles at 6.4 ms, the first step not below 5
    // ms.
    if (pause < std::chrono::milliseconds(5)) pause *= 2;
  }
}

void stop_child(pid_t pid, int grace_ms) {
  // Reaps a child that has already ended, so that no signal is sent to it.
  if (pid <= 0 || wait_child(pid, 0)) return;
  kill(pid, SIGTERM);
  if (wait_child(pid, grace_ms)) return;
  kill(pid, SIGKILL);
  wait_child(pid, -1);
}

int run_child(ChildOptions options, std::string* out) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  options.stdout_fd = fds[1];
  options.stderr_fd = -1;
  pid_t pid = start_child(options);
  // The parent's write end must go, or read() would never report the end of the output. If the
  // start failed, the read ends at once and the result is -1.
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  if (out != nullptr) *out = text;
  if (pid < 0) return -1;
  int status = 0;
  // Waiting comes after reading, since a child with more output than the pipe holds would
  // otherwise block forever. Death by a signal gives -1.
  wait_child(pid, -1, &status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport::lab
