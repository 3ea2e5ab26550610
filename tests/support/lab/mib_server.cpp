// The printer's objects, served to snmpd through its pass_persist protocol
// (ganlet-lab --mib-server OBJECTS SETS): snmpd writes "get", "getnext" or
// "set" with an identifier (and for a set the type and value) on our
// standard input, and reads the answer from our standard output. The
// objects file is read again whenever the supervisor replaces it; accepted
// SETs are appended to SETS and kept in memory until the printer restarts.
#include <sys/prctl.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "support/lab/objects.h"
#include "support/lab/servers.h"

namespace testsupport::lab {

namespace {

struct FileStamp {
  ino_t ino = 0;
  long long mtime_ns = -1;
  off_t size = -1;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_size};
}

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The kind of a value, for the type check of a SET: both octet forms are
// one OCTET STRING.
std::string kind_of(const std::string& type) {
  return type == "string" || type == "octet" ? std::string("octets") : type;
}

std::string unquote(const std::string& v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

class MibServer {
 public:
  MibServer(std::string objects, std::string sets)
      : objects_path_(std::move(objects)), sets_path_(std::move(sets)) {}

  void run() {
    std::string command;
    while (std::getline(std::cin, command)) {
      if (command.empty()) continue;  // snmpd ends a set with an empty line
      if (command == "PING") {
        std::cout << "PONG" << std::endl;
        continue;
      }
      std::string oid_line;
      if (!std::getline(std::cin, oid_line)) break;
      auto oid = parse_oid(oid_line);
      std::string value_line;
      if (command == "set" && !std::getline(std::cin, value_line)) break;
      reload();
      if (file_.delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(file_.delay_ms));
      if (!oid) {
        std::cout << (command == "set" ? "not-writable" : "NONE") << std::endl;
      } else if (command == "set") {
        std::cout << set(*oid, value_line) << std::endl;
      } else {
        answer(*oid, command == "getnext");
      }
    }
  }

 private:
  void reload() {
    FileStamp now = stamp(objects_path_);
    if (now == stamp_) return;
    std::ifstream in(objects_path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ObjectsFile file;
    if (!parse_objects(text.str(), &file)) return;  // keep the last good one
    file_ = std::move(file);
    stamp_ = now;
    for (const auto& [oid, s] : sets_) {
      auto it = file_.objects.find(oid);
      if (it != file_.objects.end()) it->second = s;
    }
  }

  void answer(const Oid& oid, bool next) {
    auto it = next ? file_.objects.upper_bound(oid) : file_.objects.find(oid);
    if (it == file_.objects.end()) {
      std::cout << "NONE" << std::endl;
      return;
    }
    std::cout << "." << oid_text(it->first) << "\n";
    if (it->second.type == "uptime") {
      long long ticks = (now_ms() - file_.started_ms) / 10;
      std::cout << "timeticks\n" << (ticks < 0 ? 0 : ticks) << std::endl;
    } else {
      std::cout << it->second.type << "\n" << it->second.value << std::endl;
    }
  }

  // value_line: "<type> <value>" as snmpd writes it, e.g. "integer 1414",
  // "string \"text\"", "octet \"00 80\"".
  std::string set(const Oid& oid, const std::string& value_line) {
    auto it = file_.objects.find(oid);
    if (it == file_.objects.end() || !it->second.writable) return "not-writable";
    std::size_t blank = value_line.find(' ');
    std::string type = value_line.substr(0, blank);
    std::string value = blank == std::string::npos ? "" : unquote(value_line.substr(blank + 1));
    if (kind_of(type) != kind_of(it->second.type)) return "wrong-type";
    Served s{type, value, true};
    it->second = s;
    sets_[oid] = s;
    std::ofstream log(sets_path_, std::ios::app | std::ios::binary);
    log << oid_text(oid) << " " << value_line << "\n";
    return "DONE";
  }

  std::string objects_path_;
  std::string sets_path_;
  ObjectsFile file_;
  FileStamp stamp_;
  std::map<Oid, Served> sets_;
};

}  // namespace

int mib_server_main(const std::string& objects, const std::string& sets) {
  // Goes with its snmpd, whatever way snmpd ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::ios::sync_with_stdio(false);
  MibServer(objects, sets).run();
  return 0;
}

}  // namespace testsupport::lab
