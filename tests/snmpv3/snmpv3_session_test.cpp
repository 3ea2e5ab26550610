// SNMPv3 end to end, through the get objects and the session dispatcher,
// against Debian's snmpd with users of every level on loopback; a relay on
// the way counts and keeps the datagrams where a test needs them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Snmp/kxc_get_data.h"
#include "snmp/snmp_support.h"
#include "snmpv3/engine_support.h"
#include "support/udp_responder.h"

namespace {

using namespace snmp_test;
using testsupport::SnmpdV3User;
using testsupport::UdpResponder;
using v3_test::user;
using v3_test::v3_agent;
using Get = CKxcAutoPtr<IKxcGetData>;
using Usm = CKxcAutoPtr<CKxsSnmpUSMTarget>;

// Turns the fixture's protocol name into the target's constant: null, a user without
// authentication, gives 0. Whatever is not exactly "SHA" comes out as MD5, so a user with a third
// hash needs its own branch here, or the client would sign with the wrong algorithm.
int auth_of(const SnmpdV3User& u) {
  if (u.auth == nullptr) return 0;
  return std::string(u.auth) == "SHA" ? IKxsSnmpUSMTarget::AUTH_HMAC_SHA1
                                      : IKxsSnmpUSMTarget::AUTH_HMAC_MD5;
}
// Works like auth_of: null gives 0, "AES" gives AES-128, and every other name falls through to
// DES.
int priv_of(const SnmpdV3User& u) {
  if (u.priv == nullptr) return 0;
  return std::string(u.priv) == "AES" ? IKxsSnmpUSMTarget::PRIV_AES128
                                      : IKxsSnmpUSMTarget::PRIV_DES;
}

// Dereferences the shared agent unchecked, so a test asserts that v3_agent() is not null before it
// asks for the port.
unsigned short agent_port() { return v3_agent()->port(); }

Get get_for(const SnmpdV3User& u, unsigned short port, const char* host = "127.0.0.1",
            int timeout = 3000, unsigned retries = 1) {
  Get get(kxc_create_get_data());
  IKxcNetworkAddress::EProtocol protocol = std::string(host).find(':') != std::string::npos
                                               ? IKxcNetworkAddress::PROTOCOL_UDP6
                                               : IKxcNetworkAddress::PROTOCOL_UDP;
  EXPECT_EQ(get->init(host, protocol, port, IKxsSnmpTarget::VERSION_3, u.name, u.level, auth_of(u),
                      priv_of(u), u.auth_phrase != nullptr ? u.auth_phrase : "",
                      u.priv_phrase != nullptr ? u.priv_phrase : "", "", timeout, retries, 0),
            KXC_OK);
  return get;
}

// A USM target of version 3 for the user, as the get objects build one.
Usm target_for(const SnmpdV3User& u, unsigned short port, int timeout = 3000,
               unsigned retries = 1) {
  Usm made(kxs_create_snmp_usm_target());
  made->set_version(IKxsSnmpTarget::VERSION_3);
  made->set_timeout(timeout);
  made->set_retries(retries);
  made->set_security_name(u.name);
  made->set_security_level(u.level);
  made->set_auth_protocol(auth_of(u));
  made->set_priv_protocol(priv_of(u));
  // For a user without phrases these two setters receive null, where get_for passes an empty
  // string.
  made->set_auth_passphrase(u.auth_phrase);
  made->set_priv_passphrase(u.priv_phrase);
  CKxcAutoPtr<IKxcNetworkAddress> address(kxc_create_network_address_from_text("127.0.0.1", port));
  made->set_address(address.get());
  return made;
}

// Fetches the system description with a new get object on each call, so a caller holds no state
// from one request to the next. The result code comes back through rc, apart from the text, which
// lets a test expect a failure and still count datagrams.
std::string sys_descr(const SnmpdV3User& u, unsigned short port, int* rc) {
  Get get = get_for(u, port);
  EXPECT_EQ(get->add_oid_string(testsupport::kSysDescr, false), KXC_OK);
  CKxcString text;
  *rc = get->get_data(&text);
  return text.get_text();
}

// Forwards every datagram to the agent and its answer back (when one comes
// within wait_ms), keeping what it forwarded.
class Relay {
 public:
  // The handler runs once per datagram and opens a socket of its own for it. An answer that
  // arrives after the wait therefore finds its socket closed and cannot be handed out as the reply
  // to a later request.
  explicit Relay(unsigned short agent, int wait_ms = 3000)
      : responder_([agent, wait_ms](const std::string& request, std::size_t) {
          std::vector<UdpResponder::Reply> replies;
          int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
          // Splits milliseconds into seconds and microseconds: 3000 becomes 3 s and 0 us, 100
          // becomes 0 s and 100000 us.
          timeval wait{wait_ms / 1000, (wait_ms % 1000) * 1000};
          // Without this limit recv would block for good on a request that the agent drops.
          setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
          sockaddr_in to{};
          to.sin_family = AF_INET;
          to.sin_port = htons(agent);
          to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
          char buffer[65536];
          ssize_t n = recv(fd, buffer, sizeof buffer, 0);
          // On a time-out recv returns -1 and the list stays empty, so the client gets no answer,
          // just as if it had asked the agent directly.
          if (n > 0) replies.push_back({std::string(buffer, static_cast<std::size_t>(n))});
          close(fd);
          return replies;
        }) {}
  unsigned short port() const { return responder_.port(); }
  // Counts what the client sent, including datagrams that got no answer; the tests read probes and
  // retries from it.
  std::size_t count() const { return responder_.count(); }
  std::vector<UdpResponder::Received> received() const { return responder_.received(); }

