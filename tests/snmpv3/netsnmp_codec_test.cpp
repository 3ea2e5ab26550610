// The engine encoder and decoder without a network: the engine session a
// target opens (nothing is sent before a request), the engine PDU a library
// PDU becomes, and library PDUs and targets written from engine answers
// built here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "snmp/snmp_support.h"
#include "snmpv3/engine_support.h"
// clang-format off
#include "Snmp/kxs_netsnmp_codec.h"
// clang-format on

namespace {

using namespace snmp_test;
using Usm = CKxcAutoPtr<CKxsSnmpUSMTarget>;

// Version 3 target that the tests vary through the arguments. Both phrases are set at every level,
// so a level 0 target still carries them and the level table can show that they are ignored. The
// timeout of 1500 and the 2 retries are the figures checked later on the engine session.
Usm usm_target(const char* host = "192.0.2.1", unsigned short port = 161, int level = 0,
               int auth = 0, int priv = 0,
               IKxcNetworkAddress::EProtocol protocol = IKxcNetworkAddress::PROTOCOL_UDP) {
  Usm made(kxs_create_snmp_usm_target());
  made->set_version(IKxsSnmpTarget::VERSION_3);
  made->set_timeout(1500);
  made->set_retries(2);
  made->set_security_name("operator");
  made->set_security_level(level);
  made->set_auth_protocol(auth);
  made->set_priv_protocol(priv);
  made->set_auth_passphrase("auth phrase");
  made->set_priv_passphrase("priv phrase");
  CKxcAutoPtr<IKxcNetworkAddress> address(kxc_create_network_address());
  address->set(host, protocol, port);
  made->set_address(address.get());
  return made;
}

// Folds the result code and the text into one string, so that a table row can expect either a name
// or a refusal. Every code other than KXC_OK gives the same marker; which code it was is not told.
// The text is copied into the returned string before the buffer goes.
std::string peer_name(const IKxsSnmpTarget* target) {
  char out[160];
  return kxs_netsnmp_peer_name(target, out, sizeof out) == KXC_OK ? out : "<refused>";
}

// A port follows a colon for UDP and a slash for IPX, whose own text already has a colon. An IPv6
// address stands in brackets even when no port follows, and its zone stays inside them.
TEST(NetSnmpEncoder, TheDestinationBecomesTheEnginesPeerName) {
  using P = IKxcNetworkAddress;
  const struct {
    const char* host;
    P::EProtocol protocol;
    unsigned short address_port;
    unsigned short target_port;
    const char* peer;
  } cases[] = {
      {"2001:db8::7", P::PROTOCOL_UDP6, 161, 0, "udp6:[2001:db8::7]:161"},
      {"fe80::1%eth0", P::PROTOCOL_UDP6, 0, 0, "udp6:[fe80::1%eth0]"},
      {"00000001:00a0c9123456", P::PROTOCOL_IPX, 36879, 0, "ipx:00000001:00a0c9123456/36879"},
      {"192.0.2.1", P::PROTOCOL_UDP, 0, 0, "192.0.2.1"},
      {"192.0.2.1", P::PROTOCOL_UDP, 1161, 0, "192.0.2.1:1161"},
      {"192.0.2.1", P::PROTOCOL_UDP, 0, 2161, "192.0.2.1:2161"},  // the target's port
      {"192.0.2.1", P::PROTOCOL_NONE, 161, 0, "<refused>"},
  };
  for (const auto& c : cases) {
    Usm t = usm_target(c.host, c.address_port, 0, 0, 0, c.protocol);
    t->set_port(c.target_port);
    EXPECT_EQ(peer_name(t.get()), c.peer) << c.host;
  }
  // A target that was never given an address is refused too, not turned into an empty name.
  Usm none(kxs_create_snmp_usm_target());
  EXPECT_EQ(peer_name(none.get()), "<refused>");
}

// What a target opens: the engine session's record, before anything is sent.
struct Opened {
  // The starting values are ones no opened session gives. When the encoder refuses and leaves no
  // session, -1 and 99 stay in place, and the refusal rows expect exactly these.
  int rc = 1;
  int level = -1;
  std::size_t auth_key = 99;
  std::size_t priv_key = 99;
  std::string engine_id;
  long timeout = 0;
  int retries = -1;
};

// Encodes a one-variable GET and copies out what the engine session holds. The copies are needed
// because the session is reached through the encoder, which ends with this function. The bracket
// is declared before the encoder so that it is destroyed after it.
Opened open_for(IKxsSnmpTarget* target) {
  Opened out;
  CKxsEngineBracket bracket;
  CKxsNetSnmpEncoder encoder;
  Pdu request = pdu(IKxsPdu::TYPE_GET);
  add(request.get(), "1.3.6.1.2.1.1.1.0");
  out.rc = encoder.encode(request.get(), target);
  if (encoder.session() != nullptr) {
    netsnmp_session* s = snmp_sess_session(encoder.session());
    out.level = s->securityLevel;
    out.auth_key = s->securityAuthKeyLen;
    out.priv_key = s->securityPrivKeyLen;
    // Taken by length, since an engine ID may contain zero bytes.
    out.engine_id.assign(reinterpret_cast<const char*>(s->securityEngineID),
                         s->securityEngineIDLen);
    out.timeout = s->timeout;
    out.retries = s->retries;
  }
  return out;
}

// Key lengths show which hash made the key: 16 bytes for MD5, 20 for SHA-1. The privacy key is
// derived with the authentication hash as well, so SHA-1 with DES expects 20 and MD5 with AES
// expects 16; the privacy protocol does not set the length.
TEST(NetSnmpEncoder, LevelsAndProtocolsBecomeTheEnginesOrAreRefused) {
  const struct {
    const char* what;
    int level, auth, priv;
    int rc;
    int engine_level;
    std::size_t auth_key, priv_key;
  } cases[] = {
      // Level 0 ignores protocols and phrases alike.
      {"none, bad protocols", 0, 7, 9, KXC_OK, SNMP_SEC_LEVEL_NOAUTH, 0, 0},
      {"MD5", 1, 1, 0, KXC_OK, SNMP_SEC_LEVEL_AUTHNOPRIV, 16, 0},
      {"SHA-1", 1, 2, 0, KXC_OK, SNMP_SEC_LEVEL_AUTHNOPRIV, 20, 0},
      {"SHA-1 and DES", 2, 2, 1, KXC_OK, SNMP_SEC_LEVEL_AUTHPRIV, 20, 20},
      {"MD5 and AES", 2, 1, 2, KXC_OK, SNMP_SEC_LEVEL_AUTHPRIV, 16, 16},
      {"authentication protocol 3", 1, 3, 0, KXC_E_INVALID_ARG, -1, 99, 99},
      {"privacy protocol 3", 2, 1, 3, KXC_E_INVALID_ARG, -1, 99, 99},
      {"level 3", 3, 1, 1, KXC_E_INVALID_ARG, -1, 99, 99},
  };
  for (const auto& c : cases) {
    Usm t = usm_target("192.0.2.1", 161, c.level, c.auth, c.priv);
    Opened got = open_for(t.get());
    EXPECT_EQ(got.rc, c.rc) << c.what;
    EXPECT_EQ(got.level, c.engine_level) << c.what;
    EXPECT_EQ(got.auth_key, c.auth_key) << c.what;
    EXPECT_EQ(got.priv_key, c.priv_key) << c.what;
  }
}

// The target counts its timeout in milliseconds and the engine in microseconds, so 1500 becomes
// 1500000. An empty privacy phrase at level 2 is no refusal here: the session opens with a privacy
// key of length 0, while the authentication key keeps its 16 bytes.
TEST(NetSnmpEncoder, TheSessionTakesRetriesTimeoutAndEngineIdAndAnEmptyPhraseGivesNoKey) {
  Usm t = usm_target("192.0.2.1", 161, 2, 1, 1);
  t->set_priv_passphrase("");
  // The second byte is zero, so a copy that stopped at a terminator would keep only one of the
  // eight bytes.
  const unsigned char id[] = {0x80, 0, 0x1f, 0x88, 4, 'g', 'a', 'n'};
  t->set_engine_id(id, sizeof id);
  Opened got = open_for(t.get());
  ASSERT_EQ(got.rc, KXC_OK);
  EXPECT_EQ(got.priv_key, 0u);
  EXPECT_EQ(got.auth_key, 16u);
  EXPECT_EQ(got.engine_id, std::string(reinterpret_cast<const char*>(id), sizeof id));
  EXPECT_EQ(got.timeout, 1500000);
  EXPECT_EQ(got.retries, 2);
}

// The code tells the causes apart: a target of another kind is not supported, while a USM target
// with the wrong version or without an address is an invalid argument.
TEST(NetSnmpEncoder, OtherTargetsAndVersionsAreRefused) {
  CTarget community = community_target("public");
  EXPECT_EQ(open_for(community.get()).rc, KXC_E_NOT_SUPPORTED);
  Usm v1 = usm_target();
  v1->set_version(IKxsSnmpTarget::VERSION_1);
  EXPECT_EQ(open_for(v1.get()).rc, KXC_E_INVALID_ARG);
  Usm no_address(kxs_create_snmp_usm_target());
  // Set so that the version cannot be the cause of the refusal.
  no_address->set_version(IKxsSnmpTarget::VERSION_3);
  EXPECT_EQ(open_for(no_address.get()).rc, KXC_E_INVALID_ARG);
  CKxsNetSnmpEncoder encoder;
  EXPECT_EQ(encoder.encode(nullptr, v1.get()), KXC_E_INVALID_ARG);
}

// The engine PDU a library PDU becomes (or the encoder's refusal).
// One variable of an engine PDU, copied out of it.
struct Variable {
  // The name and the bytes are filled for every variable. The wide member is filled only for a
  // Counter64, and the integer only when another value is exactly as long as a long; otherwise
  // they stay zero.
  unsigned char type = 0;
  std::vector<::oid> name;
  std::string bytes;  // the value's bytes
  long integer = 0;   // the value of a number
  struct counter64 wide {};
};

// A command of -1 with no variables means that the encoder left no PDU, which is what the refusal
// rows expect.
struct Built {
  int rc = 1;
  int command = -1;
  std::vector<Variable> variables;
};

// Encodes for a plain version 3 target and copies the engine PDU variable by variable, because the
// encoder and its PDU are gone once this returns. The probe flag goes to the encoder's constructor
// and makes it build its own request instead of the caller's.
Built build(IKxsPdu* request, bool probe = false) {
  Built out;
  CKxsEngineBracket bracket;
  Usm t = usm_target();
  CKxsNetSnmpEncoder encoder(probe);
  out.rc = encoder.encode(request, t.get());
  if (encoder.pdu() != nullptr) {
    out.command = encoder.pdu()->command;
    for (netsnmp_variable_list* v = encoder.pdu()->variables; v; v = v->next_variable) {
      Variable copy;
      copy.type = v->type;
      copy.name.assign(v->name, v->name + v->name_length);
      // The engine's value is a union of pointers, so the string member reaches the raw bytes of
      // any type. The length is in bytes and the content need not end in a zero.
      copy.bytes.assign(reinterpret_cast<const char*>(v->val.string), v->val_len);
      if (v->type == ASN_COUNTER64) {
        copy.wide = *v->val.counter64;
      } else if (v->val_len == sizeof(long)) {
        copy.integer = *v->val.integer;
      }
      out.variables.push_back(copy);
    }
  }
  return out;
}

// A trap becomes the engine's TRAP2, the form that version 2c and 3 use, and not the version 1
// trap. Requests without bindings are accepted, so an accepted row differs from a refused one only
// in its code and command.
TEST(NetSnmpEncoder, PduTypesBecomeTheEnginesCommands) {
  const struct {
    int type;
    int rc;
    int command;
  } cases[] = {
      {IKxsPdu::TYPE_GET, KXC_OK, SNMP_MSG_GET},
      {IKxsPdu::TYPE_GET_NEXT, KXC_OK, SNMP_MSG_GETNEXT},
      {IKxsPdu::TYPE_SET, KXC_OK, SNMP_MSG_SET},
      {IKxsPdu::TYPE_TRAP, KXC_OK, SNMP_MSG_TRAP2},
      // Nothing of these is sent by a request.
      {IKxsPdu::TYPE_RESPONSE, KXC_E_NOT_SUPPORTED, -1},
      {IKxsPdu::TYPE_GET_BULK, KXC_E_NOT_SUPPORTED, -1},
      {IKxsPdu::TYPE_INFORM, KXC_E_NOT_SUPPORTED, -1},
      {IKxsPdu::TYPE_REPORT, KXC_E_NOT_SUPPORTED, -1},
      {IKxsPdu::TYPE_NONE, KXC_E_NOT_SUPPORTED, -1},
  };
  for (const auto& c : cases) {
    Pdu request = pdu(c.type);
    Built got = build(request.get());
    EXPECT_EQ(got.rc, c.rc) << c.type;
    EXPECT_EQ(got.command, c.command) << c.type;
    EXPECT_TRUE(got.variables.empty());
  }
  // The probe is the engine's, whatever the library's PDU holds.
  Pdu request = pdu(IKxsPdu::TYPE_SET);
  // A SET with a binding makes a leak visible: if the library's PDU were used, the command would
  // not be GET and one variable would follow.
  add(request.get(), "1.3.6.1.2.1.1.4.0", octets(KXC_ASN_OCTET_STRING, "x"));
  Built probe = build(request.get(), true);
  EXPECT_EQ(probe.rc, KXC_OK);
  EXPECT_EQ(probe.command, SNMP_MSG_GET);
  EXPECT_TRUE(probe.variables.empty());
}

// The value is given in two 32-bit halves, high * 2^32 + low; 1 and 2 make 4294967298. Different
// halves let a swap show.
Value counter64_value(std::uint32_t high, std::uint32_t low) {
  Value made = value(KXC_ASN_COUNTER64);
  made->set_high32(high);
  made->set_low32(low);
  return made;
}

// The last number of each identifier counts from 1 to 10 in the order of adding, so the test can
// check from the name alone that variable i carries i + 1 and that the order was kept. The types
// array below must follow the same order.
TEST(NetSnmpEncoder, ValuesGoToTheEngineWithTheirTypeAndContent) {
  // The length is given because the constructor would otherwise stop at the zero byte and leave
  // only "ab".
  const std::string binary("ab\0cd", 5);
  Pdu request = pdu(IKxsPdu::TYPE_SET);
  add(request.get(), "1.3.6.1.4.1.1.1", value(KXC_ASN_OBJECT_ID, "1.3.6.1.6.3.1"));
  // Every byte goes, the zero byte and those after it too.
  add(request.get(), "1.3.6.1.4.1.1.2", octets(KXC_ASN_OCTET_STRING, binary));
  add(request.get(), "1.3.6.1.4.1.1.3", octets(KXC_ASN_OPAQUE, binary));
  add(request.get(), "1.3.6.1.4.1.1.4", integer(-5));
  add(request.get(), "1.3.6.1.4.1.1.5");
  add(request.get(), "1.3.6.1.4.1.1.6", unsigned_value(KXC_ASN_COUNTER, 4000000000u));
  add(request.get(), "1.3.6.1.4.1.1.7", unsigned_value(KXC_ASN_UNSIGNED, 7));
  add(request.get(), "1.3.6.1.4.1.1.8", unsigned_value(KXC_ASN_TIME_TICKS, 8));
  add(request.get(), "1.3.6.1.4.1.1.9", counter64_value(1, 2));
  add(request.get(), "1.3.6.1.4.1.1.10", value(KXC_ASN_IP_ADDRESS, "192.0.2.9"));
  Built got = build(request.get());
  ASSERT_EQ(got.rc, KXC_OK);
  ASSERT_EQ(got.variables.size(), 10u);
  const unsigned char types[] = {ASN_OBJECT_ID, ASN_OCTET_STR, ASN_OPAQUE, ASN_INTEGER,
                                 ASN_NULL,      ASN_COUNTER,   ASN_GAUGE,  ASN_TIMETICKS,
                                 ASN_COUNTER64, ASN_IPADDRESS};
  for (std::size_t i = 0; i < got.variables.size(); ++i) {
    EXPECT_EQ(got.variables[i].type, types[i]) << i;
    ASSERT_EQ(got.variables[i].name.size(), 8u) << i;
    EXPECT_EQ(got.variables[i].name[7], i + 1) << i;
  }
  // The engine measures an object identifier's value in bytes, not in numbers: 1.3.6.1.6.3.1 has
  // seven parts of sizeof(oid) each.
  EXPECT_EQ(got.variables[0].bytes.size(), 7 * sizeof(::oid));
  EXPECT_EQ(got.variables[1].bytes, binary);
  EXPECT_EQ(got.variables[2].bytes, binary);
  EXPECT_EQ(got.variables[3].integer, -5);
  // 4000000000 does not fit a signed 32-bit number, so it is compared as unsigned; where long has
  // 32 bits the copied integer would be negative.
  EXPECT_EQ(static_cast<unsigned long>(got.variables[5].integer), 4000000000ul);
  EXPECT_EQ(got.variables[8].wide.high, 1u);
  EXPECT_EQ(got.variables[8].wide.low, 2u);
  // An address goes as four raw bytes in network order, 192 being 0xc0, and not as its text.
  EXPECT_EQ(got.variables[9].bytes, std::string("\xc0\x00\x02\x09", 4));
}

TEST(NetSnmpEncoder, IdentifiersAndValuesTheEngineCannotTakeAreRefused) {
  const struct {
    const char* what;
    const char* identifier;
    // A function rather than a value, so that each row makes its own value inside the loop and can
    // hand it over to the request.
    Value (*make)();
    int rc;
  } cases[] = {
      {"a MIB name", "sysDescr.0", [] { return Value(); }, KXC_E_INVALID_ARG},
      {"an IPv6 address", "1.3.6.1.4.1.1", [] { return value(KXC_ASN_IPV6_ADDRESS); },
       KXC_E_NOT_SUPPORTED},
      {"a UDP address", "1.3.6.1.4.1.1", [] { return value(KXC_ASN_UDP_ADDRESS); },
       KXC_E_NOT_SUPPORTED},
      {"an IPX address", "1.3.6.1.4.1.1", [] { return value(KXC_ASN_IPX_ADDRESS); },
       KXC_E_NOT_SUPPORTED},
      {"an exception", "1.3.6.1.4.1.1", [] { return value(KXC_ASN_NO_SUCH_OBJECT); },
       KXC_E_NOT_SUPPORTED},
  };
  for (const auto& c : cases) {
    Pdu request = pdu(IKxsPdu::TYPE_SET);
    Oid id(kxc_create_asn_object_id());
    id->append_text(c.identifier);  // unchecked: the encoder must refuse it
    // Both holders give up their references here and the request takes them over. The MIB name row
    // passes a null value, which must be accepted at this point so that the refusal comes from the
    // encoder.
    ASSERT_EQ(request->add_var_bind(id.detach(), c.make().detach()), KXC_OK);
    EXPECT_EQ(build(request.get()).rc, c.rc) << c.what;
  }
}

// An answer of the engine as the engine's parser leaves it.
class EngineAnswer {
 public:
  // Every text and byte block hung on the PDU is a heap copy, because snmp_free_pdu frees them
  // along with it. A pointer to a literal would break that.
  EngineAnswer() : pdu_(snmp_pdu_create(SNMP_MSG_RESPONSE)) {
    pdu_->version = SNMP_VERSION_3;
    pdu_->reqid = 4711;
    set_text(&pdu_->securityName, &pdu_->securityNameLen, "operator");
    set_text(&pdu_->contextName, &pdu_->contextNameLen, "ctx");
    pdu_->securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
    // Split in two literals because a hex escape takes every hex digit that follows: written
    // together, the "a" of "agent" would join \x04. Without the terminator the ID has 5 + 5 = 10
    // bytes.
    const char id[] =
        "\x80\x00\x1f\x88\x04"
        "agent";
    pdu_->securityEngineID = static_cast<u_char*>(netsnmp_memdup(id, sizeof id - 1));
    pdu_->securityEngineIDLen = sizeof id - 1;
    pdu_->transport_data = strdup("192.0.2.44");
    // The sender is stored as text and its length counts the terminator: 10 characters and 1 make
    // 11.
    pdu_->transport_data_length = static_cast<int>(std::strlen("192.0.2.44") + 1);
  }
  ~EngineAnswer() {
    // Null after take(), when the PDU belongs to whoever took it.
    if (pdu_ != nullptr) snmp_free_pdu(pdu_);
  }
  netsnmp_pdu* operator->() { return pdu_; }
  // The decoder takes it.
  netsnmp_pdu* take() {
    // Clearing the member keeps the destructor from freeing the PDU a second time. After this call
    // the answer is empty, so it can be decoded only once and nothing more may be added to it.
    netsnmp_pdu* p = pdu_;
    pdu_ = nullptr;
    return p;
  }
  // The length is in bytes for every type. A failed ASSERT leaves only this function: the test is
  // marked as failed, but the caller goes on.
  void add(const char* name, unsigned char type, const void* value, std::size_t length) {
    ::oid id[MAX_OID_LEN];
    // Goes in as the room in the array and comes back as the count of numbers parsed, so it must
    // be set anew for each call.
    std::size_t id_length = MAX_OID_LEN;
    ASSERT_NE(snmp_parse_oid(name, id, &id_length), nullptr);
    ASSERT_NE(snmp_pdu_add_variable(pdu_, id, id_length, type, value, length), nullptr);
  }
  void add_integer(const char* name, long number) {
    add(name, ASN_INTEGER, &number, sizeof number);
  }

