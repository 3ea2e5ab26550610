// Request sessions through the dispatcher: against Debian's snmpd for what
// real agents do, and against a scripted UDP peer for what they never do.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kxc_socket_api.h"
#include "platform/module.h"
#include "platform/winsock.h"
#include "session_support.h"
#include "support/alloc_failure.h"
#include "support/snmpd_fixture.h"

namespace {

using namespace snmp_test;
using testsupport::agent_cell;
using testsupport::UdpResponder;

// The agent answers every request; on a machine under load its table script
// may take more than a second, so it gets time and tries to spare.
constexpr int kAgentTimeout = 5000;
// With two retries a request makes up to three tries, so an agent that stays silent costs a test
// about 15 seconds per message before the time-out is reported.
constexpr unsigned kAgentRetries = 2;

// ---------------------------------------------------------------------------
// The dispatcher

TEST(SessionDispatcher, RefusesEveryKindAndVersionNoSessionServes) {
  Session session = dispatcher();
  Pdu p = request({testsupport::kSysDescr});
  // Kind 0 creates the community target, kind 1 the USM one. The agent tests below use versions 0
  // and 1 with a community target, so the same numbers on a USM target must be refused, and so
  // must -1 on both.
  struct Case {
    int kind;
    int version;
  } cases[] = {{0, 2}, {0, -1}, {0, 3}, {1, 0}, {1, 1}, {1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " version " << c.version);
    // The cast to the common base gives both arms of the conditional one type.
    Target t(c.kind == 0 ? static_cast<IKxsSnmpTarget*>(kxs_create_snmp_c_target())
                         : kxs_create_snmp_usm_target());
    t->set_version(c.version);
    // The address is complete, so the version is what is left to refuse. No peer is set up on the
    // port: the expected result is an argument error, not a time-out.
    t->set_address(address("127.0.0.1", 9).get());
    IKxsSnmpPacketList* list = nullptr;
    EXPECT_EQ(session->send_sync(p.get(), t.get()), KXC_E_INVALID_ARG);
    EXPECT_EQ(session->send_broad_cast_sync(p.get(), t.get(), &list), KXC_E_INVALID_ARG);
    // A refused collection must leave the caller's list pointer null, so there is nothing to
    // release on this path.
    EXPECT_EQ(list, nullptr);
  }
}

TEST(SessionDispatcher, NullArgumentsAndMissingAddressesAreRefused) {
  Session session = dispatcher();
  Pdu p = request({testsupport::kSysDescr});
  CTarget t = community_target("public");  // no address
  // Each call below leaves out one thing, so a refusal can be traced to it. The calls that pass
  // both PDU and target still fail because the target has no address, except the one that also
  // lacks the out pointer.
  IKxsSnmpPacketList* list = nullptr;
  EXPECT_EQ(session->send_sync(nullptr, t.get()), KXC_E_INVALID_ARG);
  EXPECT_EQ(session->send_sync(p.get(), nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(session->send_sync(static_cast<IKxsSnmpPacket*>(nullptr)), KXC_E_INVALID_ARG);
  EXPECT_EQ(session->send_sync(p.get(), t.get()), KXC_E_INVALID_ARG);
  EXPECT_EQ(session->send_broad_cast_sync(p.get(), t.get(), nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(session->send_broad_cast_sync(p.get(), t.get(), &list), KXC_E_INVALID_ARG);
  EXPECT_EQ(session->send_broad_cast_sync(static_cast<IKxsSnmpPacket*>(nullptr), &list),
            KXC_E_INVALID_ARG);
  // A packet with neither PDU nor target set: the packet form has to check what it holds as well
  // as the pointer it is given.
  Packet empty = new_packet();
  EXPECT_EQ(session->send_sync(empty.get()), KXC_E_INVALID_ARG);
}

// ---------------------------------------------------------------------------
// A real agent

TEST(AgentRequests, GetsSeveralObjectsInBothVersionsOverBothFamilies) {
  testsupport::SnmpdAgent* agent = testsupport::shared_snmpd();
  ASSERT_NE(agent, nullptr);
  // The text in column 2 depends on the length the agent was started with, so the expected value
  // is built from the agent's own options instead of a constant.
  int length = agent->options().string_length;
  for (int version : {0, 1}) {
    for (const char* host : {"127.0.0.1", "::1"}) {
      SCOPED_TRACE(testing::Message() << "version " << version << " " << host);
      Session session = dispatcher();
      CTarget t = target_at(host, agent->port(), "public", version, kAgentTimeout, kAgentRetries);
      // The five objects mix value kinds: text, an object identifier, the row number, the row text
      // and a counter. Row 7 gives 7 in column 1 and 7 * 1000 = 7000 in column 3.
      Pdu p = request({testsupport::kSysDescr, testsupport::kSysObjectId, agent_cell(1, 7),
                       agent_cell(2, 7), agent_cell(3, 7)});
      ASSERT_EQ(session->send_sync(p.get(), t.get()), KXC_OK);
      EXPECT_EQ(p->get_type(), IKxsPdu::TYPE_RESPONSE);
      EXPECT_EQ(p->get_error_status(), 0);
      EXPECT_EQ(values_of(p.get()),
                (std::vector<std::string>{"ganlet test agent", "1.3.6.1.4.1.8072.3.2.10", "7",
                                          testsupport::agent_row_text(7, length), "7000"}));
      // The value text alone would not tell a counter from a plain integer, so the decoded type is
      // checked too.
      EXPECT_EQ(p->get_var_bind_list()->get_at(4)->get_value()->get_type(), KXC_ASN_COUNTER);
      // The target is checked after the call because the answer must leave it naming the same
      // agent, with the same version and community.
      EXPECT_EQ(std::string(t->get_address()->get_address()), host);
      EXPECT_EQ(t->get_address()->get_port(), agent->port());
      EXPECT_EQ(t->get_version(), version);
      EXPECT_STREQ(t->get_community(), "public");
    }
  }
}

TEST(AgentRequests, ThePacketFormGivesPduAndTargetBackWithTheAnswer) {
  testsupport::SnmpdAgent* agent = testsupport::shared_snmpd();
  ASSERT_NE(agent, nullptr);
  Session session = dispatcher();
  Packet packet = new_packet();
  // detach() ends the smart pointer's hold on the object, so from here on the packet is its
  // holder. The same goes for the target below.
  packet->set_pdu(request({agent_cell(1, 3)}).detach());
  packet->set_target(
      target_at("127.0.0.1", agent->port(), "public", 0, kAgentTimeout, kAgentRetries).detach());
  ASSERT_EQ(session->send_sync(packet.get()), KXC_OK);
  ASSERT_NE(packet->get_pdu(), nullptr);
  ASSERT_NE(packet->get_target(), nullptr);
  EXPECT_EQ(values_of(packet->get_pdu()), std::vector<std::string>{"3"});
  // And when the request fails, the caller still gets both back.
  packet->get_target()->set_version(2);
  // Version 2 is one that no session serves, which makes the second send fail before a new answer
  // could replace the PDU.
  EXPECT_EQ(session->send_sync(packet.get()), KXC_E_INVALID_ARG);
  EXPECT_NE(packet->get_pdu(), nullptr);
}

TEST(AgentRequests, AGetLargerThanTheMessageSizeIsSplitAndMergedInOrder) {
  testsupport::SnmpdAgent* agent = testsupport::shared_snmpd();
  ASSERT_NE(agent, nullptr);
  int rows = agent->options().rows;
  int length = agent->options().string_length;
  // Two columns of every row: the request needs several parts, and the
  // answer of each part is larger than 2048 bytes.
  std::vector<std::string> oids = column(2, 1, rows);
  // All of column 2 comes before all of column 3, so parts merged in the wrong order would show up
  // in both the identifiers and the values.
  std::vector<std::string> counters = column(3, 1, rows);
  oids.insert(oids.end(), counters.begin(), counters.end());
  Session session = dispatcher();
  CTarget t = target_at("127.0.0.1", agent->port(), "public", 0, kAgentTimeout, kAgentRetries);
  Pdu p = request(oids);
  // Drawing an id here fixes what the next one will be: if this call yields 41, the request is
  // first encoded with 42 and its parts take later ids. It holds only while nothing else draws ids
  // in between.
  int first_id_before = static_cast<int>(kxs_next_request_id());
  // Drops the lines logged so far, so the search at the end sees only those of this send.
  SnmpLog::get().take();
  ASSERT_EQ(session->send_sync(p.get(), t.get()), KXC_OK);
  EXPECT_EQ(oids_of(p.get()), oids);
  std::vector<std::string> expected;
  for (int row = 1; row <= rows; ++row)
    expected.push_back(testsupport::agent_row_text(row, length));
  for (int row = 1; row <= rows; ++row) expected.push_back(std::to_string(row * 1000));
  EXPECT_EQ(values_of(p.get()), expected);
  EXPECT_EQ(p->get_type(), IKxsPdu::TYPE_RESPONSE);
  EXPECT_EQ(p->get_error_status(), 0);
  // The merged answer keeps the id of the request as first encoded.
  EXPECT_EQ(p->get_request_id(), first_id_before + 1);
  // A merged answer looks just like one that came in a single message. The log line is what shows
  // that the request really went out in parts.
  bool split = false;
  for (const std::string& line : SnmpLog::get().take()) {
    split = split || line.find("is fragmented to") != std::string::npos;
  }
  EXPECT_TRUE(split);
}

// ---------------------------------------------------------------------------
// A scripted peer

// A request for three objects of the responder.
struct Scripted {
  // The script is run by the responder for each datagram it receives, outside the test's own
  // thread. Whatever a script captures by reference must therefore outlive this object.
  explicit Scripted(UdpResponder::Script script, bool ipv6 = false) : responder(script, ipv6) {}
  // The default of no retries means one datagram per message sent, so the responder's count can be
  // read directly as the number of requests or parts.
  CTarget target(int timeout = 1000, unsigned retries = 0, unsigned max_size = 1400) {
    return target_at(responder.host(), responder.port(), "public", 0, timeout, retries, max_size);
  }
  UdpResponder responder;
};

// An unedited answer gives these objects the values 1, 2 and 3 by position, which is what the
// tests below compare with.
const std::vector<std::string> kThree = {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.6.0",
                                         "1.3.6.1.2.1.1.7.0"};

// The request is still what it was: nothing of a rejected datagram got in.
void expect_untouched(const IKxsPdu* p, const IKxsSnmpCTarget* t, const UdpResponder& responder) {
  // A successful send turns the same PDU into the response, so its type, identifiers and null
  // values show whether any part of an answer was stored in it.
  EXPECT_EQ(p->get_type(), IKxsPdu::TYPE_GET);
  EXPECT_EQ(oids_of(p), kThree);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(p->get_var_bind_list()->get_at(i)->get_value()->get_type(), KXC_ASN_NULL);
  }
  // In a helper a failed ASSERT leaves only the helper, not the calling test. It is needed here
  // because the following lines dereference the address.
  ASSERT_NE(t->get_address(), nullptr);
  EXPECT_STREQ(t->get_address()->get_address(), responder.host());
  EXPECT_EQ(t->get_address()->get_port(), responder.port());
  EXPECT_STREQ(t->get_community(), "public");
  EXPECT_EQ(t->get_version(), 0);
}

TEST(ScriptedPeer, SilenceGivesRetriesPlusOneIdenticalDatagramsThenATimeOut) {
  // An empty reply list makes the peer record the datagram and stay silent.
  Scripted peer([](const std::string&, std::size_t) { return Replies{}; });
  Session session = dispatcher();
  CTarget t = peer.target(150, 2);
  Pdu p = request(kThree);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(session->send_sync(p.get(), t.get()), KXC_E_TIMEOUT);
  auto spent = std::chrono::steady_clock::now() - start;
  auto got = peer.responder.received();
  ASSERT_EQ(got.size(), 3u);
  // A retry must repeat the bytes, request id included. With a new id, a late answer to an earlier
  // try would no longer match the request.
  EXPECT_EQ(got[1].bytes, got[0].bytes);
  EXPECT_EQ(got[2].bytes, got[0].bytes);
  // Each try waits for its answer: a generous lower bound only (two thirds of
  // the three time-outs), taken by the caller, whose clock a busy responder
  // thread cannot shift; a loaded machine only makes the call longer.
  EXPECT_GE(spent, std::chrono::milliseconds(3 * 100));
  expect_untouched(p.get(), t.get(), peer.responder);
}

TEST(ScriptedPeer, TriesAndBroadcastsWriteTheirLinesToTheSnmpChannel) {
  Scripted silent([](const std::string&, std::size_t) { return Replies{}; });
  Session session = dispatcher();
  CTarget t = silent.target(30, 1);
  Pdu p = request(kThree);
  SnmpLog::get().take();
  ASSERT_EQ(session->send_sync(p.get(), t.get()), KXC_E_TIMEOUT);
  // The whole list is compared, so number, order, level and wording of the lines are all fixed.
  // One retry gives two tries, each with its own time-out line.
  EXPECT_EQ(SnmpLog::get().take(),
            (std::vector<std::string>{"Info , _send_and_receive(): timeout= 30, retries=1",
                                      "Debug, _send_and_receive(): try 0, destination=127.0.0.1",
                                      "Error, _send_and_receive(): receive timeout.",
                                      "Debug, _send_and_receive(): try 1, destination=127.0.0.1",
                                      "Error, _send_and_receive(): receive timeout."}));

  Scripted peer([](const std::string& r, std::size_t) { return Replies{{answer_to(r)}}; });
  CTarget b = peer.target(30, 0);
  IKxsSnmpPacketList* out = nullptr;
  ASSERT_EQ(session->send_broad_cast_sync(p.get(), b.get(), &out), KXC_OK);
  // The caller owns the list it gets back and has to release it, here straight away because only
  // the log matters.
  out->release();
  // The trace lines show the dispatcher passing the call on to a request session. The collection
  // also ends by waiting out its time, but unlike a plain request it logs no time-out error for
  // that.
  EXPECT_EQ(
      SnmpLog::get().take(),
      (std::vector<std::string>{"Trace, [SessionDispatcher::send_broad_cast_sync] enter.",
                                "Trace, [RequestSession::send_broad_cast_sync] enter.",
                                "Info , broad cast: timeout= 30, retries=0, destination=127.0.0.1",
                                "Debug, broad cast: try 0.",
                                "Debug, broad cast: receive from new address:127.0.0.1",
                                "Trace, [RequestSession::send_broad_cast_sync] exit.",
                                "Trace, [SessionDispatcher::send_broad_cast_sync] exit."}));
}

TEST(ScriptedPeer, ATimeOutOfZeroOrLessLooksOnceAndReportsTheTimeOut) {
  // Zero and negative values must behave alike: no endless wait, and no try left out.
  for (int timeout : {0, -1, -1000}) {
    SCOPED_TRACE(timeout);
    Scripted peer([](const std::string&, std::size_t) { return Replies{}; });
    Session session = dispatcher();
    CTarget t = peer.target(timeout, 2);
    Pdu p = request(kThree);
    EXPECT_EQ(session->send_sync(p.get(), t.get()), KXC_E_TIMEOUT);
    // The call hardly waits, so it can return before the responder's thread has read all three
    // datagrams. The loop gives it up to 200 * 5 ms = 1 s and stops as soon as they are in.
    for (int i = 0; i < 200 && peer.responder.count() < 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(peer.responder.count(), 3u);
    expect_untouched(p.get(), t.get(), peer.responder);
  }
}

TEST(ScriptedPeer, RetriesThatWouldWrapToNoTryStillMakeTries) {
  Scripted peer([](const std::string& r, std::size_t) { return Replies{{answer_to(r)}}; });
  Session session = dispatcher();
  // UINT_MAX + 1 is 0 in unsigned arithmetic, so a loop bounded by retries + 1 would send nothing.
  // The peer answers the first try, which keeps the test from waiting through the others.
  CTarget t = peer.target(1000, UINT_MAX);
  Pdu p = request(kThree);
  ASSERT_EQ(session->send_sync(p.get(), t.get()), KXC_OK);
  EXPECT_EQ(values_of(p.get()), (std::vector<std::string>{"1", "2", "3"}));
}

// Datagrams longer than a limit reach the library as the platform reports a
// datagram longer than the receive buffer: an error, with the sender filled in.
class TruncatingSockets : public platform::ModuleProvider {
 public:
  // Unloading the socket API first makes its next use load the module again, this time through
  // this provider. The old provider is kept so that the destructor can put it back.
  explicit TruncatingSockets(int limit) {
    s_limit = limit;
    NKxcSocketAPI::unload();
    previous_ = platform::set_module_provider(this);
  }
  // The socket API is unloaded before the provider changes, so it no longer holds the replaced
  // recvfrom when later tests run. The tests declare their sessions after this object, which means
  // those sessions are gone by the time this runs.
  ~TruncatingSockets() override {
    NKxcSocketAPI::unload();
    platform::set_module_provider(previous_);
  }
  // Each module is loaded for real and then wrapped. A failed load stays null, so the caller sees
  // the same failure as without the wrapper.
  std::unique_ptr<platform::Module> load(const char* name) noexcept override {
    std::unique_ptr<platform::Module> real = platform::load_builtin_module(name);
    if (real == nullptr) return nullptr;
    return std::make_unique<Changed>(std::move(real));
  }

 private:
  // Passes each lookup on to the real module and exchanges the result for one name only.
  class Changed : public platform::Module {
   public:
    explicit Changed(std::unique_ptr<platform::Module> real) : real_(std::move(real)) {}
    void* proc_address(const char* name, unsigned* error) const noexcept override {
      void* address = real_->proc_address(name, error);
      // A failed lookup is returned as it is, with the error the real module filled in.
      if (address == nullptr || std::string(name) != "recvfrom") return address;
      // The real function goes into a static because its replacement is called through a plain
      // function pointer and has no object to find it in.
      s_recvfrom = reinterpret_cast<platform::ws2::recvfrom_fn>(address);
      return reinterpret_cast<void*>(&truncating_recvfrom);
    }

   private:
    // Held so that the real module lives at least as long as the wrapper, since the addresses
    // given out point into it.
    std::unique_ptr<platform::Module> real_;
  };

  // Lets the real call run with the caller's full buffer, so the datagram is taken off the queue
  // and the sender is filled in, and only then turns a long result into an error. With a limit of
  // 1000, a datagram of 1000 bytes passes and one of 1001 fails.
  static int truncating_recvfrom(platform::SOCKET s, char* buffer, int length, int flags,
                                 sockaddr* from, int* from_length) noexcept {
    int n = s_recvfrom(s, buffer, length, flags, from, from_length);
    // A real failure returns a negative number, which is below the limit too, so it passes through
    // with its own error code.
    if (n <= s_limit) return n;
    errno = platform::WSAEMSGSIZE;
    return platform::SOCKET_ERROR;
  }

  // Static because the replaced function reads it without an object. A second instance alive at
  // the same time would overwrite the limit of the first.
  static inline int s_limit = 0;
  static inline platform::ws2::recvfrom_fn s_recvfrom = nullptr;
  platform::ModuleProvider* previous_ = nullptr;
};

// Datagrams that are not the answer of the request; the tests run them through
// sockets that cut datagrams longer than kStrayCut.
constexpr int kStrayCut = 1000;

struct Stray {
  const char* name;
  // The result when it was the last thing received: no answer of the
  // request by its header, or one that cannot be taken.
  int last;
  // A plain function pointer, so the lambdas in the table cannot capture anything and build their
  // reply from the request alone.
  Reply (*make)(const std::string& request);
};

// The entries fall into two groups. Those with KXC_E_REQUEST_ID do not belong to the request by
// sender or header, or cannot be read that far; those with KXC_E_DECODE match it but carry
// unusable bindings. The first entry is also used by index in a later test, so it must remain one
// of the first group.
const Stray kStrays[] = {
    {"foreign request id", KXC_E_REQUEST_ID,
     [](const std::string& r) {
       return Reply{answer_to(r, [](wire::Message& a) { a.request_id += 1000; })};
     }},
    {"answer from another port", KXC_E_REQUEST_ID,
     [](const std::string& r) {
       // The second field makes the responder send from its other port. The bytes are a perfect
       // answer, so only the sender's address can rule it out.
       return Reply{answer_to(r), true};
     }},
    {"answer longer than the buffer from another port", KXC_E_REQUEST_ID,
     [](const std::string& r) {
       // The value alone has 1000 bytes, so with its header the datagram exceeds the cut and
       // arrives as an error. From the right port that would count as tooBig and split the
       // request; from another port it must be ignored.
       return Reply{answer_to(r,
                              [](wire::Message& a) {
                                a.bindings[0] =
                                    wire::octets(a.bindings[0].oid, std::string(kStrayCut, 'v'));
                              }),
                    true};
     }},
    {"echoed request", KXC_E_REQUEST_ID, [](const std::string& r) { return Reply{r}; }},
    {"other community", KXC_E_REQUEST_ID,
     [](const std::string& r) {
       return Reply{answer_to(r, [](wire::Message& a) { a.community = "private"; })};
     }},
    {"other version", KXC_E_REQUEST_ID,
     [](const std::string& r) {
       return Reply{answer_to(r, [](wire::Message& a) { a.version = 1; })};
     }},
    {"garbage", KXC_E_REQUEST_ID,
     [](const std::string&) { return Reply{std::string("\x30\x05\x02\x01\x00\x04", 6)}; }},
    {"empty datagram", KXC_E_REQUEST_ID, [](const std::string&) { return Reply{""}; }},
    {"trailing part of an answer", KXC_E_REQUEST_ID,
     [](const std::string& r) { return Reply{answer_to(r).substr(9)}; }},
    {"answer with a value of no SNMP type", KXC_E_DECODE,
     [](const std::string& r) {
       // From here on the id, version and community all match, so the failure has to come from the
       // bindings and is reported as a decoding error.
       return Reply{answer_to(r, [](wire::Message& a) { a.bindings[1].tag = 0x07; })};
     }},
    {"answer with a binding fewer", KXC_E_DECODE,
     [](const std::string& r) {
       return Reply{answer_to(r, [](wire::Message& a) { a.bindings.pop_back(); })};
     }},
    {"answer with a binding more", KXC_E_DECODE,
     [](const std::string& r) {
       return Reply{answer_to(r, [](wire::Message& a) { a.bindings.push_back(a.bindings[0]); })};
     }},
    {"answer with the bindings in another order", KXC_E_DECODE,
     [](const std::string& r) {
       // Swapping the first and the last leaves the count and the set of identifiers unchanged.
       // Only a comparison position by position notices it.
       return Reply{
           answer_to(r, [](wire::Message& a) { std::swap(a.bindings[0], a.bindings[2]); })};
     }},
    {"answer for another object", KXC_E_DECODE,
     [](const std::string& r) {
       return Reply{answer_to(r, [](wire::Message& a) { a.bindings[1].oid += ".1"; })};
     }},
};

TEST(ScriptedPeer, OnlyTheAnswerOfTheRequestEndsTheWait) {
  TruncatingSockets sockets(kStrayCut);
  for (const Stray& stray : kStrays) {
    SCOPED_TRACE(stray.name);
    // The stray first, the answer 20 ms later in the same try.
    Scripted peer([&](const std::string& r, std::size_t) {
      // The stray goes out at once. The real answer carries false for the other port and a delay
      // of 20 ms, so it arrives while the session is still in the same wait.
      return Replies{stray.make(r),
                     {answer_to(r,
                                [](wire::Message& a) {
                                  // The changed first value marks the real answer, so a stray
                                  // accepted by mistake could not pass for it.
                                  a.bindings[0] = wire::octets(a.bindings[0].oid, "right");
                                }),
                      false, 20}};
    });
    Session session = dispatcher();
    // Three retries are allowed, yet one datagram is expected: a stray must neither end the try
    // nor cause a resend.
    CTarget t = peer.target(2000, 3);
    Pdu p = request(kThree);
    ASSERT_EQ(session->send_sync(p.get(), t.get()), KXC_OK);
    EXPECT_EQ(values_of(p.get()), (std::vector<std::string>{"right", "2", "3"}));
    EXPECT_EQ(peer.responder.count(), 1u) << "the try ended early, nothing was resent";
  }
}

TEST(ScriptedPeer, AStrayAloneChangesNothingOfTheRequestAndIsWhatTheCallReports) {
  TruncatingSockets sockets(kStrayCut);
  for (const Stray& stray : kStrays) {
    SCOPED_TRACE(stray.name);
    Scripted peer([&](const std::string& r, std::size_t) { return Replies{stray.make(r)}; });
    Session session = dispatcher();
    // Time enough for the stray to come in whatever the machine's load.
    CTarget t = peer.target(500);
    Pdu p = request(kThree);
    // The wait goes on after the stray until the time-out, which then
    // reports the stray: a device that answers garbage is not a silent one.
    EXPECT_EQ(session->send_sync(p.get(), t.get()), stray.last);
    EXPECT_EQ(peer.responder.count(), 1u);
    expect_untouched(p.get(), t.get(), peer.responder);
  }
}

TEST(ScriptedPeer, OnlyWhatCameInTheLastTryDecidesTheResult) {
  const Stray& foreign = kStrays[0];
  const struct {
    std::size_t answered;  // the try whose datagram the peer answers
    // With the stray in try 0 and silence in try 1 the result is a plain time-out; with silence
    // first and the stray in try 1 it is the stray's own code. What an earlier try received is
    // forgotten.
    int rc;
  } rows[] = {{0, KXC_E_TIMEOUT}, {1, KXC_E_REQUEST_ID}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.answered);
    Scripted peer([&](const std::string& r, std::size_t index) {
      return index == row.answered ? Replies{foreign.make(r)} : Replies{};
    });
    Session session = dispatcher();
    CTarget t = peer.target(500, 1);
    Pdu p = request(kThree);
    EXPECT_EQ(session->send_sync(p.get(), t.get()), row.rc);
    EXPECT_EQ(peer.responder.count(), 2u);
  }
}

TEST(ScriptedPeer, AnAnswerCountsOnlyWithTheBindingsItsRequestAsksFor) {
  const struct {
    const char* name;
    int type;
    void (*edit)(wire::Message&);
    int rc;
  } rows[] = {
      {"get-next: the objects that follow", IKxsPdu::TYPE_GET_NEXT,
       [](wire::Message& a) {
         // An answer to get-next names other objects than the request by design, so here only the
         // number of bindings can be checked, while a set must get its own identifiers back.
         for (auto& b : a.bindings) b.oid += ".1";
       },
       KXC_OK},
      {"get-next: a binding fewer", IKxsPdu::TYPE_GET_NEXT,
       [](wire::Message& a) { a.bindings.pop_back(); }, KXC_E_DECODE},
      {"set: the objects set", IKxsPdu::TYPE_SET, [](wire::Message&) {}, KXC_OK},
      {"set: another object", IKxsPdu::TYPE_SET,
       [](wire::Message& a) { a.bindings[2].oid = "1.3.6.1.2.1.1.4.0"; }, KXC_E_DECODE},
      {"set: a binding fewer", IKxsPdu::TYPE_SET, [](wire::Message& a) { a.bindings.pop_back(); },
       KXC_E_DECODE},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scripted peer(
        [&](const std::string& r, std::size_t) { return Replies{{answer_to(r, row.edit)}}; });
    Session session = dispatcher();
    CTarget t = peer.target(500);
    Pdu p = request(kThree, row.type);
    ASSERT_EQ(session->send_sync(p.get(), t.get()), row.rc);
    // The expected bindings are rebuilt from the datagram the peer really received, with the same
    // edit applied, so the table needs no second list of identifiers.
    wire::Message expected = wire::answer(*wire::decode(peer.responder.received()[0].bytes));
    row.edit(expected);
    std::vector<std::string> oids;
    for (const auto& b : expected.bindings) oids.push_back(b.oid);
    // An accepted answer replaces the bindings. A rejected one must leave the three that were
    // asked for.
    EXPECT_EQ(oids_of(p.get()), row.rc == KXC_OK ? oids : kThree);
  }
}

// Answers with tooBig while a request has more than `limit` bindings.
UdpResponder::Script too_big_above(std::size_t limit) {
  // The limit is captured by value because the returned script goes on running after this function
  // has ended.
  return [limit](const std::string& r, std::size_t) {
    auto m = wire::decode(r);
    // A request that cannot be decoded gets no answer, so the test would fail with a time-out
    // instead of reading a missing message.
    if (!m) return Replies{};
    if (m->bindings.size() > limit) {
      // Error status 1 is tooBig in SNMP.
      return Replies{{answer_to(r, [](wire::Message& a) { a.error_status = 1; })}};
    }
    return Replies{{answer_to(r)}};
  };
}

TEST(ScriptedPeer, ATooBigAnswerSplitsTheRequestAndTheAnswersAreMergedInOrder) {
  Scripted peer(too_big_above(5));
  Session session = dispatcher();
  CTarget t = peer.target();
  std::vector<std::string> ten = column(2, 1, 10);
  Pdu p = request(ten);
  ASSERT_EQ(session->send_sync(p.get(), t.get()), KXC_OK);
  auto sent = requests_of(peer.responder);
  // The ten bindings go out once and are answered tooBig, then follow as two halves of five, which
  // the peer accepts: three datagrams in all.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].bindings.size(), 10u);
  EXPECT_EQ(sent[1].bindings.size(), 5u);
  EXPECT_EQ(sent[2].bindings.size(), 5u);
  // Each part needs its own id, or a late answer to the whole request could be taken for the
  // answer to a part.
  EXPECT_NE(sent[1].request_id, sent[0].request_id);
  EXPECT_NE(sent[2].request_id, sent[1].request_id);
  EXPECT_EQ(oids_of(p.get()), ten);
  // The peer numbers the values of each answer from 1, so the restart after 5 shows where the
  // second part was joined on.
  EXPECT_EQ(values_of(p.get()),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "1", "2", "3", "4", "5"}));
  EXPECT_EQ(p->get_request_id(), sent[0].request_id);
}

// A maximum message size in which exactly `fit` bindings of the request's
// kind fit, with room for the header.
unsigned size_for(std::size_t fit, const std::string& oid) {
  wire::Message m;
  m.pdu_tag = 0xA0;
  // This id needs four content bytes, the most a positive 32-bit integer takes. A shorter id in
  // the real request only leaves a few bytes spare.
  m.request_id = 0x7FFFFFFF;  // the longest id
  std::size_t header = wire::encode(m).size();
  m.bindings.assign(1, wire::null(oid));
  std::size_t binding = wire::encode(m).size() - header;
  EXPECT_GT(binding, header) << "the bindings must be larger than the header";
  return static_cast<unsigned>(header + fit * binding);
}

TEST(ScriptedPeer, ARequestLargerThanTheMessageSizeIsSplitIntoNearlyEqualParts) {
  const std::string long_oid =
      "1.3.6.1.4.1.8072.9999.9999.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20";
  // Three bindings fit in a message. Seven therefore need three parts, and 7 / 3 = 2 with 1 left
  // over, so the first part takes the extra one: 3, 2, 2. Nine divide evenly, and three go out
  // whole.
  struct Case {
    unsigned bindings;
    std::vector<std::size_t> parts;
    bool error_in_last;
  } cases[] = {{7, {3, 2, 2}, false}, {9, {3, 3, 3}, true}, {3, {3}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bindings);
    // The last part answers noSuchName at its first binding.
    Scripted peer([&](const std::string& r, std::size_t index) {
      return Replies{{answer_to(r, [&](wire::Message& a) {
        if (c.error_in_last && index + 1 == c.parts.size()) {
          a.error_status = 2;
          a.error_index = 1;
        }
      })}};
    });
    std::vector<std::string> oids;
    // The last number has a single digit in every case, so all identifiers encode to the same
    // length and the size computed from the last one holds for each.
    for (unsigned i = 0; i < c.bindings; ++i) oids.push_back(long_oid + "." + std::to_string(i));
    Session session = dispatcher();
    CTarget t = peer.target(1000, 0, size_for(3, oids.back()));
    Pdu p = request(oids);
    // An error status from the agent does not fail the call. The request was answered, and the
    // caller finds the error in the PDU.
    ASSERT_EQ(session->send_sync(p.get(), t.get()), KXC_OK);
    auto sent = requests_of(peer.responder);
    std::vector<std::size_t> sizes;
    for (const auto& m : sent) sizes.push_back(m.bindings.size());
    EXPECT_EQ(sizes, c.parts);
    EXPECT_EQ(oids_of(p.get()), oids);
    EXPECT_EQ(p->get_error_status(), c.error_in_last ? 2 : 0);
    // The peer reports index 1 within the last part. The two parts before it hold 3 + 3 = 6
    // bindings, so in the merged answer the index has to become 6 + 1 = 7.
    EXPECT_EQ(p->get_error_index(), c.error_in_last ? 7 : 0);
  }
}

TEST(ScriptedPeer, WhatCannotBeSplitIsRefusedWithoutSending) {
  // One binding larger than the message size.
  Scripted peer([](const std::string& r, std::size_t) { return Replies{{answer_to(r)}}; });
  Session session = dispatcher();
  CTarget t = peer.target(1000, 0, 60);
  Pdu p =
      request({"1.3.6.1.4.1.8072.9999.9999.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21."
               "22.23.24.25.26.27.28.29.30.31.32.33.34.35.36.37.38.39.40"});
  EXPECT_EQ(session->send_sync(p.get(), t.get()), KXC_E_CANNOT_FRAGMENT);
  EXPECT_EQ(p->get_var_bind_list()->count(), 1u);
  // A tooBig answer to a single binding cannot be split either.
  Scripted big(too_big_above(0));
  CTarget t2 = big.target();
  Pdu one = request({testsupport::kSysDescr});
  EXPECT_EQ(session->send_sync(one.get(), t2.get()), KXC_E_CANNOT_FRAGMENT);
  // The one datagram is the request that was answered tooBig; no smaller one follows it.
  EXPECT_EQ(big.responder.count(), 1u);
  EXPECT_EQ(oids_of(one.get()), std::vector<std::string>{testsupport::kSysDescr});
  EXPECT_EQ(peer.responder.count(), 0u);
}

TEST(ScriptedPeer, ASetIsNeverSplit) {
  Scripted peer(too_big_above(1));
  Session session = dispatcher();
  std::vector<std::string> ten = column(1, 1, 10);
  // Answered tooBig: refused as it is.
  CTarget t = peer.target();
  Pdu set = request(ten, IKxsPdu::TYPE_SET);
  // A get answered this way would be split. A set is meant to take effect as a whole, and in parts
  // some objects could be changed while others were refused, so the error goes to the caller.
  EXPECT_EQ(session->send_sync(set.get(), t.get()), KXC_E_TOO_BIG);
  EXPECT_EQ(peer.responder.count(), 1u);
  EXPECT_EQ(oids_of(set.get()), ten);
  // Too large for the message size, even for one binding: not sent at all.
  for (unsigned size : {100u, 30u}) {
    // The same PDU is used again after each refusal, which also relies on a failed send leaving it
    // usable.
    CTarget small = peer.target(1000, 0, size);
    EXPECT_EQ(session->send_sync(set.get(), small.get()), KXC_E_MESSAGE_TOO_LARGE) << size;
  }
  EXPECT_EQ(peer.responder.count(), 1u);
  EXPECT_EQ(oids_of(set.get()), ten);
}

TEST(ScriptedPeer, APartAnsweredWithFewerBindingsThanItAskedFailsAsUndecodable) {
  // Parts of five: the second answers four.
  Scripted peer([](const std::string& r, std::size_t index) {
    auto m = wire::decode(r);
    if (m && m->bindings.size() > 5) {
      return Replies{{answer_to(r, [](wire::Message& a) { a.error_status = 1; })}};
    }
    return Replies{{answer_to(r, [&](wire::Message& a) {
      // Datagram 0 is the whole request and gets tooBig, datagram 1 is the first part and is
      // answered in full, and datagram 2 is the second part, whose answer lacks its last binding.
      if (index == 2) a.bindings.pop_back();
    })}};
  });
  Session session = dispatcher();
  CTarget t = peer.target();
  std::vector<std::string> ten = column(2, 1, 10);
  Pdu p = request(ten);
  EXPECT_EQ(session->send_sync(p.get(), t.get()), KXC_E_DECODE);
  // Nothing of the request is lost.
  std::vector<std::string> kept = oids_of(p.get());
  ASSERT_GE(kept.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(kept.begin(), kept.begin() + 5),
            std::vector<std::string>(ten.begin(), ten.begin() + 5));
}

TEST(ScriptedPeer, MemoryRunningOutIsReportedAndLosesNoBinding) {
  Scripted peer(too_big_above(5));
  std::vector<std::string> ten = column(2, 1, 10);
  // Runs the body again and again, with the failure placed at another allocation each time, and
  // returns how many runs were hit. The tooBig peer makes each run pass through splitting and
  // merging as well as plain sending.
  unsigned failed =
      testsupport::each_allocation_failure([&](testsupport::AllocationFailure& failure) {
        Session session = dispatcher();
        CTarget t = peer.target(200);
        Pdu p = request(ten);
        // Armed only around the call under test, so allocations made while setting up the session,
        // target and request cannot fail.
        failure.arm();
        int rc = session->send_sync(p.get(), t.get());
        bool hit = failure.disarm();
        // The socket layer reports a sender it could not store as -1.
        EXPECT_TRUE(rc == KXC_OK || (hit && (rc == KXC_E_OUT_OF_MEMORY || rc == KXC_E_FAIL))) << rc;
        // Holds for success and failure alike: bindings moved into parts have to be back in their
        // place even if memory ran out halfway.
        EXPECT_EQ(oids_of(p.get()), ten);
      });
  // Guards the test itself. If the failures no longer reached the allocations of the send, the
  // checks above would pass without testing anything.
  EXPECT_GT(failed, 20u);
}

TEST(ScriptedPeer, AnAnswerLongerThanTheBufferCountsAsTooBig) {
  // Ten answers of 100 bytes each arrive whole only a few at a time.
  Scripted peer([](const std::string& r, std::size_t) {
    return Replies{{answer_to(r, [](wire::Message& a) {
      for (auto& b : a.bindings) b = wire::octets(b.oid, std::string(100, 'v'));
    })}};
  });
  // Ten values of 100 bytes exceed the limit of 600, so the whole answer arrives as a too-long
  // datagram from the right sender. Unlike the same error from a stranger, this one has to split
  // the request.
  TruncatingSockets sockets(600);
  Session session = dispatcher();
  CTarget t = peer.target();
  std::vector<std::string> ten = column(2, 1, 10);
  Pdu p = request(ten);
  ASSERT_EQ(session->send_sync(p.get(), t.get()), KXC_OK);
  EXPECT_EQ(oids_of(p.get()), ten);
  EXPECT_EQ(values_of(p.get()), std::vector<std::string>(10, std::string(100, 'v')));
  // One halving would take three datagrams: the whole and two halves. More than three means that a
  // part was itself too long and was split again.
  EXPECT_GT(peer.responder.count(), 3u);
  // A SET is not split for it.
  Pdu set = request(ten, IKxsPdu::TYPE_SET);
  EXPECT_EQ(session->send_sync(set.get(), t.get()), KXC_E_TOO_BIG);
}

TEST(SessionThreads, DispatchersOfManyThreadsShareNothingButTheRequestIds) {
  // Every answer names its identifier in its value.
  Scripted peer([](const std::string& r, std::size_t) {
    return Replies{{answer_to(r, [](wire::Message& a) {
      // Each thread asks for identifiers no other thread uses, so an answer that reached the wrong
      // session would show a foreign value.
      for (auto& b : a.bindings) b = wire::octets(b.oid, b.oid);
    })}};
  });
  constexpr int kThreads = 8;
  constexpr int kRequests = 40;
  // Sized before the threads start, so each one appends only to its own inner list and no lock is
  // needed.
  std::vector<std::vector<int>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    // The thread number is captured by value because the loop goes on changing its variable while
    // the threads run.
    threads.emplace_back([&, n] {
      Session session = dispatcher();
      CTarget t = peer.target(2000, 2);
      for (int i = 0; i < kRequests; ++i) {
        std::vector<std::string> oids = {"1.3.6.1.4.1.8072.9999.9999.3." + std::to_string(n) + "." +
                                         std::to_string(i)};
        Pdu p = request(oids);
        // A failed ASSERT here leaves only this thread's function. The ids it did not collect then
        // make the final count fail as well.
        ASSERT_EQ(session->send_sync(p.get(), t.get()), KXC_OK);
        EXPECT_EQ(values_of(p.get()), oids);
        ids[n].push_back(p->get_request_id());
      }
    });
  }
  // The id lists may be read only after all the threads that write them have ended.
  for (std::thread& t : threads) t.join();
  std::set<int> distinct;
  for (const auto& list : ids) distinct.insert(list.begin(), list.end());
  // The set drops duplicates, so 8 * 40 = 320 distinct ids means that no two requests, in whatever
  // thread, shared one.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kRequests));
}

// ---------------------------------------------------------------------------
// Collecting answers

TEST(ScriptedBroadcast, KeepsCollectingPastBadDatagramsAndListsEachResponderOnce) {
  Scripted peer([](const std::string& r, std::size_t) {
    // One byte over the cut, so the sockets report it as too long, with its sender known.
    std::string too_long(kStrayCut + 1, 'x');
    return Replies{
        {"garbage"},      {r},             // echoed request
        {too_long},                        // makes no responder of its sender
        {answer_to(r)},   {answer_to(r)},  // the same responder again
        {too_long, true}, {answer_to(r, [](wire::Message& a) { a.community = "other"; }), true}};
  });
  TruncatingSockets sockets(kStrayCut);
  Session session = dispatcher();
  CTarget t = peer.target(300);
  Pdu p = request(kThree);
  IKxsSnmpPacketList* out = nullptr;
  ASSERT_EQ(session->send_broad_cast_sync(p.get(), t.get(), &out), KXC_OK);
  ASSERT_NE(out, nullptr);
  // Takes over the reference the call returned, so the list is released even when an ASSERT below
  // leaves the test early.
  CKxcAutoPtr<IKxsSnmpPacketList> list(out);
  // Two senders gave a usable answer, the peer's main port and its other one. The repeated answer
  // from the main port must not add a third entry.
  ASSERT_EQ(list->get_count(), 2u);
  CKxcAutoPtr<IKxcListPosition> at(list->create_position());
  list->get_head_position(at.get());
  std::vector<std::pair<int, std::string>> seen;
  // get_at() returns null once the position has passed the last entry, which is what ends the
  // loop.
  for (IKxsSnmpPacket* packet; (packet = list->get_at(at.get())) != nullptr;
       list->move_next(at.get())) {
    auto* target = static_cast<IKxsSnmpCTarget*>(nullptr);
    packet->get_target()->query_interface(KXS_IID_SNMP_C_TARGET, reinterpret_cast<void**>(&target));
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->get_address()->get_address(), "127.0.0.1");
    EXPECT_EQ(packet->get_pdu()->get_type(), IKxsPdu::TYPE_RESPONSE);
    EXPECT_EQ(values_of(packet->get_pdu()), (std::vector<std::string>{"1", "2", "3"}));
    seen.emplace_back(target->get_address()->get_port(), target->get_community());
  }
  // The list keeps the order of arrival. It also includes an answer with another community, which
  // a plain request would reject: a collection takes the community from the answer and stores it
  // in that entry's target.
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{
                      {peer.responder.port(), "public"}, {peer.responder.other_port(), "other"}}));
}

