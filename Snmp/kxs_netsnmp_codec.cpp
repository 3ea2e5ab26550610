/*
 * Translates between the library's SNMP message objects and the engine's session and PDU records,
 * using visitors in both directions. The encoder visits the target first, which opens the engine
 * session with keys derived from the pass phrases, and then the PDU. Each binding's identifier is
 * parsed into a buffer kept in the encoder, and the visit of its value adds the variable under
 * that identifier. The decoder takes ownership of an answer, writes its security data and sender
 * into the target, then walks its variables; a pointer to the current variable, kept in the
 * decoder, is what the value visits read.
 */
#include "Snmp/kxs_netsnmp_codec.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on
#include <openssl/crypto.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Snmp/kxs_engine_keys.h"
#include "Snmp/kxs_engine_transport.h"
#include "Snmp/kxs_netsnmp_result.h"
#include "kxc_alloc.h"
#include "kxc_asn_object_id.h"
#include "kxc_auto_ptr.h"
#include "kxc_log.h"
#include "kxc_network_address.h"
#include "kxc_result.h"

// The encoder passes its identifier buffer to snmp_parse_oid and snmp_pdu_add_variable as an array
// of the engine's oid, so a build where oid has another type has to stop here.
static_assert(std::is_same_v<oid, unsigned long>,
              "the encoder's identifier buffer is the engine's");

namespace {

IKxcLogSession* snmp_log() noexcept { return kxc_snmp_log_holder.get_session(); }

// A peer name: the longest numeric address text with its scope, the
// transport's name, brackets and port.
constexpr std::size_t kPeerNameSize = 160;

// The engine's text of an identifier, parsed numerically: the engine
// loads no MIB, so a name is refused.
bool parse_identifier(const IKxcAsnObjectID* identifier, oid* out, std::size_t* length) noexcept {
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcStringBuffer<char>> text(identifier->to_string(&rc));
  // The result code is tested first because the text may be used only after to_string succeeded.
  // An empty identifier counts as a failure too.
  if (rc != KXC_OK || text->get_length() == 0) return false;
  // The length goes both ways: on entry it is the room in `out`, counted in sub-identifiers, and
  // on return the number parsed. Callers must set it to the capacity before each call.
  return snmp_parse_oid(text->get_buffer(), out, length) != nullptr;
}

// A text of the engine that is not terminated, as a terminated copy for a
// setter: on the stack when short, else in a block of its own.
class CKxsText {
 public:
  CKxsText(const void* bytes, std::size_t length) noexcept {
    // The strict comparison leaves room for the terminator: 63 characters fit the 64 bytes on the
    // stack, while 64 characters get a block of 65 bytes.
    m_text = length < sizeof m_inline ? m_inline : static_cast<char*>(kxc_alloc(length + 1));
    if (m_text == nullptr) return;
    // A null pointer with length 0 is a valid input and gives the empty text. The test keeps that
    // null pointer away from memcpy, which does not accept one even for zero bytes.
    if (length != 0) std::memcpy(m_text, bytes, length);
    m_text[length] = '\0';
  }
  ~CKxsText() {
    // Only a block from kxc_alloc is given back; the inline buffer is part of the object itself.
    if (m_text != m_inline) kxc_free(m_text);
  }
  // A memberwise copy would point into the other object's inline buffer or free the same block
  // twice.
  CKxsText(const CKxsText&) = delete;
  CKxsText& operator=(const CKxsText&) = delete;
  // Null when there was no memory.
  const char* get() const noexcept { return m_text; }

 private:
  char m_inline[64];
  char* m_text;
};

// The key of a pass phrase for the engine session (whose key fields hold
// USM_AUTH_KU_LEN bytes): the engine gets keys, since it would refuse
// phrases under 8 characters. An empty phrase gives no key.
int phrase_key(EKxsKeyHash hash, const char* phrase, u_char* key, std::size_t* length) noexcept {
  *length = 0;
  // The empty phrase is a success with length 0, so the caller has to read the length, not the
  // result, to know whether there is a key.
  if (*phrase == '\0') return KXC_OK;
  *length = USM_AUTH_KU_LEN;
  // The length holds the capacity of the key field on entry. After a failure it is set back to 0,
  // so that the record does not claim a key that was never derived.
  int rc = kxs_password_to_key(hash, phrase, std::strlen(phrase), key, length);
  if (rc != KXC_OK) {
    *length = 0;
    snmp_log()->print(KXC_LOG_ERROR, "derive_keys(): no key of a pass phrase (%d)", rc);
  }
  return rc;
}

}  // namespace