 private:
  template <class L>
  static void set_text(char** field, L* length, const char* text) {
    *field = strdup(text);
    *length = std::strlen(text);
  }
  netsnmp_pdu* pdu_;
};

// Holds the PDU and the target that were decoded into, so that they outlive the decoder and can be
// inspected.
struct Decoded {
  int rc = 1;
  Pdu pdu;
  Usm target;
};

Decoded decode_answer(EngineAnswer& answer, Pdu into = Pdu()) {
  Decoded out;
  out.pdu = into ? std::move(into) : pdu(IKxsPdu::TYPE_GET);
  out.target = usm_target("192.0.2.1", 1161);
  CKxsNetSnmpDecoder decoder;
  out.rc = decoder.decode(answer.take(), out.pdu.get(), out.target.get());
  return out;
}

// One status per binding, in order. A PDU without a list gives an empty vector, as an empty list
// does.
std::vector<int> statuses_of(const IKxsPdu* p) {
  std::vector<int> out;
  IKxsVarBindList* list = p->get_var_bind_list();
  for (unsigned i = 0; list != nullptr && i < list->count(); ++i) {
    out.push_back(list->get_at(i)->get_status());
  }
  return out;
}

std::vector<std::string> values_of(const IKxsPdu* p) {
  std::vector<std::string> out;
  IKxsVarBindList* list = p->get_var_bind_list();
  for (unsigned i = 0; list != nullptr && i < list->count(); ++i) {
    out.push_back(text_of(list->get_at(i)->get_value()));
  }
  return out;
}

// Names count from 1 under the same prefix that the answers use, so binding i of the request and
// variable i of the answer share a name.
Pdu request_of(int bindings) {
  Pdu made = pdu(IKxsPdu::TYPE_GET);
  for (int i = 1; i <= bindings; ++i) {
    std::string name = "1.3.6.1.4.1.9." + std::to_string(i);
    add(made.get(), name.c_str());
  }
  return made;
}

// The target goes in with level 0 and no context name set, so AUTH_PRIV and "ctx" can only have
// come from the answer.
TEST(NetSnmpDecoder, TheAnswerAndTheAgentsParametersAreWrittenBack) {
  CKxsEngineBracket bracket;
  EngineAnswer answer;
  answer.add_integer("1.3.6.1.4.1.9.1", 1);
  Decoded got = decode_answer(answer);
  ASSERT_EQ(got.rc, KXC_OK);
  EXPECT_EQ(got.pdu->get_type(), IKxsPdu::TYPE_RESPONSE);
  EXPECT_EQ(got.pdu->get_request_id(), 4711);
  EXPECT_EQ(got.target->get_version(), IKxsSnmpTarget::VERSION_3);
  EXPECT_STREQ(got.target->get_security_name(), "operator");
  EXPECT_EQ(got.target->get_security_level(), IKxsSnmpUSMTarget::AUTH_PRIV);
  EXPECT_STREQ(got.target->get_context_name(), "ctx");
  EXPECT_TRUE(
      got.target->get_engine_id()->equals("\x80\x00\x1f\x88\x04"
                                          "agent",
                                          10));
  // The sender's address, on the port the request went to.
  EXPECT_STREQ(got.target->get_address()->get_address(), "192.0.2.44");
  EXPECT_EQ(got.target->get_address()->get_port(), 1161);
}

TEST(NetSnmpDecoder, ErrorStatusesAndTheCountOfVariablesShapeTheBindings) {
  CKxsEngineBracket bracket;
  const struct {
    const char* what;
    // The answer's count wins over the request's: 3 bindings with 2 variables leave 2, and with 4
    // variables become 4.
    int bindings;
    int variables;
    long status;
    // Counts from 1. Status 2 at index 2 of three marks the second binding with 2 and the others
    // with 100. Index 9 of two matches none, so both get 100 while the PDU still reports 5. Status
    // 19 is unknown and becomes 100 in both places.
    long index;
    std::vector<int> statuses;
    int error_status;
  } cases[] = {
      {"error 2 at 2", 3, 3, 2, 2, {100, 2, 100}, 2},
      {"no error", 3, 3, 0, 0, {0, 0, 0}, 0},
      {"fewer variables", 3, 2, 0, 0, {0, 0}, 0},
      {"more variables", 3, 4, 0, 0, {0, 0, 0, 0}, 0},
      {"an index outside", 2, 2, 5, 9, {100, 100}, 5},
      {"an unknown status", 1, 1, 19, 1, {100}, 100},
  };
  for (const auto& c : cases) {
    EngineAnswer answer;
    answer->errstat = c.status;
    answer->errindex = c.index;
    for (int i = 1; i <= c.variables; ++i) {
      answer.add_integer(("1.3.6.1.4.1.9." + std::to_string(i)).c_str(), i * 10);
    }
    Decoded got = decode_answer(answer, request_of(c.bindings));
    ASSERT_EQ(got.rc, KXC_OK) << c.what;
    EXPECT_EQ(statuses_of(got.pdu.get()), c.statuses) << c.what;
    EXPECT_EQ(got.pdu->get_error_status(), c.error_status) << c.what;
    std::vector<std::string> values = values_of(got.pdu.get());
    ASSERT_EQ(values.size(), static_cast<std::size_t>(c.variables)) << c.what;
    // Variable i holds i * 10, so the last value tells that the list ends with the answer's last
    // variable: 40 for four variables, 20 for two.
    EXPECT_EQ(values.back(), std::to_string(c.variables * 10)) << c.what;
  }
}

// The request has 2 bindings and the answer 6, so the decoder also has to add bindings for types
// the request never named.
TEST(NetSnmpDecoder, EngineTypesBecomeValuesOrEndTheDecoding) {
  CKxsEngineBracket bracket;
  const std::string binary("a\0b", 3);
  EngineAnswer answer;
  struct counter64 big {
    1, 2
  };
  u_long gauge = 4000000000ul;
  const ::oid id[] = {1, 3, 6, 1, 6, 3, 1};
  const unsigned char ip[] = {192, 0, 2, 7};
  answer.add("1.3.6.1.4.1.9.1", ASN_COUNTER64, &big, sizeof big);
  answer.add("1.3.6.1.4.1.9.2", ASN_UINTEGER, &gauge, sizeof gauge);  // 0x47
  answer.add("1.3.6.1.4.1.9.3", ASN_OCTET_STR, binary.data(), binary.size());
  answer.add("1.3.6.1.4.1.9.4", ASN_OBJECT_ID, id, sizeof id);
  answer.add("1.3.6.1.4.1.9.5", ASN_IPADDRESS, ip, sizeof ip);
  // An exception has no content, yet its binding must still appear, with the name from the answer
  // and the exception as the value's type.
  answer.add("1.3.6.1.4.1.9.6", SNMP_ENDOFMIBVIEW, nullptr, 0);
  Decoded got = decode_answer(answer, request_of(2));
  ASSERT_EQ(got.rc, KXC_OK);
  IKxsVarBindList* list = got.pdu->get_var_bind_list();
  ASSERT_EQ(list->count(), 6u);
  IKxcAsnValue* c64 = list->get_at(0)->get_value();
  EXPECT_EQ(c64->get_type(), KXC_ASN_COUNTER64);
  EXPECT_EQ(c64->get_high32(), 1u);
  EXPECT_EQ(c64->get_low32(), 2u);
  EXPECT_EQ(list->get_at(1)->get_value()->get_type(), KXC_ASN_UNSIGNED);
  EXPECT_EQ(list->get_at(1)->get_value()->get_uint32(), 4000000000u);
  EXPECT_EQ(bytes_of(list->get_at(2)->get_value()), binary);
  EXPECT_EQ(text_of(list->get_at(3)->get_value()), "1.3.6.1.6.3.1");
  EXPECT_EQ(text_of(list->get_at(4)->get_value()), "192.0.2.7");
  EXPECT_EQ(list->get_at(5)->get_value()->get_type(), KXC_ASN_END_OF_MIB_VIEW);
  EXPECT_EQ(text_of(list->get_at(5)->get_oid()), "1.3.6.1.4.1.9.6");

  // A bit string has no counterpart among the library's values, and one such variable fails the
  // whole decoding instead of being skipped.
  EngineAnswer unknown;
  const unsigned char bits[] = {0x80};
  unknown.add("1.3.6.1.4.1.9.1", ASN_BIT_STR, bits, sizeof bits);  // 0x03
  EXPECT_EQ(decode_answer(unknown).rc, KXC_E_LOAD_FAILED);
}

// Each case spoils one thing in an otherwise good answer. Level 0 is no engine level, as the
// engine's begin at 1 for no authentication.
TEST(NetSnmpDecoder, AnswersThatAreNoVersion3OrHaveNoLevelAreRefused) {
  CKxsEngineBracket bracket;
  EngineAnswer v2c;
  v2c->version = SNMP_VERSION_2c;
  EXPECT_EQ(decode_answer(v2c).rc, KXC_E_INVALID_ARG);
  EngineAnswer no_level;
  no_level->securityLevel = 0;
  EXPECT_EQ(decode_answer(no_level).rc, KXC_E_INVALID_ARG);
  // This answer is left as built, so the community target is the only reason for the refusal.
  EngineAnswer any;
  CTarget community = community_target("public");
  Pdu p = pdu(IKxsPdu::TYPE_GET);
  CKxsNetSnmpDecoder decoder;
  EXPECT_EQ(decoder.decode(any.take(), p.get(), community.get()), KXC_E_NOT_SUPPORTED);
}

}  // namespace
