// The get and find objects: flat settings into targets and PDUs, GETs, SETs
// and walks against Debian's snmpd, and what only a scripted peer does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Snmp/kxc_get_data.h"
#include "session_support.h"
#include "support/alloc_failure.h"
#include "support/snmpd_fixture.h"

namespace {

using namespace snmp_test;
using testsupport::agent_cell;
using testsupport::UdpResponder;
using GetData = CKxcAutoPtr<IKxcGetData>;
using Find = CKxcAutoPtr<IKxcFindDeviceSnmp>;
using PduList = CKxcAutoPtr<IKxcPtrList<IKxsPdu>>;

// Port 0 is only a placeholder: at_agent and at_peer put in the real port before get_object uses
// the settings.
struct Settings {
  std::string host = "127.0.0.1";
  unsigned short port = 0;
  int version = 0;
  int timeout = 5000;  // generous: many builds share the machine
  unsigned retries = 2;
  unsigned max_size = 0;
  // Null skips set_community altogether, which leaves the object's own default, seen on the wire
  // as "public".
  const char* community = nullptr;  // set before init when not null
};

IKxcNetworkAddress::EProtocol protocol_of(const std::string& host) {
  return host.find(':') != std::string::npos ? IKxcNetworkAddress::PROTOCOL_UDP6
                                             : IKxcNetworkAddress::PROTOCOL_UDP;
}

// err starts at 1 so that the check fails if the factory never writes it. The community has to
// come before init, because a later one is accepted but not sent. The user and passwords are
// passed for every version, though only version 2 goes out as SNMPv3.
GetData get_object(const Settings& s) {
  int err = 1;
  GetData made(kxc_create_get_data(&err));
  EXPECT_EQ(err, KXC_OK);
  if (s.community != nullptr) {
    EXPECT_EQ(made->set_community(s.community), KXC_OK);
  }
  EXPECT_EQ(made->init(s.host.c_str(), protocol_of(s.host), s.port, s.version, "user", 2, 1, 1,
                       "authpass", "privpass", "", s.timeout, s.retries, s.max_size),
            KXC_OK);
  return made;
}

Settings at_agent(const testsupport::SnmpdAgent& agent, const char* community = nullptr) {
  Settings s;
  s.port = agent.port();
  s.community = community;
  return s;
}

// The host is taken over too, since a peer may listen on IPv6 and protocol_of derives the protocol
// from it.
Settings at_peer(const UdpResponder& responder) {
  Settings s;
  s.host = responder.host();
  s.port = responder.port();
  return s;
}

PduList pdu_list() {
  int err = 1;
  PduList made(kxc_create_pdu_list(&err));
  EXPECT_EQ(err, KXC_OK);
  return made;
}

// Gives one inner list for each PDU, in list order. For a walk that is one entry per step, holding
// as many identifiers as the walk has columns.
std::vector<std::vector<std::string>> oids_of(IKxcPtrList<IKxsPdu>* list) {
  std::vector<std::vector<std::string>> out;
  CKxcAutoPtr<IKxcListPosition> at(list->create_position());
  list->get_head_position(at.get());
  for (IKxsPdu* p; (p = list->get_at(at.get())) != nullptr; list->move_next(at.get())) {
    // The qualification is needed: this function hides the helper of the same name that the using
    // directive brings in.
    out.push_back(snmp_test::oids_of(p));
  }
  return out;
}

UdpResponder::Script answering() {
  return [](const std::string& r, std::size_t) { return Replies{{answer_to(r)}}; };
}

// ---------------------------------------------------------------------------
// Settings

TEST(GetObject, TheMessageSizeFollowsTheProtocol) {
  // A request of about 1200 bytes: split below that size, whole above it.
  std::vector<std::string> oids;
  for (int i = 0; i < 48; ++i)
    oids.push_back("1.3.6.1.4.1.8072.9999.9999.1.1.2.3.4.5.6." + std::to_string(i));
  // A max_size of 0 leaves the choice to the object, which must still send the request whole over
  // either protocol.
  struct Case {
    const char* host;
    unsigned max_size;
    bool split;
  } cases[] = {{"127.0.0.1", 0, false},   {"127.0.0.1", 5000, false}, {"127.0.0.1", 1400, false},
               {"127.0.0.1", 1000, true}, {"::1", 0, false},          {"::1", 1000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.host << " " << c.max_size);
    UdpResponder peer(answering(), std::strchr(c.host, ':') != nullptr);
    Settings s = at_peer(peer);
    s.max_size = c.max_size;
    GetData get = get_object(s);
    for (const std::string& o : oids) ASSERT_EQ(get->add_oid_string(o.c_str(), false), KXC_OK);
    int value = 0;
    ASSERT_EQ(get->get_data(&value), KXC_OK);
    auto sent = peer.received();
    ASSERT_FALSE(sent.empty());
    // A split shows as more than one datagram. A retry would look the same, which is one more
    // reason for the long default timeout.
    EXPECT_EQ(sent.size() > 1, c.split);
    if (!c.split) {
      // The bindings alone take 1200 bytes, so a datagram above 1100 cannot have lost more than a
      // few of them.
      EXPECT_GT(sent[0].bytes.size(), 1100u);
    }
    for (const auto& d : sent) EXPECT_LE(d.bytes.size(), c.split ? 1000u : 1400u);
  }
}

TEST(GetObject, SendsVersionOneWithTheCommunityGivenBeforeInit) {
  // Version numbers 0, 1, -1 and 7 all lead to version field 0 on the wire, which is SNMPv1.
  // Number 2 is the exception and has its own test below.
  struct Case {
    int version;
    const char* before;  // set_community before init
    const char* after;   // and after it
    const char* sent;
  } cases[] = {{0, nullptr, nullptr, "public"},
               {1, "sesame", nullptr, "sesame"},
               {-1, nullptr, "sesame", "public"},
               {7, "a", "b", "a"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    UdpResponder peer(answering());
    Settings s = at_peer(peer);
    s.version = c.version;
    s.community = c.before;
    GetData get = get_object(s);
    // The call succeeds but changes nothing that is sent: init has already fixed the community, so
    // the third case still sends "public" and the fourth "a".
    if (c.after != nullptr) {
      ASSERT_EQ(get->set_community(c.after), KXC_OK);
    }
    ASSERT_EQ(get->add_oid_string(testsupport::kSysDescr, false), KXC_OK);
    int value = 0;
    ASSERT_EQ(get->get_data(&value), KXC_OK);
    auto sent = requests_of(peer);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].version, 0);
    EXPECT_EQ(sent[0].community, c.sent);
    EXPECT_EQ(sent[0].pdu_tag, 0xA0);
  }
}

