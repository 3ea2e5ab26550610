// The engine-id probe to the broadcast address, answered by agents behind a
// bridge that each test builds inside its own namespace: a callback that
// keeps the request outstanding hears every agent, and a socket without
// the broadcast switch refuses the send.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "snmpv3/engine_support.h"
#include "support/netns.h"
#include "support/snmp_lan.h"

namespace {

using namespace v3_test;

struct Heard {
  std::multiset<std::string> senders;
  std::set<std::string> engine_ids;
  int timeouts = 0;
};

Heard* g_heard = nullptr;

// Takes every report and keeps the request going until it times out.
int collect(int operation, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic) {
  auto* state = static_cast<SKxsEngineSynchState*>(magic);
  if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr &&
      pdu->command == SNMP_MSG_REPORT) {
    std::size_t length = 0;
    const char* sender = kxs_engine_pdu_sender(pdu, &length);
    g_heard->senders.insert(sender != nullptr ? std::string(sender, length) : "?");
    g_heard->engine_ids.insert(std::string(reinterpret_cast<const char*>(pdu->securityEngineID),
                                           pdu->securityEngineIDLen));
    return KXS_ENGINE_TAKEN_KEEP;
  }
  if (operation == NETSNMP_CALLBACK_OP_TIMED_OUT) {
    ++g_heard->timeouts;
    state->waiting = 0;
    state->status = STAT_TIMEOUT;
  }
  return KXS_ENGINE_TAKEN;
}

// A probe session to the broadcast address: no probe of its own first.
int open_probe_session(Session* session, netsnmp_session* record, bool broadcast) {
  int rc = session->open(record);
  if (rc != KXC_OK) return rc;
  session->record()->flags |= SNMP_FLAGS_DONT_PROBE;
  return broadcast ? kxs_engine_set_broadcast(session->get()) : KXC_OK;
}

TEST(EngineBroadcast, AProbeToTheBroadcastAddressHearsEveryAgentUntilItTimesOut) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  testsupport::SnmpdOptions options;
  options.v3_users = true;
  std::string error;
  ASSERT_TRUE(lan.start(3, &error, options)) << error;

  Heard heard;
  g_heard = &heard;
  auto start = std::chrono::steady_clock::now();
  int status = -1;
  {
    CKxsEngineBracket bracket;
    ASSERT_EQ(bracket.status(), KXC_OK);
    UserRecord record(user("v3none"), "255.255.255.255:161", tries(1, 600000));
    Session session;
    ASSERT_EQ(open_probe_session(&session, record.get(), true), KXC_OK);
    netsnmp_pdu* answer = nullptr;
    status = kxs_engine_synch_response(session.get(), kxs_engine_probe_pdu(), &answer, collect);
    EXPECT_EQ(answer, nullptr);
  }
  auto took = std::chrono::steady_clock::now() - start;
  g_heard = nullptr;

  EXPECT_EQ(status, STAT_TIMEOUT);
  EXPECT_EQ(heard.timeouts, 1);
  // Each agent answers each of the two tries; the answers to the first try
  // that come after the resend carry an old message id and are dropped.
  std::set<std::string> senders(heard.senders.begin(), heard.senders.end());
  EXPECT_EQ(senders, (std::set<std::string>{lan.address(0), lan.address(1), lan.address(2)}));
  EXPECT_GE(heard.senders.size(), 3u);
  EXPECT_EQ(heard.engine_ids.size(), 3u) << "each agent has an engine id of its own";
  // Not ended by the first answer: after both tries' time-outs.
  EXPECT_GE(took, std::chrono::milliseconds(1150));
}

TEST(EngineBroadcast, ASendTheSocketRefusesIsTheEnginesSendFailure) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::SnmpLan lan;
  std::string error;
  ASSERT_TRUE(lan.start(0, &error)) << error;
  CKxsEngineBracket bracket;
  UserRecord record(user("v3none"), "255.255.255.255:161", tries(0, 500000));
  Session session;
  ASSERT_EQ(open_probe_session(&session, record.get(), false), KXC_OK);
  netsnmp_pdu* answer = nullptr;
  EXPECT_EQ(kxs_engine_synch_response(session.get(), kxs_engine_probe_pdu(), &answer, collect),
            STAT_ERROR);
  EXPECT_EQ(session.error(), SNMPERR_BAD_SENDTO);
  EXPECT_NE(session.record()->s_errno, 0);
  EXPECT_EQ(answer, nullptr);
}

}  // namespace