TEST(ScriptedBroadcast, MemoryRunningOutDropsAnswersButNeverFailsTheCollection) {
  Scripted peer([](const std::string& r, std::size_t) {
    return Replies{{answer_to(r)}, {answer_to(r), true}};
  });
  unsigned failed =
      testsupport::each_allocation_failure([&](testsupport::AllocationFailure& failure) {
        Session session = dispatcher();
        // A collection waits out its whole time-out even when answers came in, and the body runs
        // once per failing allocation, so the time is kept short.
        CTarget t = peer.target(20);
        Pdu p = request(kThree);
        IKxsSnmpPacketList* out = nullptr;
        failure.arm();
        int rc = session->send_broad_cast_sync(p.get(), t.get(), &out);
        bool hit = failure.disarm();
        // Wrapped before the result is looked at, so that the list is released on each way out.
        CKxcAutoPtr<IKxsSnmpPacketList> list(out);
        if (rc != KXC_OK) {
          EXPECT_TRUE(hit && (rc == KXC_E_OUT_OF_MEMORY || rc == KXC_E_FAIL)) << rc;
          EXPECT_EQ(out, nullptr);
        } else {
          // An answer that could not be stored is missing, nothing more.
          ASSERT_NE(out, nullptr);
          // Either answer may be missing after a failed allocation, so the number is only bounded
          // from above by the two senders.
          EXPECT_LE(list->get_count(), 2u);
        }
      });
  EXPECT_GT(failed, 10u);
}