TEST(GetObject, BuildsTheIdentifiersAsked) {
  UdpResponder peer(answering());
  GetData get = get_object(at_peer(peer));
  // The flag asks for the instance: true turns 1.3.6.1.2.1.1.1 into 1.3.6.1.2.1.1.1.0, while false
  // on the next line sends the text as it stands.
  EXPECT_EQ(get->add_oid_string("1.3.6.1.2.1.1.1", true), KXC_OK);
  EXPECT_EQ(get->add_oid_string("1.3.6.1.2.1.1.2", false), KXC_OK);
  // The three-argument form joins a suffix and carries an integer to set: the table column plus
  // "4.1" ends in 1.5.4.1. An empty suffix, as on the next line, adds neither an arc nor a dot.
  EXPECT_EQ(get->add_oid_string("1.3.6.1.2.1.25.3.2.1.5", "4.1", -3), KXC_OK);
  EXPECT_EQ(get->add_oid_string("1.3.6.1.2.1.1.3", "", 9), KXC_OK);
  // An empty arc, letters, a trailing dot and a leading zero are refused. The comparison of the
  // sent identifiers below also proves that a refused text leaves no binding behind.
  for (const char* bad : {"1..3", "abc", "1.3.", "01.3"}) {
    EXPECT_EQ(get->add_oid_string(bad, true), KXC_E_INVALID_ARG) << bad;
  }
  EXPECT_EQ(get->add_oid_string("1.3.6", "x.1", 1), KXC_E_INVALID_ARG);
  EXPECT_EQ(get->add_oid_string("1.3.6", nullptr, 1), KXC_E_INVALID_ARG);
  EXPECT_EQ(get->add_oid_string(nullptr, "1", 1), KXC_E_INVALID_ARG);
  // One SET carries all the bindings, including the two added without a value, which go out as
  // NULL (tag 0x05).
  EXPECT_EQ(get->set_data(), KXC_OK);
  auto sent = requests_of(peer);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].pdu_tag, 0xA3);
  std::vector<std::string> oids;
  for (const auto& b : sent[0].bindings) oids.push_back(b.oid);
  EXPECT_EQ(oids, (std::vector<std::string>{"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2",
                                            "1.3.6.1.2.1.25.3.2.1.5.4.1", "1.3.6.1.2.1.1.3"}));
  EXPECT_EQ(sent[0].bindings[2].tag, 0x02);
  EXPECT_EQ(sent[0].bindings[2].content, wire::integer_content(-3));
  EXPECT_EQ(sent[0].bindings[0].tag, 0x05);
}