 private:
  UdpResponder responder_;
};

// Runs the same four steps for each fixture user: read one object, walk a table column, set a
// value, and read it back.
TEST(Snmpv3Session, GetWalkAndSetWorkAtEveryLevelAndProtocolPair) {
  ASSERT_NE(v3_agent(), nullptr);
  const int rows = v3_agent()->options().rows;
  int setting = 100;
  for (const SnmpdV3User& u : testsupport::kSnmpdV3Users) {
    SCOPED_TRACE(u.name);
    int rc = 1;
    EXPECT_EQ(sys_descr(u, agent_port(), &rc), "ganlet test agent");
    EXPECT_EQ(rc, KXC_OK);

    Get walk = get_for(u, agent_port());
    std::string column = std::string(testsupport::kAgentTable) + ".2";
    ASSERT_EQ(walk->add_oid_string(column.c_str(), false), KXC_OK);
    CKxcAutoPtr<IKxcPtrList<IKxsPdu>> answers(kxc_create_pdu_list());
    ASSERT_EQ(walk->get_data(answers.get(), column.c_str()), KXC_OK);
    // Has to stop the test on a mismatch, because the loop below steps by the expected row number
    // and would run off a shorter list.
    ASSERT_EQ(answers->get_count(), static_cast<unsigned>(rows));
    CKxcAutoPtr<IKxcListPosition> at(answers->create_position());
    answers->get_head_position(at.get());
    for (int row = 1; row <= rows; ++row, answers->move_next(at.get())) {
      IKxsPdu* answer = answers->get_at(at.get());
      ASSERT_NE(answer, nullptr);
      EXPECT_EQ(text_of(answer->get_var_bind_list()->get_at(0)->get_value()),
                testsupport::agent_row_text(row, v3_agent()->options().string_length));
    }

    // Each user writes a new number (101 for the first, 102 for the next), so a value left by the
    // user before cannot pass for a successful set.
    ++setting;
    std::string writable(testsupport::kAgentWritable);
    // Takes the two-character instance suffix off the OID, since add_oid_string wants the instance
    // "0" as a separate argument. This holds while kAgentWritable ends in a dot and one digit.
    std::string base = writable.substr(0, writable.size() - 2);
    Get set = get_for(u, agent_port());
    ASSERT_EQ(set->add_oid_string(base.c_str(), "0", setting), KXC_OK);
    EXPECT_EQ(set->set_data(), KXC_OK);
    // A second get object asks the agent again, so the check rests on what the agent stored and
    // not on the reply to the set.
    Get check = get_for(u, agent_port());
    ASSERT_EQ(check->add_oid_string(testsupport::kAgentWritable, false), KXC_OK);
    int value = -1;
    EXPECT_EQ(check->get_data(&value), KXC_OK);
    EXPECT_EQ(value, setting);
  }
  // And over IPv6.
  Get get = get_for(user("v3shades"), agent_port(), "::1");
  ASSERT_EQ(get->add_oid_string(testsupport::kSysDescr, false), KXC_OK);
  CKxcString text;
  EXPECT_EQ(get->get_data(&text), KXC_OK);
  EXPECT_STREQ(text.get_text(), "ganlet test agent");
}

// target_for sets no engine id, so the one found afterwards must have been learned during the
// exchange, while the user, level and address must still read as they were set.
TEST(Snmpv3Session, AfterARequestTheTargetHoldsTheAgentsParameters) {
  ASSERT_NE(v3_agent(), nullptr);
  CKxcAutoPtr<IKxsSnmpRequestSession> session(kxs_create_request_session());
  Usm target = target_for(user("v3shaaes"), agent_port());
  Pdu request = pdu(IKxsPdu::TYPE_GET);
  add(request.get(), testsupport::kSysDescr);
  ASSERT_EQ(session->send_sync(request.get(), target.get()), KXC_OK);
  // send_sync puts the answer into the PDU it was given: the same object goes in as a GET and
  // comes out as a RESPONSE.
  EXPECT_EQ(request->get_type(), IKxsPdu::TYPE_RESPONSE);
  EXPECT_EQ(target->get_version(), IKxsSnmpTarget::VERSION_3);
  EXPECT_STREQ(target->get_security_name(), "v3shaaes");
  EXPECT_EQ(target->get_security_level(), IKxsSnmpUSMTarget::AUTH_PRIV);
  EXPECT_STREQ(target->get_context_name(), "");
  EXPECT_STREQ(target->get_address()->get_address(), "127.0.0.1");
  EXPECT_EQ(target->get_address()->get_port(), agent_port());
  // An SNMPv3 engine id has at least five bytes, so a shorter one would mean that discovery did
  // not fill it properly.
  EXPECT_GE(target->get_engine_id()->get_length(), 5u);
}

// The relay's count runs on over both requests: 2 after the first (probe and request), 3 after the
// second, because the target object keeps the engine id it learned.
TEST(Snmpv3Session, ATargetWithAnEngineIdSendsNoProbeAndOneWithoutProbesOnce) {
  ASSERT_NE(v3_agent(), nullptr);
  Relay relay(agent_port());
  CKxcAutoPtr<IKxsSnmpRequestSession> session(kxs_create_request_session());
  Usm target = target_for(user("v3none"), relay.port());
  Pdu request = pdu(IKxsPdu::TYPE_GET);
  add(request.get(), testsupport::kSysDescr);
  ASSERT_EQ(session->send_sync(request.get(), target.get()), KXC_OK);
  EXPECT_EQ(relay.count(), 2u) << "the probe and the request";
  ASSERT_GT(target->get_engine_id()->get_length(), 0u);
  // The same target again: it brings the engine id.
  Pdu again = pdu(IKxsPdu::TYPE_GET);
  // A new PDU is needed because the first one now holds the response.
  add(again.get(), testsupport::kSysDescr);
  ASSERT_EQ(session->send_sync(again.get(), target.get()), KXC_OK);
  EXPECT_EQ(relay.count(), 3u) << "the request alone";
  EXPECT_EQ(text_of(again->get_var_bind_list()->get_at(0)->get_value()), "ganlet test agent");
}

// get_for allows one retry, so a client that took the refusal for silence would send a third
// datagram. A count of 2 shows that the agent's reply ended the request at once.
TEST(Snmpv3Session, AnUnknownUserOrAWrongPhraseFailsSecurityInOneRoundTrip) {
  ASSERT_NE(v3_agent(), nullptr);
  SnmpdV3User unknown = user("v3md5");
  unknown.name = "nobody";
  SnmpdV3User wrong_auth = user("v3shaaes");
  wrong_auth.auth_phrase = "not the auth phrase";
  for (const SnmpdV3User& u : {unknown, wrong_auth}) {
    // Made anew for each user so that the count starts from zero.
    Relay relay(agent_port());
    int rc = 0;
    sys_descr(u, relay.port(), &rc);
    EXPECT_EQ(rc, KXC_E_SECURITY) << u.name;
    EXPECT_EQ(relay.count(), 2u) << u.name << ": the probe and the request";
  }
}

// The agent cannot decrypt the request and drops it, as it drops anything
// it cannot parse: the request times out after its tries.
TEST(Snmpv3Session, AWrongPrivacyPhraseIsATimeOut) {
  ASSERT_NE(v3_agent(), nullptr);
  // One DES and one AES user, so both ciphers go through the undecryptable case.
  for (const char* name : {"v3md5des", "v3shaaes"}) {
    SnmpdV3User u = user(name);
    u.priv_phrase = "not the priv phrase";
    // The relay waits 100 ms for the agent, less than the client's 300 ms, so it has given up on a
    // dropped request before the next try is due.
    Relay relay(agent_port(), 100);
    Get get = get_for(u, relay.port(), "127.0.0.1", 300, 1);
    ASSERT_EQ(get->add_oid_string(testsupport::kSysDescr, false), KXC_OK);
    CKxcString text;
    EXPECT_EQ(get->get_data(&text), KXC_E_TIMEOUT) << name;
    EXPECT_EQ(relay.count(), 3u) << name << ": the probe and two tries";
  }
}

// Two retries make three datagrams and three waits of 300 ms, 900 ms in all. The lower bound of
// 850 ms leaves some room for timer rounding, yet two waits (600 ms) would still fail.
TEST(Snmpv3Session, ASilentAgentTimesOutAfterRetriesPlusOneWaits) {
  UdpResponder silent(
      [](const std::string&, std::size_t) { return std::vector<UdpResponder::Reply>{}; });
  auto start = std::chrono::steady_clock::now();
  Get get = get_for(user("v3sha"), silent.port(), "127.0.0.1", 300, 2);
  ASSERT_EQ(get->add_oid_string(testsupport::kSysDescr, false), KXC_OK);
  CKxcString text;
  EXPECT_EQ(get->get_data(&text), KXC_E_TIMEOUT);
  EXPECT_EQ(silent.count(), 3u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(850));
}

TEST(Snmpv3Session, AnOctetStringGoesWithEveryByte) {
  ASSERT_NE(v3_agent(), nullptr);
  Relay relay(agent_port());
  CKxcAutoPtr<IKxsSnmpRequestSession> session(kxs_create_request_session());
  Usm target = target_for(user("v3none"), relay.port());
  // The explicit length 12 (3 + 1 + 3 + 1 + 4) keeps the embedded zero bytes; built from the
  // pointer alone, the string would end after "bin".
  const std::string binary("bin\0ary\0data", 12);
  Pdu request = pdu(IKxsPdu::TYPE_SET);
  add(request.get(), testsupport::kSysContact, octets(KXC_ASN_OCTET_STRING, binary));
  EXPECT_EQ(session->send_sync(request.get(), target.get()), KXC_OK);
  // Without privacy the value is readable on the wire: whole, with its length.
  auto received = relay.received();
  ASSERT_EQ(received.size(), 2u);
  // Entry 0 is the probe and entry 1 the SET. The value is looked for in its BER form: tag 04 for
  // an octet string, length 0c for 12, then the bytes. A client that cut at the first zero would
  // send length 3.
  EXPECT_NE(received[1].bytes.find(std::string("\x04\x0c", 2) + binary), std::string::npos);
}

// Every request has its own get object, so the threads share just the agent and the atomic
// counter. Four threads of 25 requests must give 100 right answers.
TEST(Snmpv3SessionThreads, FourThreadsOfTwentyFiveRequestsAtOnce) {
  ASSERT_NE(v3_agent(), nullptr);
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (const char* name : {"v3none", "v3md5aes", "v3shades", "v3shortmd5"}) {
    // The name is captured by value because the loop variable changes while the thread runs; the
    // counter is captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, name] {
      for (int i = 0; i < 25; ++i) {
        int rc = 1;
        if (sys_descr(user(name), agent_port(), &rc) == "ganlet test agent" && rc == KXC_OK) {
          ++answered;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(answered.load(), 100);
}

// Each round builds and drops a whole get object, with its probe and keys, so anything left behind
// would add up. A sanitized build does 100 rounds instead of 1000.
TEST(Snmpv3Session, AThousandRequestsLeaveDescriptorsAndMemoryFlat) {
  ASSERT_NE(v3_agent(), nullptr);
  v3_test::expect_flat(GANLET_SANITIZED ? 100 : 1000, [] {
    int rc = 1;
    return sys_descr(user("v3md5des"), agent_port(), &rc) == "ganlet test agent" && rc == KXC_OK;
  });
}

}  // namespace