TEST(ScriptedBroadcast, IsNeverSplitAndSilenceIsAnEmptyList) {
  Scripted peer([](const std::string&, std::size_t) { return Replies{}; });
  Session session = dispatcher();
  // A value that is neither null nor a real list, so the check below proves that the failing call
  // itself sets the pointer to null.
  IKxsSnmpPacketList* out = reinterpret_cast<IKxsSnmpPacketList*>(1);
  CTarget small = peer.target(100, 0, 60);
  Pdu big = request(column(2, 1, 10));
  // A get sent with send_sync would be split at this size. A collection reports it as too large
  // instead, and sends nothing.
  EXPECT_EQ(session->send_broad_cast_sync(big.get(), small.get(), &out), KXC_E_MESSAGE_TOO_LARGE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(peer.responder.count(), 0u);

  CTarget t = peer.target(50, 1);
  Pdu p = request(kThree);
  ASSERT_EQ(session->send_broad_cast_sync(p.get(), t.get(), &out), KXC_OK);
  ASSERT_NE(out, nullptr);
  // Silence is no error here: the call succeeds with an empty list, where a plain request would
  // report a time-out. The caller has to release that list too.
  EXPECT_EQ(out->get_count(), 0u);
  out->release();
  // One retry means the request is sent twice, since a collection repeats it in each try.
  EXPECT_EQ(peer.responder.count(), 2u);
}

}  // namespace