// Of the calls on the get object, set_community alone works before init. The others need the
// target and PDU settings that a successful init provides.
TEST(GetObject, RefusesWorkBeforeInitAndBadArguments) {
  GetData get(kxc_create_get_data());
  int value = 0;
  CKxcString text;
  PduList list = pdu_list();
  EXPECT_EQ(get->add_oid_string("1.3.6", true), KXC_E_INVALID_ARG);
  EXPECT_EQ(get->set_data(), KXC_E_INVALID_ARG);
  EXPECT_EQ(get->get_data(&value), KXC_E_INVALID_ARG);
  EXPECT_EQ(get->get_data(&text), KXC_E_INVALID_ARG);
  EXPECT_EQ(get->get_data(list.get(), "1.3.6"), KXC_E_INVALID_ARG);
  EXPECT_EQ(get->set_community(nullptr), KXC_E_INVALID_ARG);
  // 255 characters is the longest community accepted, and one more is refused.
  EXPECT_EQ(get->set_community(std::string(256, 'c').c_str()), KXC_E_INVALID_ARG);
  EXPECT_EQ(get->set_community(std::string(255, 'c').c_str()), KXC_OK);
  // A failed init leaves the object as unusable as before.
  EXPECT_EQ(get->init(nullptr, IKxcNetworkAddress::PROTOCOL_UDP, 161, 0, "", 0, 0, 0, "", "", "",
                      1000, 0, 0),
            KXC_E_INVALID_ARG);
  EXPECT_EQ(get->get_data(&value), KXC_E_INVALID_ARG);

  // The find object keeps the same rule: even a valid out pointer is refused until init has
  // succeeded.
  Find find(kxc_create_find_device_snmp());
  IKxsSnmpPacketList* out = nullptr;
  EXPECT_EQ(find->add_oid_string("1.3.6"), KXC_E_INVALID_ARG);
  EXPECT_EQ(find->send_broad_cast(&out), KXC_E_INVALID_ARG);
  EXPECT_EQ(find->send_broad_cast(nullptr), KXC_E_INVALID_ARG);
}

TEST(GetObject, TellsTheProtocolOfAnAddressText) {
  GetData get(kxc_create_get_data());
  Find find(kxc_create_find_device_snmp());
  IKxcNetworkAddress::EProtocol p = IKxcNetworkAddress::PROTOCOL_NONE;
  EXPECT_EQ(get->get_protocol("192.0.2.7", &p), KXC_OK);
  EXPECT_EQ(p, IKxcNetworkAddress::PROTOCOL_UDP);
  EXPECT_EQ(find->get_protocol("fe80::1", &p), KXC_OK);
  EXPECT_EQ(p, IKxcNetworkAddress::PROTOCOL_UDP6);
  // A host name is not looked up, so it has no protocol. Only the failure is checked, not its
  // code.
  EXPECT_NE(get->get_protocol("printer.example", &p), KXC_OK);
  EXPECT_EQ(get->get_protocol(nullptr, &p), KXC_E_INVALID_ARG);
  EXPECT_EQ(find->get_protocol("::1", nullptr), KXC_E_INVALID_ARG);
}

