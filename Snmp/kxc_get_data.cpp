/*
 * Turns a flat set of connection settings and identifier texts into an SNMP request, sends it and
 * reads the answer back out of the same PDU. init_request builds the target, address and PDU,
 * add_oid and its variants fill the PDU with bindings, and the get, set, walk and broadcast
 * operations send it through a session made for that one call. The community text has to be stored
 * before init_request, which copies it into the target. Because the answer takes the request's
 * place in m_pdu, reading values uses up its bindings, and the walk puts a new PDU there for its
 * next step.
 */
#include "Snmp/kxc_get_data.h"

#include <algorithm>
#include <cstring>

#include "kxc_auto_ptr.h"
#include "kxc_socket_util.h"

namespace {

constexpr unsigned kUdpMaxMsgSize = 1400;
constexpr unsigned kIpxMaxMsgSize = 546;
constexpr int kNoSuchName = 2;

// The largest request the protocol's datagrams carry; 0 asks for it.
unsigned max_msg_size_for(IKxcNetworkAddress::EProtocol protocol, unsigned size) noexcept {
  // Protocols other than the two UDP ones, PROTOCOL_NONE included, get the smaller limit. For UDP,
  // 0 and 2000 both give 1400 while 500 stays 500; for IPX, 1000 gives 546.
  unsigned limit =
      protocol == IKxcNetworkAddress::PROTOCOL_UDP || protocol == IKxcNetworkAddress::PROTOCOL_UDP6
          ? kUdpMaxMsgSize
          : kIpxMaxMsgSize;
  return size == 0 || size > limit ? limit : size;
}

// Numeric order of two dotted texts: -1, 0 or 1. An identifier that
// continues another sorts after it.
int numeric_order(const IKxcAsnObjectID* a, const IKxcAsnObjectID* b) noexcept {
  int la = 0;
  int lb = 0;
  const unsigned char* pa = a->get_octets(&la);
  const unsigned char* pb = b->get_octets(&lb);
  // A length of zero or less makes an empty range, which sorts before a text with content.
  const unsigned char* ea = pa + (la > 0 ? la : 0);
  const unsigned char* eb = pb + (lb > 0 ? lb : 0);
  // The texts agree up to their first difference: the comparison starts
  // with the sub-identifier that holds it.
  std::size_t same = static_cast<std::size_t>(std::mismatch(pa, ea, pb, eb).first - pa);
  while (same > 0 && pa[same - 1] != '.') --same;
  // With "1.3.6.1.10" and "1.3.6.1.9" the first difference is at offset 8, just after a dot, so
  // "10" meets "9" and the longer one wins: the result is 1, where plain byte order would say -1.
  pa += same;
  pb += same;
  while (pa < ea && pb < eb) {
    const unsigned char* da = pa;
    const unsigned char* db = pb;
    while (da < ea && *da != '.') ++da;
    while (db < eb && *db != '.') ++db;
    // Well-formed sub-identifiers have no leading zeros: the longer one is larger.
    if (da - pa != db - pb) return da - pa < db - pb ? -1 : 1;
    // Both runs of digits have the same length here, so byte order is numeric order.
    int c = std::memcmp(pa, pb, static_cast<std::size_t>(da - pa));
    if (c != 0) return c < 0 ? -1 : 1;
    // The dot is skipped only where there is one, which keeps the pointer from passing the end of
    // the text.
    pa = da < ea ? da + 1 : da;
    pb = db < eb ? db + 1 : db;
  }
  // What both texts share is equal, so the one with sub-identifiers left is the larger: "1.3.6"
  // sorts after "1.3".
  if (pa < ea) return 1;
  if (pb < eb) return -1;
  return 0;
}

// These three types stand in a binding in place of a value, as SNMPv2 and later agents report a
// missing object or the end of their view without setting an error status.
bool is_exception(const IKxcAsnValue* value) noexcept {
  int type = value->get_type();
  return type == KXC_ASN_NO_SUCH_OBJECT || type == KXC_ASN_NO_SUCH_INSTANCE ||
         type == KXC_ASN_END_OF_MIB_VIEW;
}

// A get-next request for the identifiers of the answer, with NULL values.
IKxsPdu* next_request(const IKxsPdu* answer, int* err) noexcept {
  // err must not be null, since the loop writes through it. The holder releases the half-filled
  // PDU on each failing return.
  CKxcAutoPtr<IKxsPdu> next(kxs_create_pdu(err));
  if (!next) return nullptr;
  IKxsVarBindList* bindings = answer->get_var_bind_list();
  for (unsigned i = 0; bindings != nullptr && i < bindings->count(); ++i) {
    // The identifier is cloned because the answer keeps its own and goes on to the caller's list.
    CKxcAutoPtr<IKxcAsnObjectID> id(bindings->get_at(i)->get_oid()->clone(err));
    if (!id) return nullptr;
    *err = next->add_var_bind(id.get(), nullptr);
    if (*err != KXC_OK) return nullptr;
    // The PDU owns the identifier once add_var_bind has succeeded; until then the holder would
    // release it.
    id.detach();
  }
  return next.detach();
}

}  // namespace

