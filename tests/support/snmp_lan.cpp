/*
 * Builds a bridge in the caller's namespace, then for each agent a holder process with its own
 * network namespace, joined to the bridge by a veth pair. start() clears an earlier network,
 * checks the namespace and adds nodes in order; add_node() wires one up before launching its agent
 * there. A failed start leaves the partial network recorded in nodes_ and bridge_, which stop(),
 * also run by the destructor, takes down.
 */
#include "support/snmp_lan.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "support/command.h"
#include "support/netns.h"

namespace testsupport {

namespace {

const char kBridge[] = "gl0";

// Turns off duplicate address detection, so that IPv6 addresses are usable
// at once, in the namespace of the caller.
void no_dad() {
  for (const char* path :
       {"/proc/sys/net/ipv6/conf/all/accept_dad", "/proc/sys/net/ipv6/conf/default/accept_dad"}) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      (void)!write(fd, "0", 1);
      close(fd);
    }
  }
}

// A child that does nothing but hold a new network namespace open.
pid_t start_holder() {
  // The pipe tells the parent when the child's namespace is ready; until then its /proc entry
  // would still name the parent's namespace.
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come, so a changed parent
    // id ends the child here.
    if (getppid() != parent || unshare(CLONE_NEWNET) != 0) _exit(1);
    // These settings belong to a namespace, so the new one needs them too, before an interface is
    // moved in.
    no_dad();
    (void)!write(ready[1], "1", 1);
    for (;;) pause();
  }
  // With the parent's write end closed, a child that exits early makes the read return 0 instead
  // of blocking.
  close(ready[1]);
  char c = 0;
  bool ok = pid > 0 && read(ready[0], &c, 1) == 1;
  close(ready[0]);
  if (!ok && pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// Runs one ip command, inside the namespace of process `netns` when that is above 0. On failure
// `error` gets the command line and its output.
bool ip(const std::vector<std::string>& args, std::string* error, pid_t netns = 0) {
  std::vector<std::string> argv;
  if (netns > 0) argv = {"nsenter", "--net=/proc/" + std::to_string(netns) + "/ns/net"};
  argv.push_back("ip");
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  if (run_command(argv, &out) == 0) return true;
  *error = "ip";
  for (const std::string& a : args) *error += " " + a;
  *error += ": " + out;
  return false;
}

}  // namespace

SnmpLan::~SnmpLan() { stop(); }

std::string SnmpLan::address(std::size_t i) const { return "10.77.0." + std::to_string(11 + i); }

bool SnmpLan::start(int agents, std::string* error, const SnmpdOptions& options) {
  std::vector<SnmpdOptions> each;
  for (int i = 0; i < agents; ++i) {
    each.push_back(options);
    each.back().sys_descr = options.sys_descr + " " + std::to_string(i + 1);
  }
  return start(each, error);
}

bool SnmpLan::start(const std::vector<SnmpdOptions>& agents, std::string* error) {
  stop();
  if (!in_private_netns()) {
    *error = "not inside a private network namespace";
    return false;
  }
  no_dad();
  if (!ip({"link", "add", kBridge, "type", "bridge"}, error)) return false;
  // Set as soon as the bridge exists, so that stop() removes it even if a later step fails.
  bridge_ = true;
  if (!ip({"link", "set", kBridge, "up"}, error) ||
      !ip({"addr", "add", "10.77.0.1/24", "dev", kBridge}, error) ||
      !ip({"route", "add", "default", "dev", kBridge}, error)) {
    return false;
  }
  for (std::size_t i = 0; i < agents.size(); ++i) {
    if (!add_node(i, agents[i], error)) return false;
  }
  return true;
}

bool SnmpLan::add_node(std::size_t i, SnmpdOptions options, std::string* error) {
  // The node is stored before anything can fail, so stop() can find and reap its holder.
  nodes_.emplace_back();
  Node& node = nodes_.back();
  node.holder = start_holder();
  if (node.holder < 0) {
    *error = "cannot make a network namespace";
    return false;
  }
  std::string host_end = "gh" + std::to_string(i);
  std::string agent_end = "ga" + std::to_string(i);
  pid_t ns = node.holder;
  // The agent's end has to be in the holder's namespace before it is configured, since the last
  // three commands run there.
  if (!ip({"link", "add", host_end, "type", "veth", "peer", "name", agent_end}, error) ||
      !ip({"link", "set", agent_end, "netns", std::to_string(ns)}, error) ||
      !ip({"link", "set", host_end, "master", kBridge, "up"}, error) ||
      !ip({"link", "set", "lo", "up"}, error, ns) ||
      !ip({"addr", "add", address(i) + "/24", "dev", agent_end}, error, ns) ||
      !ip({"link", "set", agent_end, "up"}, error, ns)) {
    return false;
  }
  // Cuts the address out of the listing: "inet6 fe80::1/64" yields "fe80::1". It stays empty if
  // none is listed, which does not fail the start.
  std::string out;
  run_command({"nsenter", "--net=/proc/" + std::to_string(ns) + "/ns/net", "ip", "-6", "-o", "addr",
               "show", "dev", agent_end, "scope", "link"},
              &out);
  std::size_t at = out.find("inet6 ");
  if (at != std::string::npos) {
    at += 6;
    node.link_local = out.substr(at, out.find('/', at) - at);
  }

  options.netns_holder = ns;
  node.agent = std::make_unique<SnmpdAgent>(std::move(options));
  return node.agent->start(error);
}

void SnmpLan::stop() {
  // Each agent is stopped before the holder that keeps its namespace open. Repeated calls are
  // harmless, because the list and the flag are cleared.
  for (Node& node : nodes_) {
    if (node.agent) node.agent->stop();
    if (node.holder > 0) {
      kill(node.holder, SIGKILL);
      waitpid(node.holder, nullptr, 0);
    }
  }
  nodes_.clear();
  if (bridge_) {
    std::string ignored;
    ip({"link", "del", kBridge}, &ignored);
    bridge_ = false;
  }
}

}  // namespace testsupport