int kxs_netsnmp_peer_name(const IKxsSnmpTarget* target, char* out, std::size_t size) noexcept {
  if (target == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  const IKxcNetworkAddress* address = target->get_address();
  if (address == nullptr) return KXC_E_INVALID_ARG;
  unsigned port = address->get_port() != 0 ? address->get_port() : target->get_port();
  const char* text = address->get_address();
  int written = -1;
  switch (address->get_protocol()) {
    case IKxcNetworkAddress::PROTOCOL_UDP:
      written = port != 0 ? std::snprintf(out, size, "%s:%u", text, port)
                          : std::snprintf(out, size, "%s", text);
      break;
    // The brackets keep the colons of the IPv6 text apart from the colon before the port.
    case IKxcNetworkAddress::PROTOCOL_UDP6:
      written = port != 0 ? std::snprintf(out, size, "udp6:[%s]:%u", text, port)
                          : std::snprintf(out, size, "udp6:[%s]", text);
      break;
    case IKxcNetworkAddress::PROTOCOL_IPX:
      written = port != 0 ? std::snprintf(out, size, "ipx:%s/%u", text, port)
                          : std::snprintf(out, size, "ipx:%s", text);
      break;
    default:
      return KXC_E_INVALID_ARG;
  }
  // snprintf returns the length the whole text would have had, so a cut-off name is recognised and
  // refused: with 160 bytes the longest accepted name has 159 characters.
  return written > 0 && static_cast<std::size_t>(written) < size ? KXC_OK : KXC_E_INVALID_ARG;
}

// ---------------------------------------------------------------------------
// The encoder

CKxsNetSnmpEncoder::~CKxsNetSnmpEncoder() {
  // The encoder still owns a PDU that was not detached, including one left half built by a failed
  // visit.
  if (m_pdu != nullptr) snmp_free_pdu(m_pdu);
  if (m_session != nullptr) snmp_sess_close(m_session);
}

// Passes ownership to the caller. The field must be cleared, since kxs_engine_synch_response takes
// over the PDU it sends and the destructor would otherwise free it a second time.
snmp_pdu* CKxsNetSnmpEncoder::detach_pdu() noexcept {
  snmp_pdu* pdu = m_pdu;
  m_pdu = nullptr;
  return pdu;
}

// The target comes first, so no PDU is built when the session cannot be opened. An encoder opens
// one session in its life: a second call fails in open_session, whereas visit_pdu may be repeated
// for further PDUs on the same session.
int CKxsNetSnmpEncoder::encode(IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept {
  if (pdu == nullptr || target == nullptr) return KXC_E_INVALID_ARG;
  int rc = target->accept(this);
  return rc != KXC_OK ? rc : visit_pdu(pdu);
}

int CKxsNetSnmpEncoder::visit_community_target(IKxsSnmpCTarget*) noexcept {
  return KXC_E_NOT_SUPPORTED;
}

int CKxsNetSnmpEncoder::visit_usm_target(IKxsSnmpUSMTarget* target) noexcept {
  return open_session(target);
}

// Fills in the security level, the protocols and the keys, going only as far as the level
// requires. The record must have been through snmp_sess_init, because fields that do not apply are
// left as they are.
int CKxsNetSnmpEncoder::derive_keys(const IKxsSnmpUSMTarget* target,
                                    snmp_session* record) noexcept {
  switch (target->get_security_level()) {
    case IKxsSnmpUSMTarget::NO_AUTH_NO_PRIV:
      record->securityLevel = SNMP_SEC_LEVEL_NOAUTH;
      return KXC_OK;  // protocols and pass phrases do not count
    case IKxsSnmpUSMTarget::AUTH_NO_PRIV:
      record->securityLevel = SNMP_SEC_LEVEL_AUTHNOPRIV;
      break;
    case IKxsSnmpUSMTarget::AUTH_PRIV:
      record->securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
      break;
    default:
      return KXC_E_INVALID_ARG;
  }
  EKxsKeyHash hash;
  switch (target->get_auth_protocol()) {
    case IKxsSnmpUSMTarget::AUTH_HMAC_MD5:
      hash = EKxsKeyHash::md5;
      record->securityAuthProto = usmHMACMD5AuthProtocol;
      break;
    case IKxsSnmpUSMTarget::AUTH_HMAC_SHA1:
      hash = EKxsKeyHash::sha1;
      record->securityAuthProto = usmHMACSHA1AuthProtocol;
      break;
    default:
      return KXC_E_INVALID_ARG;
  }
  // One length serves both hashes, since the MD5 and SHA protocol identifiers each have ten
  // sub-identifiers. The same holds for DES and AES below.
  record->securityAuthProtoLen = OID_LENGTH(usmHMACMD5AuthProtocol);
  int rc = phrase_key(hash, target->get_auth_passphrase(), record->securityAuthKey,
                      &record->securityAuthKeyLen);
  // Without privacy the work ends here, so an unknown privacy protocol in the target does no harm
  // at the AUTH_NO_PRIV level.
  if (rc != KXC_OK || record->securityLevel != SNMP_SEC_LEVEL_AUTHPRIV) return rc;
  switch (target->get_priv_protocol()) {
    case IKxsSnmpUSMTarget::PRIV_DES:
      record->securityPrivProto = usmDESPrivProtocol;
      break;
    case IKxsSnmpUSMTarget::PRIV_AES128:
      record->securityPrivProto = usmAESPrivProtocol;
      break;
    default:
      return KXC_E_INVALID_ARG;
  }
  record->securityPrivProtoLen = OID_LENGTH(usmDESPrivProtocol);
  // The privacy key comes from its phrase with the authentication hash.
  return phrase_key(hash, target->get_priv_passphrase(), record->securityPrivKey,
                    &record->securityPrivKeyLen);
}

// Builds the session record on the stack from pointers borrowed from the target and from a local
// buffer. They need to stay valid only until kxs_engine_open_session returns.
int CKxsNetSnmpEncoder::open_session(IKxsSnmpUSMTarget* target) noexcept {
  if (target == nullptr || m_session != nullptr) return KXC_E_INVALID_ARG;
  if (target->get_version() != IKxsSnmpTarget::VERSION_3) return KXC_E_INVALID_ARG;
  // The engine copies what the record points at when it adds the session.
  netsnmp_session record;
  snmp_sess_init(&record);
  record.version = SNMP_VERSION_3;
  record.securityModel = SNMP_SEC_MODEL_USM;
  unsigned retries = target->get_retries();
  // A plain conversion could turn a huge count negative, and the engine reads -1 as its default
  // number of retries. 4294967295 therefore becomes 2147483647.
  record.retries = retries > INT_MAX ? INT_MAX : static_cast<int>(retries);
  // The engine counts microseconds; an unset time-out is the engine's default.
  int timeout = target->get_timeout();
  // The target counts milliseconds: 3000 becomes 3000000. Only a negative value means unset; 0 is
  // passed on as 0.
  record.timeout = timeout < 0 ? SNMP_DEFAULT_TIMEOUT : timeout * 1000L;
  const char* name = target->get_security_name();
  // An empty name leaves the field as snmp_sess_init set it. The cast is needed because the
  // engine's field is not const.
  if (*name != '\0') {
    record.securityName = const_cast<char*>(name);
    record.securityNameLen = std::strlen(name);
  }
  // A failure is carried along in rc instead of being returned at once, so that every path from
  // here on reaches the wiping of the keys at the end.
  int rc = derive_keys(target, &record);
  const char* context = target->get_context_name();
  if (*context != '\0') {
    record.contextName = const_cast<char*>(context);
    record.contextNameLen = std::strlen(context);
  }
  char peer[kPeerNameSize];
  if (rc == KXC_OK) rc = kxs_netsnmp_peer_name(target, peer, sizeof peer);
  // The buffer may be unfilled if an earlier step failed, but then rc keeps the record from being
  // used below.
  record.peername = peer;
  const IKxcStringBuffer<char>* engine_id = target->get_engine_id();
  // The engine id is binary and may contain zero bytes, so its length is taken from the buffer
  // object and not from a terminator.
  if (engine_id->get_length() != 0) {
    record.securityEngineID = reinterpret_cast<u_char*>(const_cast<char*>(engine_id->get_buffer()));
    record.securityEngineIDLen = engine_id->get_length();
  }
  if (rc == KXC_OK) {
    rc = kxs_engine_open_session(&record, &m_session);
    if (rc != KXC_OK) {
      kxs_log_snmp_error(&record, "snmp_open");
      // The caller can tell only lack of memory from the rest: socket, bind and engine failures
      // all become KXC_E_INVALID_ARG. The log entry above is written first, while the record is
      // still at hand.
      if (rc != KXC_E_OUT_OF_MEMORY) rc = KXC_E_INVALID_ARG;
    }
  }
  // The keys are wiped on success and on failure alike. OPENSSL_cleanse is used because a compiler
  // may drop a plain memset on a local that is about to go out of scope.
  OPENSSL_cleanse(record.securityAuthKey, sizeof record.securityAuthKey);
  OPENSSL_cleanse(record.securityPrivKey, sizeof record.securityPrivKey);
  return rc;
}

// Builds the engine's PDU for the message and replaces the one from an earlier visit. If a binding
// fails, the partly filled PDU stays with the encoder until the next visit or the destructor, so
// it may be detached only after KXC_OK.
int CKxsNetSnmpEncoder::visit_pdu(IKxsPdu* pdu) noexcept {
  if (pdu == nullptr) return KXC_E_INVALID_ARG;
  if (m_pdu != nullptr) {
    snmp_free_pdu(m_pdu);
    m_pdu = nullptr;
  }
  // In probe mode the message's type and bindings are not looked at, though the message itself
  // must not be null.
  if (m_probe) {
    m_pdu = kxs_engine_probe_pdu();
    if (m_pdu == nullptr) {
      kxs_log_snmp_error(m_session != nullptr ? snmp_sess_session(m_session) : nullptr,
                         "snmpv3_build_probe_pdu");
      return KXC_E_OUT_OF_MEMORY;
    }
    return KXC_OK;
  }
  int command;
  switch (pdu->get_type()) {
    case IKxsPdu::TYPE_GET:
      command = SNMP_MSG_GET;
      break;
    case IKxsPdu::TYPE_GET_NEXT:
      command = SNMP_MSG_GETNEXT;
      break;
    case IKxsPdu::TYPE_SET:
      command = SNMP_MSG_SET;
      break;
    case IKxsPdu::TYPE_TRAP:
      // The sessions are SNMPv3, where a trap travels as the version 2 trap PDU and not as the
      // version 1 form.
      command = SNMP_MSG_TRAP2;
      break;
    default:
      // Responses, reports, bulk requests and informs are not sent this way.
      snmp_log()->print(KXC_LOG_ERROR, "build_pdu(): no request of type %d", pdu->get_type());
      return KXC_E_NOT_SUPPORTED;
  }
  // The library's own allocation check is asked before the engine allocates, and a refusal is
  // handled just like an engine that has run out of memory.
  m_pdu = kxc_allocation_allowed() ? snmp_pdu_create(command) : nullptr;
  if (m_pdu == nullptr) {
    snmp_log()->print(KXC_LOG_ERROR, "snmp_pdu_create(): unknown");
    return KXC_E_OUT_OF_MEMORY;
  }
  IKxsVarBindList* list = pdu->get_var_bind_list();
  // A message without a list gets an empty one attached, so encoding can change the caller's
  // object. The result is a PDU without variables.
  if (list == nullptr) {
    int rc = KXC_OK;
    list = kxs_create_var_bind_list(&rc);
    if (list == nullptr) return rc;
    pdu->set_var_bind_list(list);
  }
  return visit_var_bind_list(list);
}

int CKxsNetSnmpEncoder::visit_var_bind_list(IKxsVarBindList* list) noexcept {
  if (list == nullptr) return KXC_E_INVALID_ARG;
  // The order of the bindings is kept in the PDU, which matters because the decoder matches an
  // answer's variables to bindings by position.
  for (unsigned i = 0, n = list->count(); i < n; ++i) {
    IKxsVarBind* binding = list->get_at(i);
    if (binding == nullptr) return KXC_E_INVALID_ARG;
    if (int rc = visit_var_bind(binding); rc != KXC_OK) return rc;
  }
  return KXC_OK;
}

// Works in two steps: the identifier is left in m_oid, then the value calls back the visit method
// for its type, which adds the variable under that identifier.
int CKxsNetSnmpEncoder::visit_var_bind(IKxsVarBind* binding) noexcept {
  if (binding == nullptr || m_pdu == nullptr) return KXC_E_INVALID_ARG;
  IKxcAsnObjectID* identifier = binding->get_oid();
  IKxcAsnValue* value = binding->get_value();
  if (identifier == nullptr || value == nullptr) return KXC_E_INVALID_ARG;
  m_oid_length = MAX_SUB_IDS;
  if (!parse_identifier(identifier, m_oid, &m_oid_length)) {
    snmp_log()->print(KXC_LOG_ERROR, "snmp_parse_oid(): not a numeric identifier");
    m_oid_length = 0;
    return KXC_E_INVALID_ARG;
  }
  return value->accept(this);
}

// Appends a variable under the identifier in m_oid. The engine copies the bytes, so callers may
// pass the address of a local. The length is in bytes for every type, and any refusal is reported
// as lack of memory.
int CKxsNetSnmpEncoder::add_value(unsigned char type, const void* value,
                                  std::size_t length) noexcept {
  if (!kxc_allocation_allowed() ||
      snmp_pdu_add_variable(m_pdu, m_oid, m_oid_length, type, value, length) == nullptr) {
    snmp_log()->print(KXC_LOG_ERROR, "snmp_add_var(): no room for the value");
    return KXC_E_OUT_OF_MEMORY;
  }
  return KXC_OK;
}

int CKxsNetSnmpEncoder::visit_object_id(IKxcAsnObjectID* value) noexcept {
  // A separate buffer is needed here, because m_oid still holds the name of the binding that this
  // value belongs to.
  oid sub_ids[MAX_SUB_IDS];
  std::size_t count = MAX_SUB_IDS;
  if (!parse_identifier(value, sub_ids, &count)) return KXC_E_INVALID_ARG;
  // The engine wants bytes, not sub-identifiers: ten of them with an 8-byte oid make 80.
  return add_value(ASN_OBJECT_ID, sub_ids, count * sizeof(oid));
}

// With its bytes and their count: a zero byte is content like any other.
int CKxsNetSnmpEncoder::visit_octet_string(IKxcAsnValue* value) noexcept {
  int length = 0;
  const unsigned char* bytes = value->get_octets(&length);
  // A negative length would turn into an enormous size in the conversion below.
  if (length < 0) return KXC_E_INVALID_ARG;
  // Opaque values share this visit with octet strings, so the type has to be read from the value
  // to send the right tag.
  unsigned char type = value->get_type() == KXC_ASN_OPAQUE ? ASN_OPAQUE : ASN_OCTET_STR;
  return add_value(type, bytes, static_cast<std::size_t>(length));
}

int CKxsNetSnmpEncoder::visit_integer(IKxcAsnValue* value) noexcept {
  // The engine stores integers as long, so the 32-bit number is widened first; the sign is kept.
  // The unsigned types below go through u_long for the same reason.
  long number = value->get_int32();
  return add_value(ASN_INTEGER, &number, sizeof number);
}

int CKxsNetSnmpEncoder::visit_null(IKxcAsnValue*) noexcept {
  if (!kxc_allocation_allowed() || snmp_add_null_var(m_pdu, m_oid, m_oid_length) == nullptr) {
    return KXC_E_OUT_OF_MEMORY;
  }
  return KXC_OK;
}

int CKxsNetSnmpEncoder::visit_counter(IKxcAsnValue* value) noexcept {
  u_long number = value->get_uint32();
  return add_value(ASN_COUNTER, &number, sizeof number);
}

int CKxsNetSnmpEncoder::visit_unsigned_integer(IKxcAsnValue* value) noexcept {
  u_long number = value->get_uint32();
  return add_value(ASN_GAUGE, &number, sizeof number);
}

int CKxsNetSnmpEncoder::visit_time_ticks(IKxcAsnValue* value) noexcept {
  u_long number = value->get_uint32();
  return add_value(ASN_TIMETICKS, &number, sizeof number);
}

int CKxsNetSnmpEncoder::visit_counter64(IKxcAsnValue* value) noexcept {
  // The halves go in as high, then low: 4294967301 is high 1 and low 5.
  counter64 number{value->get_high32(), value->get_low32()};
  return add_value(ASN_COUNTER64, &number, sizeof number);
}

int CKxsNetSnmpEncoder::visit_ip_address(IKxcAsnValue* value) noexcept {
  int length = 0;
  const unsigned char* bytes = value->get_octets(&length);
  // An SNMP IpAddress is exactly four bytes, so any other length is refused before it reaches the
  // engine.
  if (length != 4) return KXC_E_INVALID_ARG;
  return add_value(ASN_IPADDRESS, bytes, 4);
}

// SNMP has no value type of its own for these addresses, so a binding that holds one fails the
// whole PDU.
int CKxsNetSnmpEncoder::visit_ipv6_address(IKxcAsnValue*) noexcept { return KXC_E_NOT_SUPPORTED; }
int CKxsNetSnmpEncoder::visit_udp_address(IKxcAsnValue*) noexcept { return KXC_E_NOT_SUPPORTED; }
int CKxsNetSnmpEncoder::visit_ipx_address(IKxcAsnValue*) noexcept { return KXC_E_NOT_SUPPORTED; }
// Exceptions such as noSuchObject occur only in answers and cannot be sent in a request.
int CKxsNetSnmpEncoder::visit_exception_value(IKxcAsnValue*) noexcept {
  return KXC_E_NOT_SUPPORTED;
}

// ---------------------------------------------------------------------------
// The decoder

namespace {

// The decoder keeps its current variable as an untyped pointer. The cast holds because
// visit_var_bind_list stores nothing but nodes of the answer's variable list there.
const netsnmp_variable_list* variable_of(const void* variable) noexcept {
  return static_cast<const netsnmp_variable_list*>(variable);
}

int pdu_type(int command) noexcept {
  switch (command) {
    case SNMP_MSG_GET:
      return IKxsPdu::TYPE_GET;
    case SNMP_MSG_GETNEXT:
      return IKxsPdu::TYPE_GET_NEXT;
    case SNMP_MSG_RESPONSE:
      return IKxsPdu::TYPE_RESPONSE;
    case SNMP_MSG_SET:
      return IKxsPdu::TYPE_SET;
    case SNMP_MSG_GETBULK:
      return IKxsPdu::TYPE_GET_BULK;
    case SNMP_MSG_INFORM:
      return IKxsPdu::TYPE_INFORM;
    case SNMP_MSG_TRAP2:
      return IKxsPdu::TYPE_TRAP;
    case SNMP_MSG_REPORT:
      return IKxsPdu::TYPE_REPORT;
    default:
      // An unlisted command, such as a version 1 trap, is not an error; the message just gets
      // TYPE_NONE.
      return IKxsPdu::TYPE_NONE;
  }
}

}  // namespace

CKxsNetSnmpDecoder::~CKxsNetSnmpDecoder() {
  if (m_answer != nullptr) snmp_free_pdu(m_answer);
}

// Gives the library's tag for an engine type. Most types listed first pass through with their
// number unchanged, while the octet string and unsigned cases are mapped to one tag each. The
// result -1 cannot collide with a real type, as those are unsigned bytes, and visit_var_bind turns
// it into a failure.
int CKxsNetSnmpDecoder::value_tag(unsigned char engine_type) noexcept {
  switch (engine_type) {
    case ASN_INTEGER:
    case ASN_NULL:
    case ASN_OBJECT_ID:
    case ASN_IPADDRESS:
    case ASN_COUNTER:
    case ASN_TIMETICKS:
    case ASN_OPAQUE:
    case ASN_COUNTER64:
    case SNMP_NOSUCHOBJECT:
    case SNMP_NOSUCHINSTANCE:
    case SNMP_ENDOFMIBVIEW:
      return engine_type;
    case ASN_OCTET_STR:
    case 0xC4:
      return KXC_ASN_OCTET_STRING;
    case ASN_GAUGE:
    case ASN_UINTEGER:
      return KXC_ASN_UNSIGNED;
    default:
      return -1;
  }
}

int CKxsNetSnmpDecoder::decode(snmp_pdu* answer, IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept {
  if (m_answer != nullptr) snmp_free_pdu(m_answer);
  // Ownership passes before the arguments are checked, so the caller must not free the answer even
  // when decoding fails.
  m_answer = answer;
  if (pdu == nullptr || target == nullptr) return KXC_E_INVALID_ARG;
  // No answer is a success that leaves the message and the target as they were.
  if (answer == nullptr) return KXC_OK;
  int rc = target->accept(this);
  return rc != KXC_OK ? rc : visit_pdu(pdu);
}

int CKxsNetSnmpDecoder::visit_community_target(IKxsSnmpCTarget*) noexcept {
  return KXC_E_NOT_SUPPORTED;
}

int CKxsNetSnmpDecoder::visit_usm_target(IKxsSnmpUSMTarget* target) noexcept {
  if (target == nullptr || m_answer == nullptr) return KXC_E_INVALID_ARG;
  const netsnmp_pdu* answer = m_answer;
  if (answer->version != SNMP_VERSION_3) return KXC_E_INVALID_ARG;
  // The level is worked out before the first setter runs, so an unknown level leaves the target
  // unchanged. A failure further down can leave it partly updated.
  int level;
  switch (answer->securityLevel) {
    case SNMP_SEC_LEVEL_NOAUTH:
      level = IKxsSnmpUSMTarget::NO_AUTH_NO_PRIV;
      break;
    case SNMP_SEC_LEVEL_AUTHNOPRIV:
      level = IKxsSnmpUSMTarget::AUTH_NO_PRIV;
      break;
    case SNMP_SEC_LEVEL_AUTHPRIV:
      level = IKxsSnmpUSMTarget::AUTH_PRIV;
      break;
    default:
      return KXC_E_INVALID_ARG;
  }
  target->set_version(IKxsSnmpTarget::VERSION_3);
  // An absent name becomes the empty text and not an error; a null result here means lack of
  // memory only. The context name is treated the same way.
  CKxsText name(answer->securityName,
                answer->securityName != nullptr ? answer->securityNameLen : 0);
  if (name.get() == nullptr) return KXC_E_OUT_OF_MEMORY;
  if (int rc = target->set_security_name(name.get()); rc != KXC_OK) return rc;
  target->set_security_level(level);
  CKxsText context(answer->contextName,
                   answer->contextName != nullptr ? answer->contextNameLen : 0);
  if (context.get() == nullptr) return KXC_E_OUT_OF_MEMORY;
  if (int rc = target->set_context_name(context.get()); rc != KXC_OK) return rc;
  std::size_t length = 0;
  const char* sender = kxs_engine_pdu_sender(answer, &length);
  if (sender != nullptr && length != 0) {
    // The agent answers from the port it was asked on: the address keeps it.
    const IKxcNetworkAddress* asked = target->get_address();
    unsigned short port = asked != nullptr ? asked->get_port() : 0;
    if (asked == nullptr || std::strcmp(asked->get_address(), sender) != 0) {
      int rc = KXC_OK;
      CKxcAutoPtr<IKxcNetworkAddress> address(
          kxc_create_network_address_from_text(sender, port, &rc));
      if (rc == KXC_OK) rc = target->set_address(address.get());
      if (rc != KXC_OK) return rc;
    }
  }
  // With the engine id stored, a later session opened for this target puts it into its record and
  // has no need to probe for it.
  return target->set_engine_id(answer->securityEngineID,
                               static_cast<unsigned>(answer->securityEngineIDLen));
}

int CKxsNetSnmpDecoder::visit_pdu(IKxsPdu* pdu) noexcept {
  if (pdu == nullptr || m_answer == nullptr) return KXC_E_INVALID_ARG;
  IKxsVarBindList* list = pdu->get_var_bind_list();
  if (list == nullptr) {
    int rc = KXC_OK;
    list = kxs_create_var_bind_list(&rc);
    if (list == nullptr) return rc;
    pdu->set_var_bind_list(list);
  }
  // The bindings come before the header fields, so if one fails, the type, request id and error
  // fields keep their former values.
  if (int rc = visit_var_bind_list(list); rc != KXC_OK) return rc;
  pdu->set_type(pdu_type(m_answer->command));
  pdu->set_request_id(static_cast<int>(m_answer->reqid));
  int status = kxs_map_error_status(static_cast<int>(m_answer->errstat));
  pdu->set_error_status(status);
  pdu->set_error_index(static_cast<int>(m_answer->errindex));
  // Bindings may be reused from the request and still carry an old status, so an answer without
  // error resets them all. An error is recorded by the index the answer gives.
  if (status != 0) {
    list->set_status_at(status, static_cast<int>(m_answer->errindex));
  } else {
    list->set_status_all(0);
  }
  return KXC_OK;
}

// Overwrites existing bindings by position, then appends or removes to match the answer. With
// three bindings and five variables, three are refilled and two added; with two variables, the
// third binding is removed.
int CKxsNetSnmpDecoder::visit_var_bind_list(IKxsVarBindList* list) noexcept {
  if (list == nullptr || m_answer == nullptr) return KXC_E_INVALID_ARG;
  unsigned i = 0;
  for (const netsnmp_variable_list* v = m_answer->variables; v != nullptr;
       v = v->next_variable, ++i) {
    // Must be set before the binding is visited, since the value visits take no variable argument
    // and read this field.
    m_variable = v;
    if (IKxsVarBind* binding = list->get_at(i)) {
      if (int rc = visit_var_bind(binding); rc != KXC_OK) return rc;
      continue;
    }
    int rc = KXC_OK;
    CKxcAutoPtr<IKxsVarBind> added(kxs_create_var_bind(&rc));
    if (!added) return rc;
    // The new binding is filled before it is appended, so a failed one never enters the list and
    // is released by its holder.
    if (rc = visit_var_bind(added.get()); rc != KXC_OK) return rc;
    if (rc = list->append(added.get()); rc != KXC_OK) return rc;
    // The list owns the binding once append has succeeded; without the detach it would be released
    // here as well.
    added.detach();
  }
  // Bindings the answer has no variable for go.
  while (list->count() > i) list->remove(list->count() - 1, nullptr);
  return KXC_OK;
}

int CKxsNetSnmpDecoder::visit_var_bind(IKxsVarBind* binding) noexcept {
  const netsnmp_variable_list* variable = variable_of(m_variable);
  if (binding == nullptr || variable == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  IKxcAsnObjectID* identifier = binding->get_oid();
  if (identifier == nullptr) {
    identifier = kxc_create_asn_object_id(&rc);
    if (identifier == nullptr) return rc;
    binding->set_oid(identifier);
  }
  // A reused identifier still holds its old sub-identifiers, and the new ones would be appended
  // after them.
  identifier->clear();
  for (std::size_t k = 0; k < variable->name_length; ++k) {
    // The engine's oid can be 64 bits wide while a sub-identifier has 32. Without the test
    // 4294967296 would silently become 0.
    if (variable->name[k] > UINT32_MAX) return KXC_E_DECODE;
    if (rc = identifier->append_sub_id(static_cast<std::uint32_t>(variable->name[k]));
        rc != KXC_OK) {
      return rc;
    }
  }
  int tag = value_tag(variable->type);
  if (tag < 0) {
    snmp_log()->print(KXC_LOG_ERROR, "decode(): no value of the engine's type 0x%02x",
                      variable->type);
    return KXC_E_LOAD_FAILED;
  }
  IKxcAsnValue* value = binding->get_value();
  // A value object is reused only if its tag matches. A new one is attached before it is filled,
  // so the binding already owns it if the visit fails.
  if (value == nullptr || value->get_type() != tag) {
    value = kxc_create_asn_value(tag, &rc);
    if (value == nullptr) return rc;
    binding->set_value(value);
  }
  // The value picks the visit method for its type, which then copies the content from the current
  // variable.
  return value->accept(this);
}

int CKxsNetSnmpDecoder::set_octets(IKxcAsnValue* value) noexcept {
  const netsnmp_variable_list* variable = variable_of(m_variable);
  // Serves addresses as well as strings, because the engine keeps the bytes of both in val.string
  // with their count in val_len.
  return value->set_octets(variable->val.string, static_cast<int>(variable->val_len));
}

int CKxsNetSnmpDecoder::visit_object_id(IKxcAsnObjectID* value) noexcept {
  const netsnmp_variable_list* variable = variable_of(m_variable);
  value->clear();
  // val_len counts bytes, so 80 bytes with an 8-byte oid are ten sub-identifiers. A missing array
  // gives an empty identifier.
  std::size_t count = variable->val.objid != nullptr ? variable->val_len / sizeof(oid) : 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (variable->val.objid[k] > UINT32_MAX) return KXC_E_DECODE;
    if (int rc = value->append_sub_id(static_cast<std::uint32_t>(variable->val.objid[k]));
        rc != KXC_OK) {
      return rc;
    }
  }
  return KXC_OK;
}

int CKxsNetSnmpDecoder::visit_octet_string(IKxcAsnValue* value) noexcept {
  return set_octets(value);
}
int CKxsNetSnmpDecoder::visit_ip_address(IKxcAsnValue* value) noexcept { return set_octets(value); }
int CKxsNetSnmpDecoder::visit_ipv6_address(IKxcAsnValue* value) noexcept {
  return set_octets(value);
}

int CKxsNetSnmpDecoder::visit_integer(IKxcAsnValue* value) noexcept {
  return value->set_int32(static_cast<std::int32_t>(*variable_of(m_variable)->val.integer));
}

int CKxsNetSnmpDecoder::visit_counter(IKxcAsnValue* value) noexcept {
  // The engine holds unsigned values behind a pointer to long. The conversion keeps the low 32
  // bits, so 4294967295 comes out intact even where long has 32 bits and reads it as -1. Gauges
  // and time ticks rely on this too.
  return value->set_uint32(static_cast<std::uint32_t>(*variable_of(m_variable)->val.integer));
}
int CKxsNetSnmpDecoder::visit_unsigned_integer(IKxcAsnValue* value) noexcept {
  return visit_counter(value);
}
int CKxsNetSnmpDecoder::visit_time_ticks(IKxcAsnValue* value) noexcept {
  return visit_counter(value);
}

int CKxsNetSnmpDecoder::visit_counter64(IKxcAsnValue* value) noexcept {
  const counter64* number = variable_of(m_variable)->val.counter64;
  // The two halves are set separately, so a failure at the second leaves the new high half with
  // the old low one.
  int rc = value->set_high32(static_cast<std::uint32_t>(number->high));
  return rc != KXC_OK ? rc : value->set_low32(static_cast<std::uint32_t>(number->low));
}

// There is no content to copy: the tag chosen in visit_var_bind already says that the value is
// null, or which exception it is.
int CKxsNetSnmpDecoder::visit_null(IKxcAsnValue*) noexcept { return KXC_OK; }
int CKxsNetSnmpDecoder::visit_exception_value(IKxcAsnValue*) noexcept { return KXC_OK; }
int CKxsNetSnmpDecoder::visit_udp_address(IKxcAsnValue*) noexcept { return KXC_E_NOT_SUPPORTED; }
int CKxsNetSnmpDecoder::visit_ipx_address(IKxcAsnValue*) noexcept { return KXC_E_NOT_SUPPORTED; }
