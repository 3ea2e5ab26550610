/*
 * Child-process helpers that fill lab::ChildOptions and leave the launching, waiting and stopping
 * to the lab functions, except for the poll, which calls waitpid itself.
 */
#include "support/command.h"

#include <sys/wait.h>

#include "support/lab/process.h"

namespace testsupport {

std::string find_program(const std::string& name) { return lab::find_program(name); }

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd) {
  lab::ChildOptions o;
  o.argv = argv;
  o.env = env;
  o.stdout_fd = out_fd;
  return lab::start_child(o);
}

int run_command(const std::vector<std::string>& argv, std::string* output,
                const std::vector<std::string>& env) {
  lab::ChildOptions o;
  o.argv = argv;
  o.env = env;
  return lab::run_child(o, output);
}

bool child_running(pid_t pid) {
  if (pid <= 0) return false;
  int status = 0;
  // Zero means still running; an ended child is reaped here, its status dropped, and later calls
  // get -1, also false.
  return waitpid(pid, &status, WNOHANG) == 0;
}

void stop_child(pid_t pid, int grace_ms) { lab::stop_child(pid, grace_ms); }

}  // namespace testsupport
