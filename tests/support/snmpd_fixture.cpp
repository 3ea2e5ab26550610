/*
 * Runs a private snmpd as a child process in a temporary folder and asks it questions with the
 * net-snmp tools. A start chooses the port, writes a configuration that contains it, removes the
 * old log, spawns snmpd and polls the new log until the version line shows that it listens, so
 * these steps depend on their order. The folder lasts as long as the agent object, across stops
 * and restarts, while the port is probed anew for each start outside a namespace.
 */
#include "support/snmpd_fixture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "support/command.h"
#include "support/temp_dir.h"

#ifndef GANLET_SNMPD_TABLE_SCRIPT
#error "GANLET_SNMPD_TABLE_SCRIPT must name snmpd_table.py"
#endif

namespace testsupport {

namespace {

// A UDP port that is free on 127.0.0.1 and on [::1] right now.
uint16_t free_port() {
  // The kernel picks an IPv4 port and the same number is then tried on the IPv6 loopback. Both
  // sockets close before the return, so the port is likely, not certain, to be free when snmpd
  // binds it; 0 means that no attempt succeeded.
  for (int attempt = 0; attempt < 50; ++attempt) {
    int s4 = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a4{};
    a4.sin_family = AF_INET;
    a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a4;
    uint16_t port = 0;
    if (bind(s4, reinterpret_cast<sockaddr*>(&a4), sizeof a4) == 0 &&
        getsockname(s4, reinterpret_cast<sockaddr*>(&a4), &len) == 0) {
      port = ntohs(a4.sin_port);
    }
    int s6 = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_addr = in6addr_loopback;
    a6.sin6_port = htons(port);
    // Without the test for 0, a failed IPv4 bind would let the IPv6 bind ask for port 0, which the
    // kernel grants with an arbitrary port.
    bool both = port != 0 && bind(s6, reinterpret_cast<sockaddr*>(&a6), sizeof a6) == 0;
    close(s6);
    close(s4);
    if (both) return port;
  }
  return 0;
}

std::string make_dir() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/ganlet-snmpd-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

}  // namespace

std::string agent_cell(int column, int row) {
  return std::string(kAgentTable) + "." + std::to_string(column) + "." + std::to_string(row);
}

std::string agent_row_text(int row, int length) {
  std::string text = "row " + std::to_string(row) + " ";
  // For row 7 and length 40 the prefix "row 7 " has 6 characters and 34 x follow. A length below
  // the prefix's own size leaves the prefix whole; the cast keeps the comparison signed, so a
  // negative length does the same.
  if (static_cast<int>(text.size()) < length) text.append(length - text.size(), 'x');
  return text;
}

const SnmpdV3User* snmpd_v3_user(const std::string& name) {
  for (const SnmpdV3User& user : kSnmpdV3Users) {
    if (name == user.name) return &user;
  }
  return nullptr;
}

std::string slow_text_config(const std::string& subtree, const std::string& instance,
                             const std::string& text, int delay_ms) {
  // Among pass_persist handlers a lower priority number wins, so 1 beats the default that the
  // table's line in write_config() uses.
  return "pass_persist -p 1 ." + subtree + " " + find_program("python3") + " " +
         GANLET_SNMPD_TABLE_SCRIPT + " --slow " + std::to_string(delay_ms) + " ." + instance + " " +
         text + "\n";
}

SnmpdAgent::SnmpdAgent(SnmpdOptions options) : options_(std::move(options)), dir_(make_dir()) {
  std::filesystem::create_directory(dir_ + "/mibs");
  std::filesystem::create_directory(dir_ + "/persist");
}

SnmpdAgent::~SnmpdAgent() {
  // snmpd works in the folder until it has ended, so it stops first. The error_code overload keeps
  // a failed removal from throwing out of the destructor.
  stop();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> SnmpdAgent::environment() const {
  // No MIB files anywhere, and nothing read from or written to the
  // machine's own net-snmp folders.
  return {"MIBS=", "MIBDIRS=" + dir_ + "/mibs", "SNMP_PERSISTENT_DIR=" + dir_ + "/persist",
          "SNMPCONFPATH=" + dir_ + "/persist"};
}

void SnmpdAgent::write_config() const {
  std::string listen = options_.netns_holder != 0 ? std::string("udp:0.0.0.0:161,udp6:[::]:161")
                                                  : "udp:127.0.0.1:" + std::to_string(port_) +
                                                        ",udp6:[::1]:" + std::to_string(port_);
  std::string c;
  c += "agentaddress " + listen + "\n";
  c += "view all included .1\n";
  c += "view public included .1.3.6.1.2.1.1\n";
  c += std::string("view public included .") + kAgentSubtree + "\n";
  // The name after -V is the view defined above and stays "public" whatever ro_community is set
  // to.
  c += "rocommunity " + options_.ro_community + " default -V public\n";
  c += "rocommunity6 " + options_.ro_community + " default -V public\n";
  c += "rwcommunity " + options_.rw_community + " default -V all\n";
  c += "rwcommunity6 " + options_.rw_community + " default -V all\n";
  if (options_.v3_users) {
    static const char* const kLevels[] = {"noauth", "auth", "priv"};
    for (const SnmpdV3User& user : kSnmpdV3Users) {
      std::string line = std::string("createUser ") + user.name;
      if (user.auth != nullptr) {
        // A key, when present, replaces the phrase: -m introduces it in hexadecimal as a master
        // key, from which snmpd derives the key for its own engine. Phrases contain spaces, hence
        // the quotes.
        line += std::string(" ") + user.auth + " " +
                (user.auth_key != nullptr ? std::string("-m 0x") + user.auth_key
                                          : "\"" + std::string(user.auth_phrase) + "\"");
      }
      if (user.priv != nullptr) {
        line += std::string(" ") + user.priv + " " +
                (user.priv_key != nullptr ? std::string("-m 0x") + user.priv_key
                                          : "\"" + std::string(user.priv_phrase) + "\"");
      }
      c += line + "\n";
      // level indexes kLevels, so it must be 0 to 2; a user of level 2 gets "priv" and is refused
      // without encryption.
      c += std::string("rwuser ") + user.name + " " + kLevels[user.level] + " -V all\n";
    }
  }
  c += "sysDescr " + options_.sys_descr + "\n";
  c += "sysObjectID ." + options_.sys_object_id + "\n";
  c += "sysServices 72\n";
  c += std::string("pass_persist .") + kAgentSubtree + " " + find_program("python3") + " " +
       GANLET_SNMPD_TABLE_SCRIPT + " " + std::to_string(options_.rows) + " " +
       std::to_string(options_.string_length) + "\n";
  c += options_.extra_config;
  write_file(dir_ + "/snmpd.conf", c);
}

bool SnmpdAgent::start(std::string* error) {
  stop();
  // Only a lost port is worth another attempt, which probes afresh. In a namespace the port is
  // fixed at 161, so there the first failure is final.
  for (int attempt = 0; attempt < 10; ++attempt) {
    bool port_taken = false;
    if (start_once(error, &port_taken)) return true;
    // Another test took the port between the probe and snmpd's bind.
    if (!port_taken || options_.netns_holder != 0) return false;
  }
  return false;
}

bool SnmpdAgent::start_once(std::string* error, bool* port_taken) {
  std::string snmpd = find_program("snmpd");
  if (snmpd.empty()) {
    *error = "snmpd is not installed";
    return false;
  }
  port_ = options_.netns_holder != 0 ? 161 : free_port();
  if (port_ == 0) {
    *error = "no free UDP port";
    return false;
  }
  write_config();
  std::string log_path = dir_ + "/snmpd.log";
  // A log left by an earlier start already holds the version line and would make the loop below
  // report readiness at once.
  std::filesystem::remove(log_path);
  std::vector<std::string> argv;
  if (options_.netns_holder != 0) {
    // nsenter enters the namespace and then becomes snmpd by exec, so pid_ still names the agent.
    argv = {"nsenter", "--net=/proc/" + std::to_string(options_.netns_holder) + "/ns/net"};
  }
  // -f: stay in the foreground, so that the pid is snmpd's own;
  // -C: read no configuration but ours.
  argv.insert(argv.end(), {snmpd, "-f", "-C", "-c", dir_ + "/snmpd.conf", "-Lf", log_path});
  pid_ = spawn(argv, environment());
  if (pid_ < 0) {
    *error = "cannot start snmpd";
    return false;
  }
  // snmpd logs its version once every endpoint is open.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string text = log();
    if (text.find("NET-SNMP version") != std::string::npos) {
      // snmpd starts the table's script on the first request for it; asked
      // once now, the tests' first request does not wait for Python to start
      // (which can take longer than their time-outs on a busy machine).
      if (options_.netns_holder == 0) {
        run_tool({"snmpget", "-v2c", "-c", options_.rw_community, "-t", "20", "-r", "0",
                  endpoint_v4(), agent_cell(1, 1)});
      }
      return true;
    }
    if (!child_running(pid_)) {
      // The child is gone, so a later stop() must not signal its number.
      pid_ = -1;
      *port_taken = text.find("Error opening specified endpoint") != std::string::npos;
      *error = "snmpd ended at start:\n" + text;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop();
  *error = "snmpd did not start in time:\n" + log();
  return false;
}

void SnmpdAgent::stop() {
  if (pid_ > 0) stop_child(pid_);
  pid_ = -1;
}

bool SnmpdAgent::running() const { return child_running(pid_); }

std::string SnmpdAgent::log() const { return read_file(dir_ + "/snmpd.log"); }

int SnmpdAgent::run_tool(const std::vector<std::string>& args, std::string* out) const {
  return run_command(args, out, environment());
}

SnmpdAgent* shared_snmpd() {
  static std::unique_ptr<SnmpdAgent> agent;
  static std::string failure;
  // A failure is remembered as well: later calls do not try again but report the same text in
  // their own test. The text therefore must not stay empty, or the next call would start over.
  if (!agent && failure.empty()) {
    auto made = std::make_unique<SnmpdAgent>();
    if (made->start(&failure)) {
      agent = std::move(made);
    } else if (failure.empty()) {
      failure = "snmpd did not start";
    }
  }
  if (!agent) ADD_FAILURE() << failure;
  return agent.get();
}

}  // namespace testsupport
