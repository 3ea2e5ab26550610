// The supervisor of one lab: it makes the namespaces and the bridge, runs
// every printer's snmpd and 9100 listener, plays the restarts, and answers
// its Lab over the control socket. One thread, one poll loop.
//
// Everything it makes dies with it: its files live on a tmpfs mounted on
// /tmp of its own mount namespace, its namespaces are held only by itself
// and its children, and its children get SIGKILL when it ends. On an orderly
// stop (or when its Lab goes away) it stops every child by pid first.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/lab/lab.h"
#include "support/lab/objects.h"
#include "support/lab/process.h"
#include "support/lab/protocol.h"
#include "support/lab/servers.h"

namespace testsupport::lab {

namespace {

using Clock = std::chrono::steady_clock;
const std::string kRoot = "/tmp/lab";
constexpr int kStartTimeoutMs = 20000;

// System time, unlike the steady Clock used for deadlines: the value goes into the objects file,
// where its origin has to mean the same to another process.
long long wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool write_text(const std::string& path, const std::string& text) {
  std::string tmp = path + ".new";
  {
    // The inner block ends the stream's life, so the file is closed before it takes its final
    // name.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  // A rename, so that readers see the old file or the new one, never half.
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// The value goes out in a single write, because a file under /proc/sys takes each write as a
// setting of its own; a short write counts as failure.
bool write_proc(const std::string& path, const std::string& value) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
  close(fd);
  return ok;
}

// Reads errno, so it has to be called right after the call that failed.
std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// One open connection to port 9100. It is a plain value without a destructor: copies share the
// descriptors, and end_connection is the place that closes them. The number is fixed at accept
// time, while its index in the vector shifts when others end.
struct Connection {
  int fd = -1;
  int file = -1;
  long number = 0;
  long bytes = 0;
  std::string head;  // the bytes before the first NUL (up to 1 MiB)
  bool head_done = false;
  // Set once the stall limit is reached: nothing more is read, and the loop then watches for the
  // peer closing.
  bool stalled = false;
};

// All state of one printer. The spec, the overrides and the phase say what should be; the process,
// the descriptors and the texts below say what is, and reconcile brings the second in line with
// the first. A descriptor or pid of -1 means there is none.
struct Printer {
  std::size_t i = 0;
  int host = 0;
  std::string dir;
  int netns = -1;
  PrinterSpec spec;  // what it runs with, versions of updates taken included
  // Laid over the objects computed from the spec at each write, so they outlast later updates and
  // new specs.
  std::map<Oid, std::optional<Served>> overrides;  // nullopt: removed

  // The phases go from running to restarting, then to zero if zero_header is set, and back to
  // running. phase_end has a meaning only outside running.
  enum class Phase { running, restarting, zero } phase = Phase::running;
  Clock::time_point phase_end;
  std::optional<UpdateHeader> zero_header;  // the update whose version reads 00.00.00
  bool restart_pending = false;             // count the restart once snmpd answers

  pid_t snmpd = -1;
  int snmpd_out = -1;
  bool snmpd_ready = false;
  std::string snmpd_line;  // output not yet ended by a newline
  // Compared with a freshly built configuration to decide whether a changed spec needs a new
  // snmpd.
  std::string config;      // of the running snmpd
  std::string objects_text;
  long long started_ms = 0;

  int hold = -1;  // holds UDP 161 while silent
  int listener = -1;
  bool listener_small = false;
  std::vector<Connection> connections;
  // These counters only grow. The number of closed connections is accepted less the size of
  // connections.
  long accepted = 0, complete = 0, updates = 0, restarts_done = 0;
};

// run() takes the start message, sets up the lab, waits until the printers answer, and then stays
// in loop() until told to stop. Commands, finished transfers and timers change a printer's spec,
// overrides or phase and then call reconcile, which does the actual starting and stopping.
class Supervisor {
 public:
  explicit Supervisor(int control) : control_(control) {}
  int run();

 private:
  bool setup(const LabSpec& spec, std::string* error);
  bool make_netns(int* fd, std::string* error);
  bool ip_batch(int netns, const std::string& name, const std::string& commands,
                std::string* error);
  template <class F>
  auto in_netns(const Printer& p, F f);

  PrinterSpec served_spec(const Printer& p) const;
  std::string snmpd_config(const Printer& p) const;
  void write_objects(Printer& p);
  void reconcile(Printer& p);
  bool start_snmpd(Printer& p);
  void stop_snmpd(Printer& p);
  void read_snmpd(Printer& p);
  void open_hold(Printer& p);
  void close_hold(Printer& p);
  void open_listener(Printer& p);
  void close_listener(Printer& p);
  void accept_connections(Printer& p);
  void read_connection(Printer& p, Connection& c);
  void end_connection(Printer& p, std::size_t index, bool complete, bool reset);
  void begin_restart(Printer& p, const UpdateHeader& h);
  void phase_over(Printer& p);
  void snmpd_answering(Printer& p);

  void handle(const std::string& message);
  void check_wait();
  void reap();
  void loop();
  void teardown();
  void event(const Printer& p, const std::string& text);
  bool reply(const std::string& text) { return send_message(control_, text); }
  Printer* printer(const std::string& index_text);

  int control_;
  MessageReader reader_;
  // The namespace the thread stays in once setup has made it, apart from short visits through
  // in_netns.
  int lab_netns_ = -1;
  bool verbose_ = false;
  bool stop_ = false;
  std::vector<Printer> printers_;
  // A request answered once something has happened: restarts or closed
  // connections reaching `count`, or snmpd answering after a change.
  struct Wait {
    enum class What { restarts, connections, ready } what;
    std::size_t i;
    long count;
    Clock::time_point deadline;
  };
  // While this is set no further command is handled, so replies leave in the order of the
  // requests.
  std::optional<Wait> wait_;
};

// Runs f with the thread inside the printer's network namespace and returns to the lab's. A socket
// belongs to the namespace it was created in, so a descriptor made by f goes on working there
// after the return.
template <class F>
auto Supervisor::in_netns(const Printer& p, F f) {
  setns(p.netns, CLONE_NEWNET);
  auto result = f();
  setns(lab_netns_, CLONE_NEWNET);
  return result;
}

// Events count printers from 1 for the reader, while the commands on the control socket count them
// from 0.
void Supervisor::event(const Printer& p, const std::string& text) {
  std::string line = "printer " + std::to_string(p.i + 1) + ": " + text + "\n";
  std::ofstream(kRoot + "/events", std::ios::app) << line;
  if (verbose_) (void)!write(2, line.data(), line.size());
}

// Leaves the thread inside the new namespace; the caller has to switch back. The open descriptor
// keeps the namespace alive when no process is in it. The /proc/sys/net writes act on the
// namespace of the writing thread, so they must come after unshare.
bool Supervisor::make_netns(int* fd, std::string* error) {
  if (unshare(CLONE_NEWNET) != 0) {
    *error = errno_text("unshare(CLONE_NEWNET)");
    return false;
  }
  // Addresses are usable at once: no duplicate address detection.
  write_proc("/proc/sys/net/ipv6/conf/all/accept_dad", "0");
  write_proc("/proc/sys/net/ipv6/conf/default/accept_dad", "0");
  *fd = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (*fd < 0) {
    *error = errno_text("opening a network namespace");
    return false;
  }
  return true;
}

// Runs one ip process over a file of commands in the given namespace and waits for it; what ip
// printed becomes part of the error.
bool Supervisor::ip_batch(int netns, const std::string& name, const std::string& commands,
                          std::string* error) {
  std::string path = kRoot + "/" + name + ".ip";
  if (!write_text(path, commands)) {
    *error = "cannot write " + path;
    return false;
  }
  ChildOptions o;
  o.argv = {"ip", "-batch", path};
  o.netns_fd = netns;
  o.death_signal = SIGKILL;
  std::string out;
  if (run_child(o, &out) == 0) return true;
  *error = "ip -batch " + name + " failed: " + out;
  return false;
}

// The order matters: the specs are completed and checked before anything is made, then come the
// private mounts, the namespaces, the bridge, the links, and last the bridge ports, which need
// both the bridge and the links. A failure returns at once; run() then calls teardown.
bool Supervisor::setup(const LabSpec& spec, std::string* error) {
  if (spec.printers.empty() || spec.printers.size() > kMaxPrinters) {
    *error = "a lab holds 1 to " + std::to_string(kMaxPrinters) + " printers";
    return false;
  }
  for (std::size_t i = 0; i < spec.printers.size(); ++i) {
    Printer p;
    p.i = i;
    p.host = host_number(i);
    // The automatic values are filled in first, so validate judges the spec that will really be
    // used.
    p.spec = with_automatic_values(spec.printers[i], i);
    if (!validate(p.spec, error)) {
      *error = "printer " + std::to_string(i + 1) + ": " + *error;
      return false;
    }
    p.dir = kRoot + "/p" + std::to_string(p.host);
    printers_.push_back(std::move(p));
  }

  // Terminal signals are for the Lab's process, not for us; orphans of our
  // children become ours, so that we reap and stop them.
  setsid();
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  if (unshare(CLONE_NEWNS) != 0) {
    *error = errno_text("unshare(CLONE_NEWNS)");
    return false;
  }
  // The mounts are made private first; otherwise the tmpfs over /tmp could spread to the mount
  // namespace we came from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
    *error = errno_text("mounting the lab's tmpfs");
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(kRoot + "/tools/mibs", ec);
  // net-snmp makes cert_indexes on first use and says so; made here, it is
  // quiet.
  std::filesystem::create_directories(kRoot + "/tools/persist/cert_indexes", ec);
  for (Printer& p : printers_) {
    std::filesystem::create_directories(p.dir + "/jobs", ec);
    std::filesystem::create_directories(p.dir + "/persist/cert_indexes", ec);
    std::filesystem::create_directories(p.dir + "/mibs", ec);
  }
  if (ec) {
    *error = "cannot make the lab's folders: " + ec.message();
    return false;
  }

  if (!make_netns(&lab_netns_, error)) return false;
  for (Printer& p : printers_) {
    if (!make_netns(&p.netns, error)) return false;
    // Back to the lab's namespace after each printer, so the thread is there when the loop ends.
    // The "netns" of the veth peers below relies on it.
    if (setns(lab_netns_, CLONE_NEWNET) != 0) {
      *error = errno_text("setns");
      return false;
    }
  }
  // The bridge comes before the links, as the ports batch at the end makes it their master. With
  // addrgenmode none the kernel adds no link-local addresses of its own, so just the ones listed
  // here exist.
  if (!ip_batch(lab_netns_, "bridge",
                "link set lo up\n"
                "link add lab0 type bridge\n"
                "link set lab0 addrgenmode none\n"
                "link set lab0 up\n"
                "addr add 192.0.2.1/24 dev lab0\n"
                "addr add fd6c:6162::1/64 dev lab0 nodad\n"
                "addr add fe80::1/64 dev lab0 nodad\n"
                "route add default dev lab0\n",
                error)) {
    return false;
  }
  // Each printer's side is set up by an ip of its own, all at once.
  std::vector<pid_t> ips;
  std::string ports;
  bool ok = true;
  for (Printer& p : printers_) {
    PrinterAddresses a = printer_addresses(p.i);
    char mac[32];
    // The host number ends both the MAC address and the port name: host 10 gives ...:00:0a and
    // p10, which keeps them distinct on the bridge.
    std::snprintf(mac, sizeof mac, "02:6c:61:62:00:%02x", p.host);
    std::string port = "p" + std::to_string(p.host);
    // Run inside the printer's namespace: eth0 stays there, and its peer goes to the namespace of
    // our pid, which is the lab's at this moment. That is how the two ends of the cable land on
    // different sides.
    std::string batch =
        "link set lo up\n"
        "link add eth0 address " +
        std::string(mac) + " type veth peer name " + port + " netns " + std::to_string(getpid()) +
        "\n"
        "link set eth0 addrgenmode none\n"
        "addr add " +
        a.ipv4 +
        "/24 dev eth0\n"
        "addr add " +
        a.ipv6 +
        "/64 dev eth0 nodad\n"
        "addr add fe80::" +
        std::to_string(p.host) +
        "/64 dev eth0 nodad\n"
        "link set eth0 up\n";
    std::string path = p.dir + "/link.ip";
    // After a failed write the later files are skipped, but a child is still started for each
    // printer, so that ips keeps one entry per printer.
    ok = ok && write_text(path, batch);
    ChildOptions o;
    o.argv = {"ip", "-batch", path};
    o.netns_fd = p.netns;
    o.death_signal = SIGKILL;
    o.stdout_fd = open((p.dir + "/link.out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ips.push_back(start_child(o));
    if (o.stdout_fd >= 0) close(o.stdout_fd);
    ports += "link set " + port + " addrgenmode none\nlink set " + port +
             " master lab0\nlink set " + port + " up\n";
  }
  // Entry k of ips belongs to printers_[k]. The loop goes on after a failure, so the children
  // started above are still waited for; the error that stays is that of the last failing printer.
  for (std::size_t k = 0; k < ips.size(); ++k) {
    int status = -1;
    wait_child(ips[k], -1, &status);
    if (ips[k] < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::ifstream in(printers_[k].dir + "/link.out");
      std::stringstream text;
      text << in.rdbuf();
      *error = "printer " + std::to_string(k + 1) + ": its link failed: " + text.str();
      ok = false;
    }
  }
  // Attached once the link processes have ended, because the port names exist in the lab's
  // namespace only from then on.
  return ok && ip_batch(lab_netns_, "ports", ports, error);
}

// p.spec already holds the new version while the zero phase lasts; what is shown in that phase is
// computed here and not stored.
PrinterSpec Supervisor::served_spec(const Printer& p) const {
  if (p.phase == Printer::Phase::zero && p.zero_header) {
    return after_update(p.spec, *p.zero_header, true);
  }
  return p.spec;
}

// Depends on the spec, the folder and our pid alone, so two equal texts mean that a running snmpd
// can stay. Object values are not part of it: they travel through the objects file and change
// without a restart of snmpd.
std::string Supervisor::snmpd_config(const Printer& p) const {
  const PrinterSpec& s = p.spec;
  std::string c;
  c += "agentaddress udp:0.0.0.0:161,udp6:[::]:161\n";
  c += "dontLogTCPWrappersConnects yes\n";
  c += "view all included .1\n";
  // net-snmp has separate directives for the two address families: rocommunity for IPv4 and
  // rocommunity6 for IPv6.
  for (const char* suffix : {"", "6"}) {
    c += std::string("rocommunity") + suffix + " " + s.read_community + " default -V all\n";
    c += std::string("rwcommunity") + suffix + " " + s.write_community + " default -V all\n";
  }
  for (const UsmUser& u : s.users) {
    c += "createUser " + u.name;
    // Passwords are written just for the levels that use them, though the spec may hold them for a
    // lower level too.
    if (u.level != UsmUser::Level::no_auth) {
      c += std::string(u.auth == UsmUser::Auth::md5 ? " MD5 " : " SHA ") + u.auth_pass;
    }
    if (u.level == UsmUser::Level::priv) {
      c += std::string(u.priv == UsmUser::Priv::des ? " DES " : " AES ") + u.priv_pass;
    }
    c += "\n";
    const char* level = u.level == UsmUser::Level::no_auth ? "noauth"
                        : u.level == UsmUser::Level::auth  ? "auth"
                                                           : "priv";
    c += std::string(u.writable ? "rwuser " : "rouser ") + u.name + " " + level + " -V all\n";
  }
  // Our own binary, by a path that no mount of ours hides.
  c += "pass_persist .1.3.6.1 /proc/" + std::to_string(getpid()) + "/exe --mib-server " + p.dir +
       "/objects " + p.dir + "/sets\n";
  return c;
}

// Computes the whole file from the served spec, then applies the overrides on top, so a removal
// also hides an object that the spec provides.
void Supervisor::write_objects(Printer& p) {
  ObjectsFile f;
  f.objects = printer_objects(served_spec(p));
  for (const auto& [oid, o] : p.overrides) {
    if (o) {
      f.objects[oid] = *o;
    } else {
      f.objects.erase(oid);
    }
  }
  f.delay_ms = p.spec.faults.answer_delay_ms;
  f.started_ms = p.started_ms;
  std::string text = format_objects(f);
  if (text == p.objects_text) return;
  // The text is remembered only after a successful write, so that a failed one is tried again at
  // the next call.
  if (write_text(p.dir + "/objects", text)) p.objects_text = text;
}

// Brings the printer's processes and sockets in line with its settings and
// phase.
void Supervisor::reconcile(Printer& p) {
  // Calling this again with nothing changed starts and stops nothing, so callers need not work out
  // what their change affects.
  write_objects(p);
  bool restarting = p.phase == Printer::Phase::restarting;
  if (!p.spec.faults.silent && !restarting) {
    // The hold socket and snmpd bind the same UDP port in one namespace, so the hold has to go
    // before snmpd starts.
    close_hold(p);
    if (p.snmpd > 0 && snmpd_config(p) != p.config) stop_snmpd(p);
    if (p.snmpd < 0) start_snmpd(p);
  } else {
    // The reverse order for the same reason: snmpd must have given up the port before the hold can
    // take it.
    stop_snmpd(p);
    open_hold(p);
  }
  bool listen = !p.spec.faults.refuse_connections && !restarting;
  bool small = p.spec.faults.stall_after_bytes >= 0;
  // The receive buffer size is set on the listener when it is made, so switching the stall fault
  // on or off needs a new socket. Connections already open are left alone.
  if (!listen || (p.listener >= 0 && p.listener_small != small)) close_listener(p);
  // A restart cuts the open transfers with a reset. end_connection erases the first entry each
  // time, which ends the loop.
  if (restarting) {
    while (!p.connections.empty()) end_connection(p, 0, false, true);
  }
  if (listen && p.listener < 0) open_listener(p);
}

bool Supervisor::start_snmpd(Printer& p) {
  p.config = snmpd_config(p);
  // Set before write_objects, since the start time is part of the objects file and has to be there
  // when the new snmpd begins to answer.
  p.started_ms = wall_ms();
  write_objects(p);
  std::string conf = p.dir + "/snmpd.conf";
  if (!write_text(conf, p.config)) return false;
  int out[2];
  // Non-blocking, because read_snmpd reads until nothing is left and would otherwise halt the
  // single thread. Close-on-exec keeps the pipe out of other printers' children.
  if (pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  ChildOptions o;
  // -f: stay in the foreground, so that the pid is snmpd's own; -C: no
  // configuration but ours; -I: only the modules that serve what we need
  // (configuration, communities, users, pass_persist), nothing of this host.
  o.argv = {"snmpd", "-f", "-C", "-c", conf, "-Lo", "-I", "usmConf,vacm_conf,pass_persist"};
  o.env = {"MIBS=", "MIBDIRS=" + p.dir + "/mibs", "SNMP_PERSISTENT_DIR=" + p.dir + "/persist",
           "SNMPCONFPATH=" + p.dir + "/persist", "HOME=" + p.dir};
  o.netns_fd = p.netns;
  o.stdout_fd = out[1];
  o.death_signal = SIGKILL;
  p.snmpd = start_child(o);
  // Our copy of the write end has to go, or the pipe would never report its end when snmpd exits.
  close(out[1]);
  if (p.snmpd < 0) {
    close(out[0]);
    event(p, "snmpd could not be started");
    return false;
  }
  p.snmpd_out = out[0];
  p.snmpd_ready = false;
  p.snmpd_line.clear();
  return true;
}

// Does nothing harmful when no snmpd runs. The child is reaped here, so reap() does not see it and
// reports no unexpected end.
void Supervisor::stop_snmpd(Printer& p) {
  if (p.snmpd > 0) stop_child(p.snmpd, 500);
  // Cleared before read_snmpd below: with a pid still set, that function would close the
  // descriptor itself at the end of the output, and the close after it would be a second one.
  p.snmpd = -1;
  p.snmpd_ready = false;
  if (p.snmpd_out >= 0) {
    read_snmpd(p);
    close(p.snmpd_out);
  }
  p.snmpd_out = -1;
}

// Drains the pipe into the log and cuts it into lines. A piece without a newline stays in
// snmpd_line until the rest arrives, so the version line is found even when it comes in two reads.
void Supervisor::read_snmpd(Printer& p) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(p.snmpd_out, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // 0 is the end of the output; a negative result usually means that nothing more is there for
    // now.
    if (n <= 0) {
      if (n == 0 && p.snmpd > 0) {
        // Its output ended: snmpd is gone (reap() collects it).
        close(p.snmpd_out);
        p.snmpd_out = -1;
      }
      return;
    }
    std::string chunk(buf, static_cast<std::size_t>(n));
    std::ofstream(p.dir + "/snmpd.log", std::ios::app | std::ios::binary) << chunk;
    p.snmpd_line += chunk;
    std::size_t nl;
    while ((nl = p.snmpd_line.find('\n')) != std::string::npos) {
      // snmpd says its version once every endpoint is open.
      if (!p.snmpd_ready && nl >= 16 && p.snmpd_line.compare(0, 16, "NET-SNMP version") == 0) {
        p.snmpd_ready = true;
        snmpd_answering(p);
      }
      p.snmpd_line.erase(0, nl + 1);
    }
  }
}

// Called from two sides, when snmpd reports itself and when a phase ends with snmpd already up.
// restart_pending makes each restart count once, and the test of the phase delays it until the
// zero version is over.
void Supervisor::snmpd_answering(Printer& p) {
  if (p.restart_pending && p.phase == Printer::Phase::running) {
    p.restart_pending = false;
    ++p.restarts_done;
    event(p, "back: " + describe(p.spec));
  }
}

// A bound socket that sends no answers: requests vanish without a reply, whereas a closed port
// would be reported back to the sender as unreachable. With IPV6_V6ONLY off, one socket covers
// IPv4 and IPv6.
void Supervisor::open_hold(Printer& p) {
  if (p.hold >= 0) return;
  p.hold = in_netns(p, [] {
    int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int off = 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(161);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
    }
    return fd;
  });
  if (p.hold < 0) event(p, "cannot hold UDP 161");
}

void Supervisor::close_hold(Printer& p) {
  if (p.hold >= 0) close(p.hold);
  p.hold = -1;
}

void Supervisor::open_listener(Printer& p) {
  bool small = p.spec.faults.stall_after_bytes >= 0;
  p.listener = in_netns(p, [small] {
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int off = 0, on = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (small) {
      // A printer that stops reading: its window fills after a few bytes.
      int size = 2048;
      // Set before listen(), because accepted sockets take the size over from the listener.
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(9100);
    if (fd >= 0 &&
        (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0)) {
      close(fd);
      fd = -1;
    }
    return fd;
  });
  p.listener_small = small;
  if (p.listener < 0) event(p, "cannot listen on 9100");
}

void Supervisor::close_listener(Printer& p) {
  if (p.listener >= 0) close(p.listener);
  p.listener = -1;
}

// Accepts until nothing is waiting, which the non-blocking listener shows by an error. Each
// connection's bytes are kept in a file named by its number, jobs/000001 for the first.
void Supervisor::accept_connections(Printer& p) {
  for (;;) {
    int fd = accept4(p.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    Connection c;
    c.fd = fd;
    c.number = ++p.accepted;
    char name[32];
    std::snprintf(name, sizeof name, "/jobs/%06ld", c.number);
    c.file = open((p.dir + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    p.connections.push_back(c);
    event(p, "connection " + std::to_string(c.number));
    // With a limit of 0 the reset has to come here: read_connection would find nothing left to
    // read and mark the connection as stalled instead.
    if (p.spec.faults.reset_after_bytes == 0) {
      end_connection(p, p.connections.size() - 1, false, true);
    }
  }
}

// Does a single read, cut to what the limits still allow: with a reset after 100000 bytes the
// reads take at most 65536 and then 34464. The loop calls again while data is left.
void Supervisor::read_connection(Printer& p, Connection& c) {
  const Faults& f = p.spec.faults;
  char buf[65536];
  std::size_t want = sizeof buf;
  if (f.reset_after_bytes >= 0) {
    want = std::min<std::size_t>(want, static_cast<std::size_t>(f.reset_after_bytes - c.bytes));
  }
  if (f.stall_after_bytes >= 0) {
    want = std::min<std::size_t>(
        want, static_cast<std::size_t>(std::max(0L, f.stall_after_bytes - c.bytes)));
  }
  // Worked out from the address, so c has to be an element of p.connections. end_connection erases
  // that element, and c must not be used after it.
  std::size_t index = static_cast<std::size_t>(&c - p.connections.data());
  // A read of 0 bytes would return 0 and look like the end of the stream. This happens when the
  // stall limit was set below what had already arrived.
  if (want == 0) {
    c.stalled = true;
    return;
  }
  ssize_t n = read(c.fd, buf, want);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    // An orderly close by the sender makes the transfer complete; an error means it was broken off
    // and starts no update.
    end_connection(p, index, n == 0, false);
    return;
  }
  if (c.file >= 0) (void)!write(c.file, buf, static_cast<std::size_t>(n));
  c.bytes += n;
  // Collects the text before the first NUL for read_update_header. The bytes after it are just
  // counted and stored in the file, so a large job does not fill the memory.
  if (!c.head_done) {
    const char* nul = static_cast<const char*>(std::memchr(buf, 0, static_cast<std::size_t>(n)));
    c.head.append(
        buf, nul != nullptr ? static_cast<std::size_t>(nul - buf) : static_cast<std::size_t>(n));
    c.head_done = nul != nullptr || c.head.size() >= (1 << 20);
  }
  if (f.reset_after_bytes >= 0 && c.bytes >= f.reset_after_bytes) {
    end_connection(p, index, false, true);
  } else if (f.stall_after_bytes >= 0 && c.bytes >= f.stall_after_bytes) {
    c.stalled = true;
  }
}

void Supervisor::end_connection(Printer& p, std::size_t index, bool complete, bool reset) {
  // A copy, since the erase below destroys the element that the index, and perhaps a caller's
  // reference, stands for.
  Connection c = p.connections[index];
  p.connections.erase(p.connections.begin() + static_cast<std::ptrdiff_t>(index));
  if (reset) {
    // Lingering for zero seconds makes close() send a reset instead of the normal end of the
    // stream.
    linger l{1, 0};
    setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  close(c.fd);
  if (c.file >= 0) close(c.file);
  std::string what =
      "connection " + std::to_string(c.number) + ": " + std::to_string(c.bytes) + " bytes";
  if (!complete) {
    event(p, what + (reset ? ", reset" : ", broken off"));
    return;
  }
  ++p.complete;
  std::optional<UpdateHeader> h = read_update_header(c.head);
  if (!h) {
    event(p, what + ", no update file");
    return;
  }
  event(p, what + ", update " + h->kind + " " + h->version);
  // Goes on to reconcile, which resets the printer's other connections too, so a caller must not
  // count on any entry of p.connections afterwards.
  begin_restart(p, *h);
}

void Supervisor::begin_restart(Printer& p, const UpdateHeader& h) {
  // A new update during the zero phase settles the previous restart first. Its count would be lost
  // otherwise, as restart_pending can stand for just one.
  if (p.phase == Printer::Phase::zero) {
    p.phase = Printer::Phase::running;
    p.zero_header.reset();
    if (p.restart_pending) {
      p.restart_pending = false;
      ++p.restarts_done;
    }
  }
  ++p.updates;
  // The spec takes the new version at once, but nobody sees it yet: reconcile below stops snmpd
  // because the phase is restarting.
  p.spec = after_update(p.spec, h, false);
  if (p.spec.after_update.zero_version_ms > 0) p.zero_header = h;
  p.phase = Printer::Phase::restarting;
  p.phase_end = Clock::now() + std::chrono::milliseconds(p.spec.after_update.restart_ms);
  p.restart_pending = true;
  event(p, "restarting for " + std::to_string(p.spec.after_update.restart_ms) + " ms");
  reconcile(p);
}

// Called by the loop once phase_end has passed. With restart-ms 3000 and zero-version-ms 2000, the
// first call comes after 3 s and enters zero, the second 2 s later and enters running. Without a
// zero header the first call goes straight to running.
void Supervisor::phase_over(Printer& p) {
  if (p.phase == Printer::Phase::restarting && p.zero_header) {
    p.phase = Printer::Phase::zero;
    p.phase_end = Clock::now() + std::chrono::milliseconds(p.spec.after_update.zero_version_ms);
    event(p, "answering, version 00.00.00 for " +
                 std::to_string(p.spec.after_update.zero_version_ms) + " ms");
  } else {
    p.phase = Printer::Phase::running;
    p.zero_header.reset();
  }
  reconcile(p);
  // After the zero phase snmpd has long been up and prints no new version line, so the restart is
  // counted here. After a direct change from restarting it has only just been started, and
  // read_snmpd counts it later.
  if (p.phase == Printer::Phase::running && p.snmpd_ready) snmpd_answering(p);
}

// Takes an index counted from 0. An empty text, trailing characters or an index past the last
// printer give nullptr.
Printer* Supervisor::printer(const std::string& index_text) {
  char* end = nullptr;
  unsigned long i = std::strtoul(index_text.c_str(), &end, 10);
  if (index_text.empty() || *end != 0 || i >= printers_.size()) return nullptr;
  return &printers_[i];
}

// A command is answered at once or, for update, set and wait, by check_wait when its condition
// holds. "stop" gets no reply here: run() answers it with "bye" after the teardown.
void Supervisor::handle(const std::string& message) {
  std::istringstream words(first_line(message));
  std::string command, index;
  words >> command >> index;
  if (command == "stop") {
    stop_ = true;
    return;
  }
  Printer* p = printer(index);
  if (p == nullptr) {
    reply("error\nno printer \"" + index + "\"");
    return;
  }
  std::string error;
  if (command == "update" || command == "set") {
    LabSpec one;
    if (!parse_description(payload(message), &one, &error) || one.printers.size() != 1) {
      // The error is empty when the text parsed well but held no printer or several.
      reply("error\n" + (error.empty() ? "one printer expected" : error));
      return;
    }
    PrinterSpec spec = with_automatic_values(one.printers[0], p->i);
    if (!validate(spec, &error)) {
      reply("error\n" + error);
      return;
    }
    if (command == "set") {
      // The description is only the carrier for "set": its one object becomes an override, and its
      // other settings are ignored.
      if (spec.objects.size() != 1) {
        reply("error\none object expected");
        return;
      }
      const Object& o = spec.objects[0];
      p->overrides[*parse_oid(o.oid)] = served(o.value, o.writable);
    } else {
      p->spec = spec;
    }
    reconcile(*p);
    // Answered once the printer answers with what it was given.
    wait_ =
        Wait{Wait::What::ready, p->i, 0, Clock::now() + std::chrono::milliseconds(kStartTimeoutMs)};
    // Asked right away, since the condition may hold already: a silent or restarting printer runs
    // no snmpd, so nothing needs waiting for.
    check_wait();
  } else if (command == "remove") {
    std::string oid;
    words >> oid;
    auto parsed = parse_oid(oid);
    if (!parsed) {
      reply("error\nbad object identifier \"" + oid + "\"");
      return;
    }
    // An empty entry instead of an erased one: erasing would bring back the object that the spec
    // provides.
    p->overrides[*parsed] = std::nullopt;
    reconcile(*p);
    reply("ok");
  } else if (command == "spec") {
    reply("ok\n" + format_description(LabSpec{{p->spec}}));
  } else if (command == "state") {
    reply("ok\n" + std::to_string(p->accepted) + " " + std::to_string(p->complete) + " " +
          std::to_string(p->updates) + " " + std::to_string(p->restarts_done) + " " +
          (p->phase == Printer::Phase::restarting ? "1" : "0") + "\n" + describe(served_spec(*p)));
  } else if (command == "wait") {
    std::string what;
    long count = 0, timeout = 0;
    words >> what >> count >> timeout;
    // The stream's state also covers a missing or unreadable number after the known word.
    if ((what != "restarts" && what != "connections") || !words) {
      reply("error\nbad wait");
      return;
    }
    wait_ = Wait{what == "restarts" ? Wait::What::restarts : Wait::What::connections, p->i, count,
                 Clock::now() + std::chrono::milliseconds(timeout)};
    check_wait();
  } else {
    reply("error\nunknown command \"" + command + "\"");
  }
}

// Answers the pending request when its condition holds or its deadline has passed, and clears
// wait_ so that the next command can be taken.
void Supervisor::check_wait() {
  if (!wait_) return;
  const Printer& p = printers_[wait_->i];
  bool done = false;
  switch (wait_->what) {
    case Wait::What::restarts:
      done = p.restarts_done >= wait_->count;
      break;
    case Wait::What::connections:
      // Counts closed connections: with 5 accepted and 2 still open, 3 have ended.
      done = p.accepted - static_cast<long>(p.connections.size()) >= wait_->count;
      break;
    case Wait::What::ready:
      done = p.snmpd_ready || p.snmpd < 0;
      break;
  }
  // No snmpd is right only while the hold socket stands in for it; without either, the start has
  // failed.
  if (done && wait_->what == Wait::What::ready && !p.snmpd_ready && p.hold < 0) {
    wait_.reset();
    reply("error\nsnmpd did not start");
  } else if (done) {
    wait_.reset();
    reply("ok");
  } else if (Clock::now() >= wait_->deadline) {
    // Read before the reset, which destroys the value.
    bool ready = wait_->what == Wait::What::ready;
    wait_.reset();
    reply(ready ? "error\nsnmpd did not start in time" : "timeout");
  }
}

// Collects ended children without blocking, adopted orphans included. Those have no matching
// printer and are just removed. An snmpd found here ended by itself, since stop_snmpd reaps the
// ones it stops.
void Supervisor::reap() {
  for (;;) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) return;
    for (Printer& p : printers_) {
      if (pid != p.snmpd) continue;
      p.snmpd = -1;
      p.snmpd_ready = false;
      event(p, "snmpd ended unexpectedly");
    }
  }
}

// Each round builds the poll set from the current state, handles what is ready, then reaps, ends
// phases that are due, and checks the pending wait. Handlers can therefore open and close
// descriptors freely without keeping a list up to date.
void Supervisor::loop() {
  while (!stop_) {
    std::vector<pollfd> fds;
    enum Kind { control, snmpd, hold, listener, connection };
    // refs[k] describes fds[k]. A connection is named by its number and not by its index, because
    // an earlier handler of the same round may have erased entries.
    struct Ref {
      Kind kind;
      std::size_t printer;
      long connection;
    };
    std::vector<Ref> refs;
    auto add = [&](int fd, short events, Kind kind, std::size_t printer, long conn = -1) {
      fds.push_back({fd, events, 0});
      refs.push_back({kind, printer, conn});
    };
    // During a wait no commands are read, but poll reports a hang-up even with no events asked
    // for, so a Lab that goes away is still noticed.
    add(control_, wait_ ? 0 : POLLIN, control, 0);
    // Wakes at least about once a second, so that children which ended are reaped without any
    // descriptor becoming ready.
    Clock::time_point next = Clock::now() + std::chrono::seconds(1);
    if (wait_) next = std::min(next, wait_->deadline);
    for (Printer& p : printers_) {
      if (p.snmpd_out >= 0) add(p.snmpd_out, POLLIN, snmpd, p.i);
      if (p.hold >= 0) add(p.hold, POLLIN, hold, p.i);
      if (p.listener >= 0) add(p.listener, POLLIN, listener, p.i);
      for (const Connection& c : p.connections) {
        // Unread data stays on a stalled connection and would make POLLIN fire without a pause;
        // POLLRDHUP reports just that the peer closed its side.
        add(c.fd, c.stalled ? POLLRDHUP : POLLIN, connection, p.i, c.number);
      }
      if (p.phase != Printer::Phase::running) next = std::min(next, p.phase_end);
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    // The division to milliseconds cuts the rest off. One more millisecond keeps poll from
    // returning just before the deadline and going round for nothing.
    int r = poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait) + 1));
    if (r < 0 && errno != EINTR) return;
    for (std::size_t k = 0; k < fds.size() && r > 0; ++k) {
      if (fds[k].revents == 0) continue;
      Printer& p = printers_[refs[k].printer];
      switch (refs[k].kind) {
        case control: {
          char buf[65536];
          ssize_t n = read(control_, buf, sizeof buf);
          if (n <= 0) {
            stop_ = true;  // our Lab is gone
            return;
          }
          reader_.add(buf, static_cast<std::size_t>(n));
          std::string message;
          while (!wait_ && !stop_ && reader_.next(&message)) handle(message);
          if (reader_.broken()) stop_ = true;
          break;
        }
        case snmpd:
          read_snmpd(p);
          break;
        case hold: {
          char buf[2048];
          while (recv(p.hold, buf, sizeof buf, 0) > 0) {
          }
          break;
        }
        case listener:
          accept_connections(p);
          break;
        case connection:
          // When the connection ended earlier in this round no number matches, and the event is
          // dropped.
          for (std::size_t c = 0; c < p.connections.size(); ++c) {
            if (p.connections[c].number != refs[k].connection) continue;
            if (p.connections[c].stalled) {
              end_connection(p, c, false, false);
            } else {
              read_connection(p, p.connections[c]);
            }
            break;
          }
          break;
      }
    }
    // Comes after the descriptors, so output already in a pipe is read before the end of its snmpd
    // is recorded.
    reap();
    for (Printer& p : printers_) {
      if (p.phase != Printer::Phase::running && Clock::now() >= p.phase_end) phase_over(p);
    }
    check_wait();
    // Messages that arrived while a wait was pending.
    std::string message;
    while (!wait_ && !stop_ && reader_.next(&message)) handle(message);
  }
}

// The first loop signals each snmpd before the second waits for any, so their shutdown times
// overlap instead of adding up.
void Supervisor::teardown() {
  for (Printer& p : printers_) {
    if (p.snmpd > 0) kill(p.snmpd, SIGTERM);
  }
  for (Printer& p : printers_) {
    stop_snmpd(p);
    close_hold(p);
    close_listener(p);
    while (!p.connections.empty()) end_connection(p, 0, false, true);
    if (p.netns >= 0) close(p.netns);
  }
  // Whatever is left of our children's children came to us: stop it by pid.
  auto deadline = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
    std::vector<pid_t> left;
    for (pid_t pid; children >> pid;) left.push_back(pid);
    if (left.empty() || Clock::now() >= deadline) return;
    // Killing a child can hand its own children to us, so the list is read again after each round
    // until it is empty or 5 seconds have passed.
    for (pid_t pid : left) kill(pid, SIGKILL);
    usleep(1000);
  }
}

// Sends "ready" only when each printer answers or is meant to be silent. A failed start sends the
// error and tears down what had been made so far.
int Supervisor::run() {
  std::string message;
  if (!receive_message(control_, &reader_, &message, 30000)) return 1;
  std::istringstream words(first_line(message));
  std::string command, flag;
  words >> command >> flag;
  // Anything but "verbose" after the command is ignored, and events then go to the file alone.
  verbose_ = flag == "verbose";
  LabSpec spec;
  std::string error;
  // The steps are chained by ok, so setup runs just on a description that parsed, and the first
  // error is the one reported.
  bool ok = command == "start" && parse_description(payload(message), &spec, &error);
  if (command != "start") error = "start expected";
  ok = ok && setup(spec, &error);
  if (ok) {
    for (Printer& p : printers_) reconcile(p);
    auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // Each round gathers the printers that have not yet shown their version line and ends when
    // none is left, one has failed or the time is up.
    for (;;) {
      std::vector<pollfd> fds;
      std::vector<Printer*> waiting;
      for (Printer& p : printers_) {
        if (p.snmpd > 0 && !p.snmpd_ready && p.snmpd_out >= 0) {
          fds.push_back({p.snmpd_out, POLLIN, 0});
          waiting.push_back(&p);
        } else if (!p.spec.faults.silent && !p.snmpd_ready) {
          error = "printer " + std::to_string(p.i + 1) + ": snmpd did not start:\n" + [&] {
            std::ifstream in(p.dir + "/snmpd.log");
            std::stringstream t;
            t << in.rdbuf();
            return t.str();
          }();
          ok = false;
        }
      }
      if (!ok || waiting.empty()) break;
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        error = "snmpd did not start in time";
        ok = false;
        break;
      }
      poll(fds.data(), fds.size(), static_cast<int>(left));
      // Reads from all of them without looking at revents; the pipes are non-blocking, so one
      // without output returns at once.
      for (Printer* p : waiting) read_snmpd(*p);
      reap();
    }
  }
  if (!ok) {
    reply("error\n" + error);
    teardown();
    return 1;
  }
  std::string ready = "ready\n";
  for (const Printer& p : printers_) {
    PrinterAddresses a = printer_addresses(p.i);
    ready += a.ipv4 + " " + a.ipv6 + " " + a.link_local + "\n";
  }
  reply(ready);
  loop();
  teardown();
  // Sent after the teardown, so a Lab that receives it knows that the work of stopping the
  // children is over.
  reply("bye");
  return 0;
}

}  // namespace

int supervisor_main(int control_fd) { return Supervisor(control_fd).run(); }

}  // namespace testsupport::lab
