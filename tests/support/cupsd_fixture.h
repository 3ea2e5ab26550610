// A private CUPS print server for tests: Debian's cupsd with its own
// configuration, spool, state, logs and a local socket in a temporary
// folder, nothing on the network, no authentication asked. Its backends
// (usb, parallel, socket) are stubs that print nothing, so queues on any of
// those URIs can be made; file: URIs are allowed too. Started in the
// foreground and stopped by its pid; it ends with the test process.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

class Cupsd {
 public:
  Cupsd();
  ~Cupsd();
  Cupsd(const Cupsd&) = delete;
  Cupsd& operator=(const Cupsd&) = delete;

  // Starts cupsd and waits until its socket takes connections; false with
  // the reason in *error.
  bool start(std::string* error);
  // Stops the server; its queues and their states stay for the next start.
  void stop();
  // Lines added to cupsd.conf from the next start on (policies, say).
  void set_extra_config(std::string lines) { extra_config_ = std::move(lines); }

  // The socket; CUPS clients reach the server with CUPS_SERVER set to it.
  const std::string& socket_path() const { return socket_; }
  const std::string& dir() const { return dir_; }
  std::string log() const;

  // Adds a raw queue that prints to `uri`, accepting jobs, started or
  // stopped. False with lpadmin's words in *error.
  bool add_queue(const std::string& name, const std::string& uri, bool stopped, std::string* error);
  // Stops or starts a queue with the CUPS tools.
  bool set_stopped(const std::string& name, bool stopped);

  // Each queue's name and whether it is stopped, as lpstat reports them.
  std::map<std::string, bool> stopped_queues() const;

  // Runs a CUPS tool (lpadmin, lpstat, ...) against this server; output
  // (standard output and error) to *out; the exit status.
  int run_tool(const std::vector<std::string>& args, std::string* out = nullptr) const;

 private:
  void write_config() const;

  std::string dir_;
  std::string socket_;
  std::string extra_config_;
  pid_t pid_ = -1;
};

}  // namespace testsupport