// The SNMPv3 requests themselves are tested in tests/snmpv3.
TEST(GetObject, VersionTwoGoesOutAsSnmpv3) {
  // An empty reply list keeps the peer silent while it still records what arrives.
  UdpResponder peer([](const std::string&, std::size_t) { return Replies{}; });
  Settings s = at_peer(peer);
  s.version = 2;
  // A short wait keeps the test quick, and without retries the peer must see exactly one datagram.
  s.timeout = 200;
  s.retries = 0;
  GetData get = get_object(s);
  ASSERT_EQ(get->add_oid_string(testsupport::kSysDescr, false), KXC_OK);
  int value = 0;
  // The probe of the agent's engine id, unanswered.
  EXPECT_EQ(get->get_data(&value), KXC_E_TIMEOUT);
  ASSERT_EQ(peer.count(), 1u);
  // SEQUENCE, then the version INTEGER 3.
  std::string probe = peer.received()[0].bytes;
  // Guards the substr below. Offset 2 skips the SEQUENCE tag and a single length byte, which holds
  // because the probe is short enough for the short length form.
  ASSERT_GT(probe.size(), 5u);
  EXPECT_EQ(probe.substr(2, 3), std::string("\x02\x01\x03", 3));
}

// ---------------------------------------------------------------------------
// GET and SET against the agent

TEST(GetObject, ReadsValuesFromTheAgent) {
  testsupport::SnmpdAgent* agent = testsupport::shared_snmpd();
  ASSERT_NE(agent, nullptr);
  // The starting text must be replaced by the first GET. The same object is used again further
  // down, where the text must survive a missing object.
  CKxcString text("unchanged");
  GetData descr = get_object(at_agent(*agent));
  descr->add_oid_string("1.3.6.1.2.1.1.1", true);
  ASSERT_EQ(descr->get_data(&text), KXC_OK);
  EXPECT_STREQ(text.get_text(), "ganlet test agent");

  int one = 0;
  GetData cell = get_object(at_agent(*agent));
  // Column 1 of the test table holds the row's own number, so row 5 reads as 5 and a mixed-up
  // answer is seen at once.
  cell->add_oid_string(agent_cell(1, 5).c_str(), false);
  ASSERT_EQ(cell->get_data(&one), KXC_OK);
  EXPECT_EQ(one, 5);

  // Values land in the order the identifiers were added, one array element per binding.
  int three[3] = {0, 0, 0};
  GetData cells = get_object(at_agent(*agent));
  for (int row : {11, 12, 13}) cells->add_oid_string(agent_cell(1, row).c_str(), false);
  ASSERT_EQ(cells->get_data(three, 3), KXC_OK);
  EXPECT_EQ(std::vector<int>(three, three + 3), (std::vector<int>{11, 12, 13}));

  // Fewer answers than values asked: the ones there are written.
  int four[4] = {0, 0, 0, 9};
  // Three identifiers are asked for four elements: 4, 5 and 6 are written, the call reports
  // KXC_E_OUT_OF_RANGE, and the last element keeps its 9.
  GetData short_get = get_object(at_agent(*agent));
  for (int row : {4, 5, 6}) short_get->add_oid_string(agent_cell(1, row).c_str(), false);
  EXPECT_EQ(short_get->get_data(four, 4), KXC_E_OUT_OF_RANGE);
  EXPECT_EQ(std::vector<int>(four, four + 4), (std::vector<int>{4, 5, 6, 9}));

  // An object the agent lacks: version 1 answers noSuchName with the NULLs
  // asked; the text stays and the number reads -1.
  GetData missing = get_object(at_agent(*agent));
  missing->add_oid_string(agent_cell(1, 999).c_str(), false);
  ASSERT_EQ(missing->get_data(&text), KXC_OK);
  EXPECT_STREQ(text.get_text(), "ganlet test agent");
  GetData missing_number = get_object(at_agent(*agent));
  missing_number->add_oid_string(agent_cell(1, 999).c_str(), false);
  // A missing object is not a failed call: the result is KXC_OK, so a caller can tell it only by
  // the -1.
  ASSERT_EQ(missing_number->get_data(&one), KXC_OK);
  EXPECT_EQ(one, -1);

  // No agent there at all.
  Settings nobody = at_agent(*agent);
  // The default two retries stay in force, so 50 ms per try keeps the whole wait short.
  nobody.port = 9;
  nobody.timeout = 50;
  GetData silent = get_object(nobody);
  silent->add_oid_string(testsupport::kSysDescr, false);
  EXPECT_EQ(silent->get_data(&one), KXC_E_TIMEOUT);
}

// Reads through the snmpget tool rather than the code under test, so a SET is confirmed
// independently. The -Oqv option prints the bare value and a line end, hence "42\n".
std::string agent_value(const testsupport::SnmpdAgent& agent, const char* oid) {
  std::string out;
  agent.run_tool({"snmpget", "-v1", "-c", "private", "-On", "-Oqv", agent.endpoint_v4(), oid},
                 &out);
  return out;
}

