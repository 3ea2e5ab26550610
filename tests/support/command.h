// Child processes of the tests: commands run to completion, and long-running
// peers (agents, namespace holders) stopped by their pid.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// Starts argv[0] (looked up in PATH, /usr/sbin and /sbin) with the current
// environment plus `env` ("NAME=value" entries replace same-named ones).
// Its standard output and error go to out_fd (-1: /dev/null). The child gets
// SIGTERM when this process ends, so a crashed test leaves nothing behind.
// Returns the pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            int out_fd = -1);

// Runs a command to its end; its output (standard output and error) goes to
// *output when given. Returns the exit status, or -1 when it could not run
// or was killed.
int run_command(const std::vector<std::string>& argv, std::string* output = nullptr,
                const std::vector<std::string>& env = {});

// True while the child has not ended (reaps it when it has).
bool child_running(pid_t pid);

// SIGTERM, then SIGKILL after `grace_ms`; reaps the child.
void stop_child(pid_t pid, int grace_ms = 3000);

// The full path of a program (PATH, /usr/sbin, /sbin), or "".
std::string find_program(const std::string& name);

}  // namespace testsupport