// ---------------------------------------------------------------------------
// What both objects share

CKxcSnmpRequestObject::~CKxcSnmpRequestObject() { reset(); }

// The pointers are nulled so that a second call, such as the destructor's after a failed
// init_request, releases nothing twice. The community text is left alone and so survives the reset
// that init_request begins with.
void CKxcSnmpRequestObject::reset() noexcept {
  if (m_pdu != nullptr) m_pdu->release();
  if (m_community_target != nullptr) m_community_target->release();
  if (m_usm_target != nullptr) m_usm_target->release();
  if (m_address != nullptr) m_address->release();
  m_pdu = nullptr;
  m_community_target = nullptr;
  m_usm_target = nullptr;
  m_address = nullptr;
}

int CKxcSnmpRequestObject::set_community_text(const char* community) noexcept {
  if (community == nullptr) return KXC_E_INVALID_ARG;
  std::size_t length = std::strlen(community);
  // Equality is refused too, because the terminator needs a byte. A text that is too long leaves
  // the former community in place.
  if (length >= sizeof m_community) return KXC_E_INVALID_ARG;
  std::memcpy(m_community, community, length + 1);
  return KXC_OK;
}

// Each part is set up in a local holder and handed to its member only when complete, so the early
// returns leave an object with no target, address or PDU.
int CKxcSnmpRequestObject::init_request(const char* address, IKxcNetworkAddress::EProtocol protocol,
                                        unsigned short port, int version, const char* security_name,
                                        int security_level, int auth_protocol, int priv_protocol,
                                        const char* auth_passphrase, const char* priv_passphrase,
                                        const char* context_name, int timeout, unsigned retries,
                                        unsigned max_msg_size) noexcept {
  reset();
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcNetworkAddress> destination(kxc_create_network_address(&rc));
  if (!destination) return rc;
  rc = destination->set(address, protocol, port);
  if (rc != KXC_OK) return rc;
  max_msg_size = max_msg_size_for(destination->get_protocol(), max_msg_size);
  m_version = version;

  IKxsSnmpTarget* made = nullptr;
  if (version == IKxsSnmpTarget::VERSION_3) {
    CKxcAutoPtr<IKxsSnmpUSMTarget> usm(kxs_create_snmp_usm_target(&rc));
    if (!usm) return rc;
    usm->set_timeout(timeout);
    usm->set_retries(retries);
    usm->set_version(IKxsSnmpTarget::VERSION_3);
    rc = usm->set_address(destination.get());
    if (rc != KXC_OK) return rc;
    // Their results are not looked at: a name over 32 characters stays empty.
    usm->set_security_name(security_name);
    usm->set_security_level(security_level);
    usm->set_auth_protocol(auth_protocol);
    usm->set_priv_protocol(priv_protocol);
    usm->set_auth_passphrase(auth_passphrase);
    usm->set_priv_passphrase(priv_passphrase);
    usm->set_context_name(context_name);
    m_usm_target = usm.detach();
    made = m_usm_target;
  } else {
    // Versions 0, 1 and an unset one alike: SNMPv1 with the community.
    CKxcAutoPtr<IKxsSnmpCTarget> community(kxs_create_snmp_c_target(&rc));
    if (!community) return rc;
    community->set_timeout(timeout);
    community->set_retries(retries);
    // The target is set to version 1 whatever the caller passed, while m_version keeps the
    // caller's number.
    community->set_version(IKxsSnmpTarget::VERSION_1);
    rc = community->set_community(m_community);
    if (rc == KXC_OK) rc = community->set_address(destination.get());
    if (rc != KXC_OK) return rc;
    m_community_target = community.detach();
    made = m_community_target;
  }
  made->set_max_msg_size(max_msg_size);
  m_pdu = kxs_create_pdu(&rc);
  if (m_pdu == nullptr) {
    // The target already sits in its member at this point, so it has to be released here or the
    // object would stay half built.
    reset();
    return rc;
  }
  // The address is held until reset, which releases the targets before it.
  m_address = destination.detach();
  return KXC_OK;
}

// Repeats the choice made in init_request: version 3 uses the USM target and the other versions
// use the community target.
IKxsSnmpTarget* CKxcSnmpRequestObject::target() const noexcept {
  if (m_version == IKxsSnmpTarget::VERSION_3) return m_usm_target;
  return m_community_target;
}

