// A private instance of Debian's snmpd for tests: its own generated
// configuration, persistent folder and log, no MIB files, started on a free
// high port of 127.0.0.1 and [::1] (or on port 161 inside a namespace of the
// test's own) and stopped by its pid.
//
// What it serves:
// - the system group; sysDescr is the options' text, sysContact is writable;
// - a table under kAgentTable of `rows` rows (see snmpd_table.py):
//   column 1 INTEGER row, column 2 OCTET STRING agent_row_text(row),
//   column 3 Counter32 row * 1000;
// - kAgentWritable, an INTEGER that the read-write community can set.
// The read-only community sees only the system group and that subtree, so
// kAgentWritable is the end of its view; the read-write community sees all.
// With v3_users, the SNMPv3 users of kSnmpdV3Users see and may set all.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr const char kAgentSubtree[] = "1.3.6.1.4.1.8072.9999.9999";
inline constexpr const char kAgentTable[] = "1.3.6.1.4.1.8072.9999.9999.1.1";
inline constexpr const char kAgentWritable[] = "1.3.6.1.4.1.8072.9999.9999.2.0";
inline constexpr const char kSysDescr[] = "1.3.6.1.2.1.1.1.0";
inline constexpr const char kSysObjectId[] = "1.3.6.1.2.1.1.2.0";
inline constexpr const char kSysUpTime[] = "1.3.6.1.2.1.1.3.0";
inline constexpr const char kSysContact[] = "1.3.6.1.2.1.1.4.0";
inline constexpr const char kSysServices[] = "1.3.6.1.2.1.1.7.0";

// kAgentTable.column.row
std::string agent_cell(int column, int row);
// The text of column 2 in `row`: "row N " padded with "x" to `length`.
std::string agent_row_text(int row, int length);

// A snmpd.conf line that serves `instance` (an identifier under `subtree`)
// as the text, each answer after delay_ms, ahead of the agent's own objects
// under subtree: agents of one network then answer a broadcast in a known
// order.
std::string slow_text_config(const std::string& subtree, const std::string& instance,
                             const std::string& text, int delay_ms);

// An SNMPv3 user of the agent. Protocols are the agent's words ("MD5",
// "SHA", "DES", "AES"); null where the level has none.
struct SnmpdV3User {
  const char* name;
  int level;  // 0 noAuthNoPriv, 1 authNoPriv, 2 authPriv
  const char* auth;
  const char* auth_phrase;
  const char* priv;
  const char* priv_phrase;
  // Hexadecimal keys of the phrases, configured instead of the phrases (the
  // agent refuses phrases under 8 characters); null: the phrases are.
  const char* auth_key = nullptr;
  const char* priv_key = nullptr;
};

// Every level and protocol pair, and two users whose phrases are shorter
// than the agent accepts. Their keys were computed apart from the library
// (the password-to-key algorithm in Python's hashlib).
inline constexpr SnmpdV3User kSnmpdV3Users[] = {
    {"v3none", 0, nullptr, nullptr, nullptr, nullptr},
    {"v3md5", 1, "MD5", "md5 auth phrase", nullptr, nullptr},
    {"v3sha", 1, "SHA", "sha auth phrase", nullptr, nullptr},
    {"v3md5des", 2, "MD5", "md5 des auth", "DES", "md5 des priv"},
    {"v3md5aes", 2, "MD5", "md5 aes auth", "AES", "md5 aes priv"},
    {"v3shades", 2, "SHA", "sha des auth", "DES", "sha des priv"},
    {"v3shaaes", 2, "SHA", "sha aes auth", "AES", "sha aes priv"},
    {"v3shortmd5", 2, "MD5", "abc", "DES", "xyz", "992d2d55392e2045ee1e0711ca73c6eb",
     "cf343a2ca623f9a1ee16f8ccb1d58fce"},
    {"v3shortsha", 2, "SHA", "abc", "AES", "xyz", "a73b9f27faa08a02ff4d3fe25dcc0249f9d903a0",
     "bf3db2bdd59bc1c0a5f67eacfcaadb23f8334c75"},
};

// The user of that name in kSnmpdV3Users; null when there is none.
const SnmpdV3User* snmpd_v3_user(const std::string& name);

struct SnmpdOptions {
  int rows = 40;
  int string_length = 40;
  std::string sys_descr = "ganlet test agent";
  std::string ro_community = "public";
  std::string rw_community = "private";
  // The SNMPv3 users of kSnmpdV3Users.
  bool v3_users = false;
  std::string sys_object_id = "1.3.6.1.4.1.8072.3.2.10";
  // Further snmpd.conf lines (views, "override" objects, ...).
  std::string extra_config = "";
  // Not 0: the agent runs in the network namespace of this process and
  // listens on port 161 of every IPv4 and IPv6 address there.
  pid_t netns_holder = 0;
};

class SnmpdAgent {
 public:
  explicit SnmpdAgent(SnmpdOptions options = {});
  ~SnmpdAgent();
  SnmpdAgent(const SnmpdAgent&) = delete;
  SnmpdAgent& operator=(const SnmpdAgent&) = delete;

  // Starts snmpd and waits until it listens; false with the reason in *error.
  bool start(std::string* error);
  void stop();
  bool running() const;

  const SnmpdOptions& options() const { return options_; }
  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Configuration, persistent state and log live here.
  const std::string& dir() const { return dir_; }
  std::string log() const;
  // Endpoints in the form the net-snmp tools take.
  std::string endpoint_v4() const { return "udp:127.0.0.1:" + std::to_string(port_); }
  std::string endpoint_v6() const { return "udp6:[::1]:" + std::to_string(port_); }

  // Runs one of Debian's net-snmp tools (snmpget, snmpwalk, ...) with the
  // agent's environment: no MIB files, the agent's persistent folder. Output
  // (standard output and error) goes to *out; the result is the exit status.
  int run_tool(const std::vector<std::string>& args, std::string* out = nullptr) const;
  // The environment of the agent and of the tools.
  std::vector<std::string> environment() const;

 private:
  bool start_once(std::string* error, bool* port_taken);
  void write_config() const;

  SnmpdOptions options_;
  std::string dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// One agent with the default options per test process, started on first
// use and stopped when the process ends; null (with a test failure that
// shows why) when snmpd cannot be started.
SnmpdAgent* shared_snmpd();

}  // namespace testsupport
