// The test peers themselves: the private snmpd answers as configured, the
// byte-level messages agree with Debian's net-snmp tools, and the scripted
// responder answers from the ports it says.
#include "support/snmpd_fixture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/command.h"
#include "support/snmp_wire.h"
#include "support/udp_responder.h"

namespace {

using testsupport::agent_cell;
using testsupport::SnmpdAgent;

// -On and -Oq make each binding print as a numeric identifier and a bare value, which the tests
// compare as whole text. A non-zero exit status fails the calling test and shows the tool's
// output, but the output is still returned.
std::string get(const SnmpdAgent& agent, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"snmpget", "-On", "-Oq", "-t", "2", "-r", "1"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  EXPECT_EQ(agent.run_tool(argv, &out), 0) << out;
  return out;
}

TEST(SnmpdFixture, AnswersGetsOverBothFamiliesAndBothVersions) {
  SnmpdAgent* agent = testsupport::shared_snmpd();
  ASSERT_NE(agent, nullptr);
  for (std::string version : {"1", "2c"}) {
    for (const std::string& endpoint : {agent->endpoint_v4(), agent->endpoint_v6()}) {
      SCOPED_TRACE(version + " " + endpoint);
      std::string out = get(*agent, {"-v", version, "-c", "public", endpoint,
                                     testsupport::kSysDescr, agent_cell(2, 7), agent_cell(3, 7)});
      // Row 7 of column 3 holds 7 * 1000; the quotes around the strings come from snmpget.
      EXPECT_EQ(out, std::string(".") + testsupport::kSysDescr + " \"ganlet test agent\"\n." +
                         agent_cell(2, 7) + " \"" +
                         testsupport::agent_row_text(7, agent->options().string_length) + "\"\n." +
                         agent_cell(3, 7) + " 7000\n");
    }
  }
}

TEST(SnmpdFixture, ViewEndAndWritesFollowTheCommunities) {
  SnmpdAgent* agent = testsupport::shared_snmpd();
  ASSERT_NE(agent, nullptr);
  std::string out;
  // The read-only view ends with the writable object.
  EXPECT_NE(agent->run_tool({"snmpgetnext", "-v1", "-c", "public", "-On", agent->endpoint_v4(),
                             testsupport::kAgentWritable},
                            &out),
            0);
  // Version 1 reports the end of the view as the error noSuchName, with a failing exit status;
  // version 2c would answer with the value endOfMibView instead.
  EXPECT_NE(out.find("noSuchName"), std::string::npos) << out;
  EXPECT_NE(agent->run_tool({"snmpset", "-v1", "-c", "public", "-On", agent->endpoint_v4(),
                             testsupport::kAgentWritable, "i", "5"},
                            &out),
            0);
  EXPECT_EQ(agent->run_tool({"snmpset", "-v1", "-c", "private", "-On", "-Oq", agent->endpoint_v4(),
                             testsupport::kAgentWritable, "i", "5"},
                            &out),
            0)
      << out;
  EXPECT_EQ(get(*agent, {"-v1", "-c", "public", agent->endpoint_v4(), testsupport::kAgentWritable}),
            std::string(".") + testsupport::kAgentWritable + " 5\n");
}

TEST(SnmpdFixture, StopsByPidAndStartsAgainOnANewPort) {
  SnmpdAgent agent(testsupport::SnmpdOptions{.rows = 3, .sys_descr = "second agent"});
  std::string error;
  ASSERT_TRUE(agent.start(&error)) << error;
  pid_t pid = agent.pid();
  EXPECT_NE(get(agent, {"-v1", "-c", "public", agent.endpoint_v4(), testsupport::kSysDescr})
                .find("second agent"),
            std::string::npos);
  agent.stop();
  EXPECT_FALSE(agent.running());
  // Signal 0 only checks that the process exists. An ended child that nobody waited for would
  // still count, so this also requires stop() to have it reaped.
  EXPECT_NE(kill(pid, 0), 0);
  ASSERT_TRUE(agent.start(&error)) << error;
  EXPECT_TRUE(agent.running());
}

TEST(SnmpWire, MessagesAgreeWithTheNetSnmpTools) {
  // snmpget asks the responder; the responder decodes the request with our
  // reader and answers with our writer; snmpget must print the answer.
  testsupport::UdpResponder responder([](const std::string& request, std::size_t) {
    auto m = testsupport::wire::decode(request);
    // An undecodable request gets no answer, so snmpget would time out and the exit status check
    // in get() would fail.
    if (!m) return std::vector<testsupport::UdpResponder::Reply>{};
    testsupport::wire::Message a = testsupport::wire::answer(*m);
    // The request must carry at least two bindings. 300 octets exceed the 127 that a one-octet
    // length can express, so the writer has to use the long form, such as 82 01 2C.
    a.bindings[1] = testsupport::wire::octets(a.bindings[1].oid, std::string(300, 'z'));
    return std::vector<testsupport::UdpResponder::Reply>{{testsupport::wire::encode(a)}};
  });
  // The agent only lends its tool environment here; the request goes to the responder.
  SnmpdAgent* agent = testsupport::shared_snmpd();
  ASSERT_NE(agent, nullptr);
  std::string endpoint = "udp:127.0.0.1:" + std::to_string(responder.port());
  // The second identifier exercises the base-128 coding: 4294967295 is the largest number SNMP
  // allows in an identifier and takes five octets, 128 is the smallest that takes two.
  std::string out = get(
      *agent, {"-v2c", "-c", "abc", endpoint, "1.3.6.1.2.1.1.5.0", "1.3.6.1.4.1.4294967295.128"});
  EXPECT_EQ(
      out, ".1.3.6.1.2.1.1.5.0 1\n.1.3.6.1.4.1.4294967295.128 \"" + std::string(300, 'z') + "\"\n");
  // One request means that snmpget accepted the first answer and did not use its retry.
  ASSERT_EQ(responder.count(), 1u);
  auto request = testsupport::wire::decode(responder.received()[0].bytes);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->version, 1);
  EXPECT_EQ(request->community, "abc");
  EXPECT_EQ(request->pdu_tag, 0xA0);
  // Without its first octet, the tag of the outer sequence, the message must be rejected.
  EXPECT_FALSE(testsupport::wire::decode(responder.received()[0].bytes.substr(1)));
}

TEST(UdpResponder, AnswersFromEitherPortAfterItsDelay) {
  // The first answer echoes the datagram with its number, "hi" and 0 giving "hi0"; the second
  // leaves from the other socket after 20 ms.
  testsupport::UdpResponder responder([](const std::string& request, std::size_t index) {
    return std::vector<testsupport::UdpResponder::Reply>{{request + std::to_string(index)},
                                                         {"late", true, 20}};
  });
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(responder.port());
  ASSERT_EQ(sendto(fd, "hi", 2, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 2);
  // Bounds the wait: a missing answer makes recvfrom return -1 after two seconds instead of
  // blocking the test.
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::vector<std::pair<std::string, int>> got;
  for (int i = 0; i < 2; ++i) {
    char buf[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    ASSERT_GT(n, 0);
    got.emplace_back(std::string(buf, static_cast<std::size_t>(n)), ntohs(from.sin_port));
  }
  close(fd);
  EXPECT_EQ(got[0], std::make_pair(std::string("hi0"), static_cast<int>(responder.port())));
  EXPECT_EQ(got[1], std::make_pair(std::string("late"), static_cast<int>(responder.other_port())));
  EXPECT_EQ(responder.count(), 1u);
}

}  // namespace