int CKxcSnmpRequestObject::add_oid(const char* oid, bool instance) noexcept {
  if (!ready() || oid == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcAsnObjectID> id(kxc_create_asn_object_id_from_text(oid, &rc));
  if (!id) return rc;
  // A scalar object is read at instance 0: "1.3.6.1.2.1.1.3" becomes "1.3.6.1.2.1.1.3.0".
  if (instance) rc = id->append_sub_id(0);
  if (rc == KXC_OK) rc = m_pdu->add_var_bind(id.get(), nullptr);
  if (rc == KXC_OK) id.detach();
  return rc;
}

int CKxcSnmpRequestObject::address_protocol(const char* text,
                                            IKxcNetworkAddress::EProtocol* out) noexcept {
  if (text == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  return kxc_get_address_protocol(text, out);
}

int CKxcSnmpRequestObject::request(IKxsSnmpRequestSession* session, int type) noexcept {
  // The type is set anew for each sending because one PDU serves different operations. m_pdu is
  // used unchecked, so init_request must have succeeded before.
  m_pdu->set_type(type);
  return session->send_sync(m_pdu, target());
}

// ---------------------------------------------------------------------------
// The get object

IKxcGetData* kxc_create_get_data(int* err) noexcept { return kxc_create<CKxcGetData>(err); }

int CKxcGetData::add_oid_string(const char* oid, bool instance) noexcept {
  return add_oid(oid, instance);
}

int CKxcGetData::add_oid_string(const char* oid, const char* instance, int value) noexcept {
  if (!ready() || oid == nullptr || instance == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcAsnObjectID> id(kxc_create_asn_object_id_from_text(oid, &rc));
  if (!id) return rc;
  // The instance must be sub-identifiers too, or the SET would name a
  // malformed identifier.
  CKxcAutoPtr<IKxcAsnObjectID> suffix(kxc_create_asn_object_id_from_text(instance, &rc));
  if (!suffix) return rc;
  CKxcAutoPtr<IKxcAsnValue> number(kxc_create_asn_value_int32(value, KXC_ASN_INTEGER, &rc));
  if (!number) return rc;
  // The column "1.3.6.1.2.1.2.2.1.7" with instance "3" names "1.3.6.1.2.1.2.2.1.7.3", which is
  // bound to the integer to be set.
  rc = id->append_oid(suffix.get());
  if (rc == KXC_OK) rc = m_pdu->add_var_bind(id.get(), number.get());
  // Identifier and value pass to the PDU together; if adding fails, both holders still release
  // theirs.
  if (rc == KXC_OK) {
    id.detach();
    number.detach();
  }
  return rc;
}

int CKxcGetData::set_data() noexcept {
  if (!ready()) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  CKxcAutoPtr<IKxsSnmpRequestSession> session(kxs_create_request_session(&rc));
  if (!session) return rc;
  rc = request(session.get(), IKxsPdu::TYPE_SET);
  if (rc != KXC_OK) return rc;
  // An agent that answers with any error (notWritable, readOnly, ...) has not
  // applied the SET.
  return m_pdu->get_error_status() != 0 ? KXC_E_OUT_OF_RANGE : KXC_OK;
}

int CKxcGetData::get() noexcept {
  int rc = KXC_OK;
  CKxcAutoPtr<IKxsSnmpRequestSession> session(kxs_create_request_session(&rc));
  if (!session) return rc;
  return request(session.get(), IKxsPdu::TYPE_GET);
}

int CKxcGetData::get_data(int* value) noexcept {
  if (!ready() || value == nullptr) return KXC_E_INVALID_ARG;
  return get_data(value, 1);
}

// Sends one GET and takes the values in binding order. The bindings taken are gone from the PDU
// afterwards, so identifiers must be added again before another request.
int CKxcGetData::get_data(int* values, int count) noexcept {
  if (!ready() || (values == nullptr && count > 0)) return KXC_E_INVALID_ARG;
  int rc = get();
  if (rc != KXC_OK) return rc;
  for (int i = 0; i < count; ++i) {
    IKxcAsnValue* v = nullptr;
    m_pdu->detach_first_var_bind(nullptr, &v);
    // With fewer bindings than count, the values read so far stay written: two answers for a count
    // of 3 fill values[0] and values[1] before this return.
    if (v == nullptr) return KXC_E_OUT_OF_RANGE;
    values[i] = v->get_int32();
    v->release();
  }
  return KXC_OK;
}

int CKxcGetData::get_data(CKxcString* text) noexcept {
  if (!ready() || text == nullptr) return KXC_E_INVALID_ARG;
  int rc = get();
  if (rc != KXC_OK) return rc;
  IKxcAsnValue* v = nullptr;
  m_pdu->detach_first_var_bind(nullptr, &v);
  if (v == nullptr) return KXC_E_OUT_OF_RANGE;
  CKxcAutoPtr<IKxcAsnValue> value(v);
  CKxcAutoPtr<IKxcStringBuffer<char>> form(value->to_string());
  // A value without a text form, or with an empty one, leaves the caller's text as it was and
  // still counts as success.
  if (form && form->get_length() != 0) text->assign(form->get_buffer(), form->get_length());
  return KXC_OK;
}

// Walks the subtree under root_text with GET-NEXT, one answer PDU per list element. The first
// binding alone decides when the walk ends, even if several columns are asked for together. The
// answer that ends it is not added, and answers collected before a failure stay in the list.
int CKxcGetData::get_data(IKxcPtrList<IKxsPdu>* list, const char* root_text) noexcept {
  if (!ready() || list == nullptr || root_text == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  CKxcAutoPtr<IKxsSnmpRequestSession> session(kxs_create_request_session(&rc));
  if (!session) return rc;
  CKxcAutoPtr<IKxcAsnObjectID> root(kxc_create_asn_object_id_from_text(root_text, &rc));
  if (!root) return rc;
  // The first identifier of the request: every answer must lie beyond it,
  // or the agent is at the end of its view (or going round in a circle).
  CKxcAutoPtr<IKxcAsnObjectID> asked(kxc_create_asn_object_id(&rc));
  if (!asked) return rc;
  for (unsigned step = 0; step < KXC_WALK_MAX_STEPS; ++step) {
    IKxsVarBindList* bindings = m_pdu->get_var_bind_list();
    IKxsVarBind* first = bindings != nullptr ? bindings->get_at(0) : nullptr;
    bool have_asked = first != nullptr && first->get_oid() != nullptr;
    // The identifier is copied before sending because the answer will overwrite it in m_pdu.
    if (have_asked && (rc = asked->copy_from(first->get_oid())) != KXC_OK) return rc;
    rc = request(session.get(), IKxsPdu::TYPE_GET_NEXT);
    if (rc != KXC_OK) return rc;
    // noSuchName is how a version 1 agent says its view ends; any other
    // error leaves the walk incomplete.
    int status = m_pdu->get_error_status();
    if (status != 0) return status == kNoSuchName ? KXC_OK : KXC_E_OUT_OF_RANGE;
    bindings = m_pdu->get_var_bind_list();
    first = bindings != nullptr ? bindings->get_at(0) : nullptr;
    if (first == nullptr || first->get_oid() == nullptr) return KXC_E_OUT_OF_RANGE;
    if (first->get_value() != nullptr && is_exception(first->get_value())) return KXC_OK;
    // The order must be numeric: going from "1.3.6.1.9" to "1.3.6.1.10" is progress, though the
    // text sorts lower.
    if (have_asked && numeric_order(first->get_oid(), asked.get()) <= 0) return KXC_OK;
    int order = first->get_oid()->compare(root.get(), &rc);
    if (rc != KXC_OK) return rc;
    // An answer outside the root's subtree is the normal end: under root "1.3.6.1.2.1.2", the
    // answer "1.3.6.1.2.1.3.1.0" stops the walk.
    if (order != KXC_OID_HAS_PREFIX && order != KXC_OID_PREFIX_OF_OTHER) return KXC_OK;
    // The answer goes to the list as it came; the next request asks for its
    // identifiers with NULL values, as managers do, which agents answer sooner.
    CKxcAutoPtr<IKxsPdu> next(next_request(m_pdu, &rc));
    if (!next) return rc;
    // The next request is built before this, so a failure of either step leaves m_pdu with this
    // object. The list must adopt the PDU it is given, since m_pdu is then overwritten without a
    // release.
    rc = list->add_tail(m_pdu);
    if (rc != KXC_OK) return rc;
    m_pdu = next.detach();
  }
  // The step limit ran out before an end was seen; the list keeps what was collected.
  return KXC_E_OUT_OF_RANGE;
}

// ---------------------------------------------------------------------------
// The find object

IKxcFindDeviceSnmp* kxc_create_find_device_snmp(int* err) noexcept {
  return kxc_create<CKxcFindDeviceSnmp>(err);
}

// Broadcast requests ask for scalars, so instance 0 is appended to the identifier.
int CKxcFindDeviceSnmp::add_oid_string(const char* oid) noexcept { return add_oid(oid, true); }

int CKxcFindDeviceSnmp::send_broad_cast(IKxsSnmpPacketList** out) noexcept {
  if (out == nullptr) return KXC_E_INVALID_ARG;
  *out = nullptr;
  if (!ready()) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  CKxcAutoPtr<IKxsSnmpRequestSession> session(kxs_create_request_session(&rc));
  if (!session) return rc;
  // The type is set here because this path bypasses request(): the answers go to the caller's
  // packet list, not through a single synchronous exchange.
  m_pdu->set_type(IKxsPdu::TYPE_GET);
  return session->send_broad_cast_sync(m_pdu, target(), out);
}
