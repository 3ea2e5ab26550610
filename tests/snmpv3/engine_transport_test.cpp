// The engine's sessions over the library's sockets, against Debian's snmpd
// with users of every level on loopback: answers and their senders, the
// engine's retransmission over our wait, peer names, and failures.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "snmpv3/engine_support.h"
#include "support/alloc_failure.h"
#include "support/udp_responder.h"

namespace {

using namespace v3_test;

std::string peer_v4() { return "127.0.0.1:" + std::to_string(v3_agent()->port()); }
std::string peer_v6() { return "udp6:[::1]:" + std::to_string(v3_agent()->port()); }

TEST(EngineTransport, PeerNamesNameTheAgentsAddress) {
  using P = IKxcNetworkAddress;
  const struct {
    const char* name;
    const char* text;
    P::EProtocol protocol;
    unsigned short port;
  } good[] = {
      {"192.0.2.7", "192.0.2.7", P::PROTOCOL_UDP, 161},
      {"192.0.2.7:1161", "192.0.2.7", P::PROTOCOL_UDP, 1161},
      {"udp:192.0.2.7:162", "192.0.2.7", P::PROTOCOL_UDP, 162},
      {"udp6:[2001:db8::5]:161", "2001:db8::5", P::PROTOCOL_UDP6, 161},
      {"udp6:[::1]", "::1", P::PROTOCOL_UDP6, 161},
      {"udp6:fe80::1", "fe80::1", P::PROTOCOL_UDP6, 161},
      {"ipx:00000001:00a0c9123456/36879", "00000001:00a0c9123456", P::PROTOCOL_IPX, 36879},
      {"ipx:00000001:00a0c9123456", "00000001:00a0c9123456", P::PROTOCOL_IPX, 36879},
  };
  for (const auto& c : good) {
    IKxcNetworkAddress* address = nullptr;
    ASSERT_EQ(kxs_engine_peer_address(c.name, &address), KXC_OK) << c.name;
    EXPECT_STREQ(address->get_address(), c.text) << c.name;
    EXPECT_EQ(address->get_protocol(), c.protocol) << c.name;
    EXPECT_EQ(address->get_port(), c.port) << c.name;
    address->release();
  }
  const char* bad[] = {"",
                       "printer.example:161",  // no host name is looked up
                       "192.0.2.7:",
                       "192.0.2.7:0",
                       "192.0.2.7:65536",
                       "192.0.2.7:16x",
                       "udp6:[::1",
                       "udp6:[::1]x",
                       "udp6:192.0.2.7",  // a text of another transport
                       "udp:::1",
                       "ipx:00000001:00a0c9123456/",
                       "tcp:192.0.2.7:161"};
  for (const char* name : bad) {
    IKxcNetworkAddress* address = reinterpret_cast<IKxcNetworkAddress*>(1);
    EXPECT_EQ(kxs_engine_peer_address(name, &address), KXC_E_INVALID_ARG) << name;
    EXPECT_EQ(address, nullptr) << name;
  }
}

TEST(EngineTransport, EveryLevelAndProtocolPairIsAnsweredWithItsSendersText) {
  ASSERT_NE(v3_agent(), nullptr);
  for (const SnmpdV3User& u : testsupport::kSnmpdV3Users) {
    if (u.auth_key != nullptr) continue;  // the short phrases have a test of their own
    Outcome got = get_sys_descr(u, peer_v4());
    EXPECT_EQ(got.status, STAT_SUCCESS) << u.name << " error " << got.error;
    EXPECT_EQ(got.text, "ganlet test agent") << u.name;
    EXPECT_EQ(got.sender, "127.0.0.1") << u.name;
  }
  Outcome got = get_sys_descr(user("v3shaaes"), peer_v6());
  EXPECT_EQ(got.status, STAT_SUCCESS) << got.error;
  EXPECT_EQ(got.text, "ganlet test agent");
  EXPECT_EQ(got.sender, "::1");
}

// The engine refuses phrases under 8 characters; the agent was given the
// keys of "abc" and "xyz" computed elsewhere.
TEST(EngineTransport, AThreeCharacterPassPhraseWorksAgainstAUserConfiguredWithItsKey) {
  ASSERT_NE(v3_agent(), nullptr);
  for (const char* name : {"v3shortmd5", "v3shortsha"}) {
    const SnmpdV3User& u = user(name);
    ASSERT_EQ(std::string(u.auth_phrase).size(), 3u);
    Outcome got = get_sys_descr(u, peer_v4());
    EXPECT_EQ(got.status, STAT_SUCCESS) << name << " error " << got.error;
    EXPECT_EQ(got.text, "ganlet test agent") << name;
  }
}

TEST(EngineTransport, AWrongPhraseOrUnknownUserEndsWithTheAgentsReport) {
  ASSERT_NE(v3_agent(), nullptr);
  SnmpdV3User wrong = user("v3sha");
  wrong.auth_phrase = "not the phrase";
  SnmpdV3User unknown = user("v3md5");
  unknown.name = "nobody";
  const struct {
    const SnmpdV3User& user;
    int error;
  } cases[] = {{wrong, SNMPERR_AUTHENTICATION_FAILURE}, {unknown, SNMPERR_UNKNOWN_USER_NAME}};
  for (const auto& c : cases) {
    Outcome got = get_sys_descr(c.user, peer_v4(), tries(0, 3000000));
    EXPECT_EQ(got.status, STAT_ERROR) << c.user.name;
    EXPECT_EQ(got.error, c.error) << c.user.name;
  }
}

// The engine's clock decides the resend and the end; the wait between is
// spent in our socket.
TEST(EngineTransport, ASilentAgentHearsTheRequestOncePerTryAndTheRequestTimesOut) {
  testsupport::UdpResponder silent([](const std::string&, std::size_t) {
    return std::vector<testsupport::UdpResponder::Reply>{};
  });
  auto start = std::chrono::steady_clock::now();
  Outcome got =
      get_sys_descr(user("v3md5"), "127.0.0.1:" + std::to_string(silent.port()), tries(1, 500000));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got.status, STAT_TIMEOUT);
  EXPECT_EQ(got.error, SNMPERR_TIMEOUT);
  auto received = silent.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].bytes.size(), received[1].bytes.size());
  // Generous lower bounds: the responder's thread notes a datagram when it
  // gets to run, so under load the gap it sees can shrink; the caller's clock
  // cannot be shortened, only lengthened.
  EXPECT_GE(received[1].at - received[0].at, std::chrono::milliseconds(250));
  EXPECT_GE(took, std::chrono::milliseconds(800));
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(EngineTransport, NothingIsSentWithoutASessionOfOurs) {
  CKxsEngineBracket bracket;
  ASSERT_EQ(bracket.status(), KXC_OK);
  void* handle = reinterpret_cast<void*>(1);
  EXPECT_EQ(kxs_engine_open_session(nullptr, &handle), KXC_E_INVALID_ARG);
  EXPECT_EQ(handle, nullptr);
  UserRecord record(user("v3none"), "no-such-host:161");
  EXPECT_EQ(kxs_engine_open_session(record.get(), &handle), KXC_E_INVALID_ARG);
  EXPECT_EQ(kxs_engine_open_session(record.get(), nullptr), KXC_E_INVALID_ARG);
  Answer answer;
  EXPECT_EQ(kxs_engine_synch_response(nullptr, get_request({testsupport::kSysDescr}), &answer.pdu),
            STAT_ERROR);
  EXPECT_EQ(answer.pdu, nullptr);
  EXPECT_EQ(kxs_engine_set_broadcast(nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(kxs_engine_pdu_sender(nullptr, nullptr), nullptr);
}

TEST(EngineTransport, NoMemoryAtAnyStepFailsTheRequestWithoutCrashOrLeak) {
  ASSERT_NE(v3_agent(), nullptr);
  // The library's process-wide objects (log sessions, the socket utility)
  // are made by a first operation, whose failure to make them is no failure.
  ASSERT_EQ(get_sys_descr(user("v3md5des"), peer_v4()).status, STAT_SUCCESS);
  unsigned out_of_memory = 0;
  unsigned failed = testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
    CKxsEngineBracket bracket;
    UserRecord record(user("v3md5des"), peer_v4());
    f.arm();
    Session session;
    int rc = bracket.status() != KXC_OK ? bracket.status() : session.open(record.get());
    int status = -1;
    std::string text;
    if (rc == KXC_OK) {
      Answer answer;
      status = kxs_engine_synch_response(session.get(), get_request({testsupport::kSysDescr}),
                                         &answer.pdu);
      text = answer.first_text();
    }
    if (!f.disarm()) {
      EXPECT_EQ(rc, KXC_OK);
      EXPECT_EQ(status, STAT_SUCCESS);
      EXPECT_EQ(text, "ganlet test agent");
    } else {
      // Failed, one way or another, and said so.
      EXPECT_TRUE(rc != KXC_OK || status != STAT_SUCCESS);
      if (rc == KXC_E_OUT_OF_MEMORY) ++out_of_memory;
    }
  });
  EXPECT_GT(failed, 3u);
  EXPECT_GT(out_of_memory, 0u);
}

}  // namespace