TEST(GetObject, SetsOnlyWithTheReadWriteCommunity) {
  testsupport::SnmpdAgent* agent = testsupport::shared_snmpd();
  ASSERT_NE(agent, nullptr);
  GetData set = get_object(at_agent(*agent, "private"));
  // The identifier already contains its instance, so the suffix is empty. The value 42 must differ
  // from the 7 tried below, or a refused SET could not be told from an accepted one.
  ASSERT_EQ(set->add_oid_string(testsupport::kAgentWritable, "", 42), KXC_OK);
  EXPECT_EQ(set->set_data(), KXC_OK);
  EXPECT_EQ(agent_value(*agent, testsupport::kAgentWritable), "42\n");

  GetData refused = get_object(at_agent(*agent, "public"));
  ASSERT_EQ(refused->add_oid_string(testsupport::kAgentWritable, "", 7), KXC_OK);
  EXPECT_EQ(refused->set_data(), KXC_E_OUT_OF_RANGE);
  // Read-only objects refuse any community.
  GetData read_only = get_object(at_agent(*agent, "private"));
  // Here the suffix supplies the instance, giving 1.3.6.1.2.1.1.7.0.
  ASSERT_EQ(read_only->add_oid_string("1.3.6.1.2.1.1.7", "0", 7), KXC_OK);
  EXPECT_EQ(read_only->set_data(), KXC_E_OUT_OF_RANGE);
  // Read again at the end, to show that the refused SET of 7 left the earlier value in place.
  EXPECT_EQ(agent_value(*agent, testsupport::kAgentWritable), "42\n");
}

TEST(GetObject, EveryErrorStatusOfASetIsARefusal) {
  // Only 0 means success. 6 and 17 lie outside SNMPv1's own range of 0 to 5, yet they must be
  // treated as refusals as well.
  for (int status : {0, 2, 4, 5, 6, 17}) {
    SCOPED_TRACE(status);
    UdpResponder peer([status](const std::string& r, std::size_t) {
      return Replies{{answer_to(r, [&](wire::Message& a) {
        a.error_status = status;
        // The index counts bindings from 1, and 0 goes with a response that has no error.
        a.error_index = status == 0 ? 0 : 1;
      })}};
    });
    GetData set = get_object(at_peer(peer));
    ASSERT_EQ(set->add_oid_string(testsupport::kSysContact, "", 1), KXC_OK);
    EXPECT_EQ(set->set_data(), status == 0 ? KXC_OK : KXC_E_OUT_OF_RANGE);
  }
}

// ---------------------------------------------------------------------------
// Walks

