// A small network of agents for broadcast and multicast tests, built inside
// the private namespace that in_netns.sh gives the test program: a bridge
// with 10.77.0.1/24, a default route to it, and behind it each agent in a
// network namespace of its own (a veth pair to the bridge), listening on port
// 161. Nothing of it reaches the machine's own network. Call it only after
// REQUIRE_PRIVATE_NETNS().
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/snmpd_fixture.h"

namespace testsupport {

class SnmpLan {
 public:
  SnmpLan() = default;
  ~SnmpLan();
  SnmpLan(const SnmpLan&) = delete;
  SnmpLan& operator=(const SnmpLan&) = delete;

  // Agent i answers with sysDescr "<options.sys_descr> <i + 1>".
  bool start(int agents, std::string* error, const SnmpdOptions& options = {});
  // One agent per entry, each with its options as given.
  bool start(const std::vector<SnmpdOptions>& agents, std::string* error);
  void stop();

  std::size_t size() const { return nodes_.size(); }
  // "10.77.0.<11 + i>"
  std::string address(std::size_t i) const;
  // The agent's IPv6 link-local address, without a zone.
  const std::string& address6(std::size_t i) const { return nodes_[i].link_local; }
  SnmpdAgent& agent(std::size_t i) { return *nodes_[i].agent; }

 private:
  struct Node {
    pid_t holder = -1;
    std::string link_local;
    std::unique_ptr<SnmpdAgent> agent;
  };
  bool add_node(std::size_t i, SnmpdOptions options, std::string* error);

  bool bridge_ = false;
  std::vector<Node> nodes_;
};

}  // namespace testsupport
