// ganlet-lab: starts a lab of simulated printers on a network of its own,
// prints their addresses, then runs a command inside that network (and
// ends with it) or waits for Ctrl+C. See usage().
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/lab/lab.h"
#include "support/lab/process.h"
#include "support/lab/servers.h"

namespace {

using namespace testsupport::lab;

void usage() {
  std::cerr << "usage: ganlet-lab [-v] DESCRIPTION-FILE [-- COMMAND [ARGUMENT...]]\n"
               "       ganlet-lab [-v] -n PRINTERS [-- COMMAND [ARGUMENT...]]\n"
               "Starts the printers that DESCRIPTION-FILE describes (or PRINTERS default\n"
               "printers) on a network of their own and prints their addresses. With a\n"
               "COMMAND, runs it inside that network and ends with its exit status;\n"
               "without, waits for Ctrl+C. -v tells what the printers receive and do.\n";
}

// The text goes out in a single write because the kernel accepts an id map only once and whole; a
// short write counts as failure.
bool write_map(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// A user who is not root becomes root of a user namespace of its own, which
// is all that making network namespaces needs.
bool become_namespace_root() {
  if (geteuid() == 0) return true;
  // Both ids are read before unshare(): inside the new namespace they show as the overflow id
  // until the maps are written.
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER) != 0) {
    std::perror("ganlet-lab: unshare(CLONE_NEWUSER)");
    return false;
  }
  // The order matters: without privilege the kernel refuses gid_map until setgroups is denied. For
  // user 1000 the map "0 1000 1" makes that one id root inside.
  return write_map("/proc/self/setgroups", "deny") &&
         write_map("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         write_map("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Waits for one of `signals` (true) or the supervisor's end (false).
bool wait_for_end(const sigset_t& signals, pid_t supervisor) {
  // A signalfd receives only signals that are blocked, which run_lab() has seen to.
  int sig_fd = signalfd(-1, &signals, SFD_CLOEXEC);
  // A pidfd turns readable when its process ends. If the call fails it is -1, and poll() ignores
  // negative descriptors.
  int pid_fd = static_cast<int>(syscall(SYS_pidfd_open, supervisor, 0));
  pollfd fds[2] = {{sig_fd, POLLIN, 0}, {pid_fd, POLLIN, 0}};
  while (poll(fds, 2, -1) < 0 && errno == EINTR) {
  }
  // Without a pidfd only a signal can have ended the wait. When both are ready, the signal wins.
  bool signalled = fds[0].revents != 0 || pid_fd < 0;
  close(sig_fd);
  if (pid_fd >= 0) close(pid_fd);
  return signalled;
}

int run_lab(const LabSpec& spec, bool verbose, const std::vector<std::string>& command) {
  // Taken before become_namespace_root(), after which everyone appears as root; it decides whether
  // the nsenter hint below needs -U.
  bool root = geteuid() == 0;
  if (!become_namespace_root()) return 1;
  // Ctrl+C and kill end the wait below; a command inside gets them itself.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // Blocked before the lab starts, so a Ctrl+C during the start stays pending and wait_for_end()
  // returns at once, leaving the lab to be stopped in order.
  sigprocmask(SIG_BLOCK, &signals, nullptr);

  Lab lab;
  lab.set_verbose(verbose);
  std::string error;
  if (!lab.start(spec, &error)) {
    std::cerr << "ganlet-lab: " << error << "\n";
    return 1;
  }
  for (std::size_t i = 0; i < lab.size(); ++i) {
    const PrinterAddresses& a = lab.address(i);
    auto state = lab.state(i);
    // Printers are numbered from 1 here but from 0 in Lab; a state that cannot be fetched prints
    // as an empty description.
    std::cout << "printer " << i + 1 << "  " << a.ipv4 << "  " << a.ipv6 << "  " << a.link_local
              << "  " << (state ? state->description : "") << "\n";
  }
  std::cout << "lab ready (supervisor " << lab.supervisor_pid() << "); to enter it: nsenter -t "
            << lab.supervisor_pid() << " -n" << (root ? "" : " -U --preserve-credentials")
            << std::endl;

  int status = 0;
  if (!command.empty()) {
    ChildOptions o;
    o.argv = command;
    o.netns_fd = lab.netns_fd();
    o.stdin_fd = 0;
    o.stdout_fd = 1;
    o.stderr_fd = 2;
    o.death_signal = SIGTERM;
    // Unblocked before the start because a child inherits the signal mask, even through exec.
    sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    signal(SIGINT, SIG_IGN);  // the command decides what Ctrl+C does
    pid_t pid = start_child(o);
    if (pid < 0) {
      std::cerr << "ganlet-lab: cannot run " << command[0] << "\n";
      // 127 is the shell's status for a command that could not be run.
      status = 127;
    } else {
      int s = 0;
      wait_child(pid, -1, &s);
      // A command killed by a signal gives 128 plus its number, as in a shell: SIGKILL (9) gives
      // 137.
      status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    }
  } else if (!wait_for_end(signals, lab.supervisor_pid())) {
    std::cerr << "ganlet-lab: the lab ended by itself\n";
    status = 1;
  }
  // Called explicitly so that the message below is true when printed; the destructor then finds
  // nothing left to do.
  lab.stop();
  std::cout << "lab stopped" << std::endl;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The program also plays the lab's inner roles: Lab::start() runs it again with "--supervise 3".
  // These forms are matched by exact argument count before the user's options are read.
  if (args.size() == 2 && args[0] == "--supervise") {
    return supervisor_main(std::atoi(args[1].c_str()));
  }
  if (args.size() == 3 && args[0] == "--mib-server") return mib_server_main(args[1], args[2]);

  bool verbose = false;
  std::string file;
  long printers = 0;
  std::vector<std::string> command;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (args[k] == "--") {
      // Everything after "--" belongs to the command, so a -v there is not taken as an option of
      // ganlet-lab.
      command.assign(args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end());
      break;
    }
    if (args[k] == "-v") {
      verbose = true;
    } else if (args[k] == "-n" && k + 1 < args.size()) {
      printers = std::strtol(args[++k].c_str(), nullptr, 10);
      // Text that is no number reads as 0 and is refused here, which leaves 0 free to mean that -n
      // was not given. With 200 printers the last host number is 11 + 199 = 210, still within the
      // /24 network.
      if (printers < 1 || printers > 200) {
        std::cerr << "ganlet-lab: -n takes 1 to 200 printers\n";
        return 2;
      }
    } else if (file.empty() && !args[k].empty() && args[k][0] != '-') {
      file = args[k];
    } else {
      usage();
      return 2;
    }
  }
  // True when both a file and -n were given, or neither: exactly one of them must name the
  // printers.
  if (file.empty() == (printers == 0)) {
    usage();
    return 2;
  }
  LabSpec spec;
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "ganlet-lab: cannot read " << file << "\n";
      return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!parse_description(text.str(), &spec, &error)) {
      std::cerr << "ganlet-lab: " << file << ": " << error << "\n";
      return 2;
    }
  } else {
    // Each added element is a default PrinterSpec, a complete printer without any description
    // file.
    spec.printers.resize(static_cast<std::size_t>(printers));
  }
  return run_lab(spec, verbose, command);
}