TEST(GetObject, WalksATableColumnByColumnAndTheEndOfTheView) {
  testsupport::SnmpdAgent* agent = testsupport::shared_snmpd();
  ASSERT_NE(agent, nullptr);
  int rows = agent->options().rows;
  std::string table = testsupport::kAgentTable;
  struct Case {
    std::string root;
    std::vector<std::string> starts;
    std::vector<std::vector<std::string>> expected;
  };
  std::vector<Case> cases;
  // One column: every row once, in numeric order (row 10 after row 9).
  Case one{table + ".2", {table + ".2"}, {}};
  // The loop fixes both order and count: sorting as text would put row 10 before row 2 and fail
  // the comparison.
  for (int row = 1; row <= rows; ++row) one.expected.push_back({agent_cell(2, row)});
  cases.push_back(one);
  // Two columns side by side: the first one leads.
  Case two{table + ".1", {table + ".1", table + ".3"}, {}};
  // Each step asks for both columns, so one PDU holds the pair of cells of a row. The root is
  // column 1 alone: column 3 is never below it, so only the first identifier decides when the walk
  // ends.
  for (int row = 1; row <= rows; ++row)
    two.expected.push_back({agent_cell(1, row), agent_cell(3, row)});
  cases.push_back(two);
  // The last object of the read-only view: the agent answers noSuchName next.
  std::string writable = testsupport::kAgentWritable;
  // Removes the two characters of the instance, so that the walk starts just before the object and
  // its first step returns it.
  std::string end_root = writable.substr(0, writable.size() - 2);
  cases.push_back({end_root, {end_root}, {{writable}}});
  // A root without instances.
  cases.push_back({table + ".9", {table + ".9"}, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    GetData walk = get_object(at_agent(*agent));
    for (const std::string& s : c.starts) ASSERT_EQ(walk->add_oid_string(s.c_str(), false), KXC_OK);
    PduList list = pdu_list();
    // The start identifiers were added above, and the root given here is the limit of the walk.
    // Running past it, or past the agent's last object, is a normal end with KXC_OK.
    EXPECT_EQ(walk->get_data(list.get(), c.root.c_str()), KXC_OK);
    EXPECT_EQ(oids_of(list.get()), c.expected);
  }
}

// In each case the first step is kept and the second must end the walk. 7.0.5 is still below the
// root but sorts before 7.1, so checking the root alone would let the walk loop: an identifier
// must also be greater than the one before.
TEST(GetObject, AWalkEndsWhereAnAgentWouldGoRoundInCircles) {
  const std::string root = "1.3.6.1.4.1.8072.9999.9999.7";
  // The first answer moves on to root.1; the second is the case's.
  struct Case {
    const char* name;
    // Plain function pointers take only lambdas without captures, so the identifiers are written
    // out instead of built from root.
    void (*edit)(wire::Message& a);
    int result;
  } cases[] = {
      {"same identifier again",
       [](wire::Message& a) { a.bindings[0].oid = "1.3.6.1.4.1.8072.9999.9999.7.1"; }, KXC_OK},
      {"identifier going back",
       [](wire::Message& a) { a.bindings[0].oid = "1.3.6.1.4.1.8072.9999.9999.7.0.5"; }, KXC_OK},
      {"end of the view",
       [](wire::Message& a) {
         // Tag 0x82 is the endOfMibView exception. The identifier itself moves forward below the
         // root, so the tag alone has to end the walk.
         a.bindings[0] = {"1.3.6.1.4.1.8072.9999.9999.7.2", 0x82, ""};
       },
       KXC_OK},
      {"noSuchName",
       [](wire::Message& a) {
         a.error_status = 2;
         a.error_index = 1;
       },
       KXC_OK},
      {"genErr",
       [](wire::Message& a) {
         // Unlike noSuchName, which marks the end of the data, this is reported as an error. The
         // step already collected stays in the list all the same.
         a.error_status = 5;
         a.error_index = 1;
       },
       KXC_E_OUT_OF_RANGE},
      // Not the answer of a request with one binding: the wait runs out on it.
      {"no binding", [](wire::Message& a) { a.bindings.clear(); }, KXC_E_DECODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UdpResponder peer([&](const std::string& r, std::size_t index) {
      return Replies{{answer_to(r, [&](wire::Message& a) {
        // The index counts the requests the peer has received, from 0.
        if (index == 0) {
          a.bindings[0].oid = root + ".1";
        } else {
          c.edit(a);
        }
      })}};
    });
    // The answer with no binding is waited out: one try of a second.
    Settings s = at_peer(peer);
    s.timeout = 1000;
    // A retry would be a third request and break the count of 2 below.
    s.retries = 0;
    GetData walk = get_object(s);
    ASSERT_EQ(walk->add_oid_string(root.c_str(), false), KXC_OK);
    PduList list = pdu_list();
    EXPECT_EQ(walk->get_data(list.get(), root.c_str()), c.result);
    EXPECT_EQ(oids_of(list.get()), (std::vector<std::vector<std::string>>{{root + ".1"}}));
    // One request gave root.1 and one ended the walk; nothing is asked after that.
    EXPECT_EQ(peer.count(), 2u);
  }
}

TEST(GetObject, AWalkThatNeverLeavesItsSubtreeStopsAtTheStepLimit) {
  const std::string root = "1.3.6.1.4.1.8072.9999.9999.7";
  UdpResponder peer([&](const std::string& r, std::size_t index) {
    // The identifiers run root.1, root.2 and so on: always greater and always below the root, so
    // neither of the usual ends applies.
    return Replies{{answer_to(
        r, [&](wire::Message& a) { a.bindings[0].oid = root + "." + std::to_string(index + 1); })}};
  });
  GetData walk = get_object(at_peer(peer));
  ASSERT_EQ(walk->add_oid_string(root.c_str(), false), KXC_OK);
  PduList list = pdu_list();
  EXPECT_EQ(walk->get_data(list.get(), root.c_str()), KXC_E_OUT_OF_RANGE);
  // Every step up to the limit is kept, and the error code is what tells the caller that the list
  // is cut short.
  EXPECT_EQ(list->get_count(), KXC_WALK_MAX_STEPS);
  EXPECT_EQ(peer.count(), KXC_WALK_MAX_STEPS);
}

TEST(GetObject, MemoryRunningOutEndsAWalkWithWhatItHas) {
  // root.1 to root.3, then an identifier outside the root.
  const std::string root = "1.3.6.1.4.1.8072.9999.9999.7";
  // The answer depends on the identifier asked, not on the request's index: the peer is shared by
  // all the runs below, and its index would keep counting from one run to the next.
  UdpResponder peer([&](const std::string& r, std::size_t) {
    return Replies{{answer_to(r, [&](wire::Message& a) {
      std::string& oid = a.bindings[0].oid;
      oid = oid == root          ? root + ".1"
            : oid == root + ".1" ? root + ".2"
            : oid == root + ".2" ? root + ".3"
                                 : "1.3.6.2";
    })}};
  });
  unsigned failed = testsupport::each_allocation_failure([&](testsupport::AllocationFailure&
                                                                 failure) {
    GetData walk = get_object(at_peer(peer));
    ASSERT_EQ(walk->add_oid_string(root.c_str(), false), KXC_OK);
    PduList list = pdu_list();
    // Armed only around the walk, so that setting up the objects cannot fail and a hit belongs to
    // get_data.
    failure.arm();
    int rc = walk->get_data(list.get(), root.c_str());
    bool hit = failure.disarm();
    // An error is accepted only if an allocation really failed. KXC_OK is allowed even after a
    // hit, provided the walk is complete, as checked below.
    EXPECT_TRUE(rc == KXC_OK || (hit && (rc == KXC_E_OUT_OF_MEMORY || rc == KXC_E_FAIL))) << rc;
    std::vector<std::vector<std::string>> expected = {{root + ".1"}, {root + ".2"}, {root + ".3"}};
    auto got = oids_of(list.get());
    // Must stop here on a longer list, since expected.begin() + got.size() would run past the end.
    // With two steps collected, the comparison is with root.1 and root.2.
    ASSERT_LE(got.size(), 3u);
    EXPECT_EQ(got, std::vector<std::vector<std::string>>(expected.begin(),
                                                         expected.begin() + got.size()));
    // A walk cut short by memory must not pass for a complete one.
    if (rc == KXC_OK) {
      EXPECT_EQ(got.size(), 3u);
    }
  });
  // Makes sure the loop really exercised failures; with none, every check above would pass
  // trivially.
  EXPECT_GT(failed, 10u);
}

// ---------------------------------------------------------------------------
// The find object

TEST(FindObject, CollectsEveryAnswerOfItsGet) {
  // Two replies to a single request: the find has to go on listening after the first one.
  UdpResponder peer([](const std::string& r, std::size_t) {
    return Replies{{answer_to(r)}, {answer_to(r), true}};
  });
  Find find(kxc_create_find_device_snmp());
  ASSERT_EQ(find->set_community("sesame"), KXC_OK);
  ASSERT_EQ(find->init(peer.host(), IKxcNetworkAddress::PROTOCOL_UDP, peer.port(), 0, "", 0, 0, 0,
                       "", "", "", 200, 0, 0),
            KXC_OK);
  // No flag is given here, yet the request ends in .0: the find object adds the instance itself.
  ASSERT_EQ(find->add_oid_string("1.3.6.1.2.1.1.1"), KXC_OK);
  IKxsSnmpPacketList* out = nullptr;
  ASSERT_EQ(find->send_broad_cast(&out), KXC_OK);
  CKxcAutoPtr<IKxsSnmpPacketList> list(out);
  EXPECT_EQ(list->get_count(), 2u);
  auto sent = requests_of(peer);
  // The find was set up without retries, so both packets in the list come from this one request.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].pdu_tag, 0xA0);
  EXPECT_EQ(sent[0].community, "sesame");
  ASSERT_EQ(sent[0].bindings.size(), 1u);
  EXPECT_EQ(sent[0].bindings[0].oid, "1.3.6.1.2.1.1.1.0");
}

}  // namespace
