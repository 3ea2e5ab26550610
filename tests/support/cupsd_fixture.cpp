/*
 * Runs a private cupsd inside a temporary directory. The constructor lays out the tree the server
 * needs, start() writes both configuration files there, spawns the server and polls its socket,
 * and the destructor stops it and deletes the tree. Queue operations go through the CUPS
 * command-line tools pointed at that socket, so they need a successful start() first. pid_ is
 * above zero only while there is a child still to be stopped.
 */
#include "support/cupsd_fixture.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/command.h"
#include "support/temp_dir.h"

namespace testsupport {

namespace {

bool accepts_connections(const std::string& path) {
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Copying one byte less than the zeroed array holds keeps the path NUL-terminated.
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

}  // namespace

Cupsd::Cupsd() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/ganlet-cupsd-XXXXXX";
  // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  socket_ = dir_ + "/cups.sock";
  namespace fs = std::filesystem;
  for (const char* sub :
       {"conf/ppd", "spool/tmp", "cache", "state/certs", "log", "bin/backend", "bin/filter"}) {
    fs::create_directories(dir_ + "/" + sub);
  }
  // The server's own helpers, and backends that only end.
  for (const char* sub : {"daemon", "notifier"}) {
    std::error_code ec;
    // The error code keeps a failed link from throwing out of the constructor.
    fs::create_directory_symlink(std::string("/usr/lib/cups/") + sub, dir_ + "/bin/" + sub, ec);
  }
  for (const char* backend : {"usb", "parallel", "socket"}) {
    std::string path = dir_ + "/bin/backend/" + backend;
    write_file(path, "#!/bin/sh\nexit 0\n");
    // The stubs are run as programs, so they need the execute bit.
    chmod(path.c_str(), 0755);
  }
}

Cupsd::~Cupsd() {
  // The server must end first, or it could still write into the tree being removed.
  stop();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void Cupsd::write_config() const {
  std::string d = dir_;
  write_file(d + "/conf/cupsd.conf", "Listen " + socket_ +
                                         "\n"
                                         "LogLevel warn\n"
                                         "Browsing No\n"
                                         "WebInterface No\n"
                                         "DefaultAuthType None\n"
                                         "<Policy default>\n"
                                         "  <Limit All>\n"
                                         "    Order deny,allow\n"
                                         "  </Limit>\n"
                                         "</Policy>\n" +
                                         extra_config_);
  write_file(d + "/conf/cups-files.conf",
             "ServerRoot " + d + "/conf\nServerBin " + d + "/bin\nDataDir /usr/share/cups\n" +
                 "RequestRoot " + d + "/spool\nTempDir " + d + "/spool/tmp\nCacheDir " + d +
                 "/cache\nStateDir " + d + "/state\nErrorLog " + d + "/log/error_log\n" +
                 "AccessLog " + d + "/log/access_log\nPageLog " + d + "/log/page_log\n" +
                 "FileDevice Yes\n");
}

bool Cupsd::start(std::string* error) {
  stop();
  std::string cupsd = find_program("cupsd");
  if (cupsd.empty()) {
    *error = "cupsd is not installed (cups-daemon)";
    return false;
  }
  write_config();
  // A Unix socket's file outlives the process that bound it, so one may remain from an earlier
  // run.
  std::filesystem::remove(socket_);
  // -f: the foreground, so that the pid is the server's own.
  pid_ =
      spawn({cupsd, "-f", "-c", dir_ + "/conf/cupsd.conf", "-s", dir_ + "/conf/cups-files.conf"});
  if (pid_ < 0) {
    *error = "cannot start cupsd";
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (accepts_connections(socket_)) return true;
    if (!child_running(pid_)) {
      // child_running has already reaped the child; keeping the pid would let a later stop()
      // signal a number the system may have reused.
      pid_ = -1;
      *error = "cupsd ended at start:\n" + log();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Stopping comes before reading the log, so the message includes what the server wrote while
  // shutting down.
  stop();
  *error = "cupsd did not start in time:\n" + log();
  return false;
}

void Cupsd::stop() {
  // Without a child this does nothing, so start() and the destructor can call it at any time.
  if (pid_ > 0) stop_child(pid_);
  pid_ = -1;
}

std::string Cupsd::log() const { return read_file(dir_ + "/log/error_log"); }

int Cupsd::run_tool(const std::vector<std::string>& args, std::string* out) const {
  // The C locale keeps the tools' output in the English words that stopped_queues() looks for.
  return run_command(args, out, {"CUPS_SERVER=" + socket_, "LC_ALL=C", "LANG=C"});
}

bool Cupsd::add_queue(const std::string& name, const std::string& uri, bool stopped,
                      std::string* error) {
  std::string out;
  // Without -m the queue is raw: it needs no driver.
  if (run_tool({"lpadmin", "-p", name, "-v", uri, "-E"}, &out) != 0) {
    *error = "lpadmin " + name + " " + uri + ": " + out;
    return false;
  }
  // A failure here leaves the queue in place, since lpadmin has already made it.
  if (stopped && !set_stopped(name, true)) {
    *error = "cupsdisable " + name + " failed";
    return false;
  }
  return true;
}

bool Cupsd::set_stopped(const std::string& name, bool stopped) {
  return run_tool({stopped ? "cupsdisable" : "cupsenable", name}) == 0;
}

std::map<std::string, bool> Cupsd::stopped_queues() const {
  std::string out;
  std::map<std::string, bool> queues;
  // A failed lpstat gives an empty map, the same as a server without queues.
  if (run_tool({"lpstat", "-p"}, &out) != 0) return queues;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("printer ")) continue;
    // Skips the 8 characters of "printer ": "printer office disabled since ..." gives office and
    // disabled, so true; "printer office is idle." gives "is", so false.
    std::istringstream words(line.substr(8));
    std::string name, state;
    words >> name >> state;
    queues[name] = state == "disabled";
  }
  return queues;
}

}  // namespace testsupport
