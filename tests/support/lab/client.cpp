// Lab and InLab: the test's side of a lab. Every request goes to the
// supervisor; the lab's files are read through the supervisor's root
// (/proc/<pid>/root), since they live in its mount namespace alone.
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/lab/lab.h"
#include "support/lab/objects.h"
#include "support/lab/process.h"
#include "support/lab/protocol.h"

#ifndef GANLET_LAB_PROGRAM
#error "GANLET_LAB_PROGRAM must name the ganlet-lab program"
#endif

namespace testsupport::lab {

namespace {

// Margin added to a wait's own time-out, so the supervisor can still answer that the wait ran out:
// a wait of 5000 ms lets the client listen for 35000 ms.
constexpr int kRequestTimeoutMs = 30000;

// A file that cannot be opened reads as an empty string, which is how sets() and log() come out
// empty without an error once the lab is gone.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A newline at the very end adds no empty entry: "a\n\nb\n" gives "a", "", "b", and an empty text
// gives no lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

std::string lab_program() { return GANLET_LAB_PROGRAM; }

Lab::~Lab() { stop(); }

bool Lab::start(const LabSpec& spec, std::string* error) {
  if (running()) {
    *error = "the lab runs already";
    return false;
  }
  int sv[2];
  // Close-on-exec keeps both ends out of other programs this process starts; an inherited copy of
  // sv[0] would hold the control socket open after this process ended.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    *error = "socketpair failed";
    return false;
  }
  ChildOptions o;
  // The "3" must match the descriptor number given in o.fds below: main() passes it to
  // supervisor_main().
  o.argv = {lab_program(), "--supervise", "3"};
  o.fds = {{sv[1], 3}};
  // It ends when its control socket closes, not with the starting thread.
  o.death_signal = 0;
  o.new_session = true;
  o.stdout_fd = verbose_ ? 2 : -1;
  supervisor_ = start_child(o);
  // While this copy of the supervisor's end stayed open, reading control_ would not see
  // end-of-file when the supervisor dies.
  close(sv[1]);
  control_ = sv[0];
  if (supervisor_ < 0) {
    *error = "cannot start " + lab_program();
    stop();
    return false;
  }
  std::string reply;
  // The command stands alone on the first line and the description starts on the second.
  if (!request(
          std::string("start") + (verbose_ ? " verbose" : "") + "\n" + format_description(spec),
          &reply, error)) {
    stop();
    return false;
  }
  // Each payload line holds one printer's three addresses separated by blanks, in printer order,
  // as address(i) relies on the position.
  for (const std::string& line : lines(payload(reply))) {
    std::istringstream words(line);
    PrinterAddresses a;
    words >> a.ipv4 >> a.ipv6 >> a.link_local;
    addresses_.push_back(a);
  }
  // The link names the network namespace the supervisor is in at the moment of opening, hence only
  // after its reply to "start". The descriptor then keeps referring to that namespace.
  netns_fd_ =
      open(("/proc/" + std::to_string(supervisor_) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
  if (netns_fd_ < 0 || addresses_.size() != spec.printers.size()) {
    *error = "cannot reach the lab's namespace";
    stop();
    return false;
  }
  tools_dir_ = "/proc/" + std::to_string(supervisor_) + "/root/tmp/lab/tools";
  return true;
}

// Goes from the polite way to the hard one: ask and give 10 s for an answer, whose content is
// ignored, close the socket, which also ends the supervisor, wait another 10 s, then stop_child().
// Every member returns to its unstarted value, so a second call does nothing and start() can be
// used again.
void Lab::stop() {
  if (control_ >= 0) {
    MessageReader reader;
    std::string bye;
    if (supervisor_ > 0 && send_message(control_, "stop")) {
      receive_message(control_, &reader, &bye, 10000);
    }
    close(control_);
    control_ = -1;
  }
  if (supervisor_ > 0 && !wait_child(supervisor_, 10000)) stop_child(supervisor_, 0);
  supervisor_ = -1;
  if (netns_fd_ >= 0) close(netns_fd_);
  netns_fd_ = -1;
  addresses_.clear();
  tools_dir_.clear();
}

// Sends one message and waits for one reply. On success the whole reply stays in *reply and
// callers take its payload(); on "error" the payload is the reason.
bool Lab::request(const std::string& message, std::string* reply, std::string* error,
                  int timeout_ms) {
  MessageReader reader;
  if (control_ < 0 || !send_message(control_, message) ||
      !receive_message(control_, &reader, reply, timeout_ms)) {
    *error = "the lab does not answer";
    return false;
  }
  std::string head = first_line(*reply);
  if (head == "ok" || head == "ready") return true;
  *error = head == "error" ? payload(*reply) : "unexpected answer: " + head;
  return false;
}

bool Lab::update(std::size_t i, const PrinterSpec& spec, std::string* error) {
  std::string reply;
  return request("update " + std::to_string(i) + "\n" + format_description(LabSpec{{spec}}), &reply,
                 error);
}

// The object travels inside an otherwise default printer, so format_description() does the quoting
// and the supervisor can read it with the same grammar.
bool Lab::set(std::size_t i, const Object& object, std::string* error) {
  PrinterSpec carrier;
  carrier.objects = {object};
  std::string text = format_description(LabSpec{{carrier}});
  std::string reply;
  return request("set " + std::to_string(i) + "\n" + text, &reply, error);
}

bool Lab::remove(std::size_t i, const std::string& oid, std::string* error) {
  std::string reply;
  return request("remove " + std::to_string(i) + " " + oid, &reply, error);
}

// The inverse of update(): the reply is parsed as a description and must hold exactly one printer.
// The reason for a failure is dropped.
std::optional<PrinterSpec> Lab::spec(std::size_t i) {
  std::string reply, error;
  LabSpec one;
  if (!request("spec " + std::to_string(i), &reply, &error) ||
      !parse_description(payload(reply), &one, &error) || one.printers.size() != 1) {
    return std::nullopt;
  }
  return one.printers[0];
}

std::optional<PrinterState> Lab::state(std::size_t i) {
  std::string reply, error;
  if (!request("state " + std::to_string(i), &reply, &error)) return std::nullopt;
  std::vector<std::string> l = lines(payload(reply));
  if (l.empty()) return std::nullopt;
  PrinterState s;
  int restarting = 0;
  // "3 2 1 0 1" reads as three connections, two complete, one update taken, no restart over and
  // one under way.
  std::istringstream(l[0]) >> s.connections >> s.complete >> s.updates >> s.restarts_done >>
      restarting;
  s.restarting = restarting != 0;
  if (l.size() > 1) s.description = l[1];
  return s;
}

bool Lab::wait_for_restarts(std::size_t i, long count, int timeout_ms) {
  std::string reply, error;
  return request("wait " + std::to_string(i) + " restarts " + std::to_string(count) + " " +
                     std::to_string(timeout_ms),
                 &reply, &error, timeout_ms + kRequestTimeoutMs);
}

bool Lab::wait_for_connections(std::size_t i, long count, int timeout_ms) {
  std::string reply, error;
  return request("wait " + std::to_string(i) + " connections " + std::to_string(count) + " " +
                     std::to_string(timeout_ms),
                 &reply, &error, timeout_ms + kRequestTimeoutMs);
}

// After stop() the path starts with /proc/-1, which does not exist, so the readers below find
// nothing.
std::string Lab::file(std::size_t i, const std::string& name) const {
  return "/proc/" + std::to_string(supervisor_) + "/root/tmp/lab/p" +
         std::to_string(host_number(i)) + "/" + name;
}

std::vector<std::string> Lab::received(std::size_t i) const {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a missing folder gives an empty loop instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator(file(i, "jobs"), ec)) {
    names.push_back(e.path().string());
  }
  // Directory order is unspecified, so the order of connections rests on names that sort by
  // arrival; as plain text "10" would come before "9".
  std::sort(names.begin(), names.end());
  std::vector<std::string> out;
  for (const std::string& n : names) out.push_back(read_all(n));
  return out;
}

std::vector<SetRecord> Lab::sets(std::size_t i) const {
  std::vector<SetRecord> out;
  for (const std::string& line : lines(read_all(file(i, "sets")))) {
    // Only the first blank separates: an oid followed by "integer 1414" keeps "integer 1414" whole
    // as the value. Lines without a blank are skipped.
    std::size_t blank = line.find(' ');
    if (blank != std::string::npos) out.push_back({line.substr(0, blank), line.substr(blank + 1)});
  }
  return out;
}

std::string Lab::log(std::size_t i) const {
  // The events file lies beside the printers' folders, so its part of the text is the same for
  // every i.
  return read_all(file(i, "snmpd.log")) + read_all(file(i, "../events"));
}

int Lab::run(const std::vector<std::string>& argv, std::string* out,
             const std::vector<std::string>& env) const {
  ChildOptions o;
  o.argv = argv;
  o.env = env;
  o.netns_fd = netns_fd_;
  if (netns_fd_ < 0) return -1;
  return run_child(o, out);
}

// With MIBS empty the tools load no MIB modules, so objects have to be named by number.
int Lab::run_tool(const std::vector<std::string>& argv, std::string* out) const {
  return run(
      argv, out,
      {"MIBS=", "MIBDIRS=" + tools_dir_ + "/mibs", "SNMP_PERSISTENT_DIR=" + tools_dir_ + "/persist",
       "SNMPCONFPATH=" + tools_dir_ + "/persist", "HOME=" + tools_dir_});
}

pid_t Lab::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 int out_fd) const {
  if (netns_fd_ < 0) return -1;
  ChildOptions o;
  o.argv = argv;
  o.env = env;
  o.netns_fd = netns_fd_;
  o.stdout_fd = out_fd;
  return start_child(o);
}

InLab::InLab(const Lab& lab) {
  // setns() moves a single thread, so the way back is taken from thread-self; /proc/self would
  // name the main thread's namespace.
  back_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (back_ >= 0 && setns(lab.netns_fd(), CLONE_NEWNET) != 0) {
    close(back_);
    back_ = -1;
  }
}

// Must run on the thread that made the object, since it moves its caller. Sockets opened meanwhile
// stay in the lab's network.
InLab::~InLab() {
  if (back_ < 0) return;
  setns(back_, CLONE_NEWNET);
  close(back_);
}

}  // namespace testsupport::lab
