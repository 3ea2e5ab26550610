#include "Snmp/kxs_request_session.h"

#include <cstring>
#include <vector>

#include "Snmp/kxs_snmpv3_session.h"
#include "Snmp/kxs_translator.h"
#include "Snmp/kxs_try_loop.h"
#include "kxc_alloc.h"
#include "kxc_auto_ptr.h"
#include "kxc_log.h"
#include "kxc_socket_util.h"

namespace {

IKxcLogSession* snmp_log() noexcept { return kxc_snmp_log_holder.get_session(); }

// The parts of a split request, each with the number of bindings it asked
// for; released with the holder.
struct SKxsPart {
  IKxsPdu* pdu;
  unsigned asked;
};

class CKxsParts {
 public:
  CKxsParts() noexcept = default;
  CKxsParts(const CKxsParts&) = delete;
  CKxsParts& operator=(const CKxsParts&) = delete;
  ~CKxsParts() { clear(); }

  void clear() noexcept {
    for (SKxsPart& part : m_parts) part.pdu->release();
    m_parts.clear();
  }
  int reserve(unsigned n) noexcept {
    try {
      m_parts.reserve(n);
    } catch (const std::bad_alloc&) {
      return KXC_E_OUT_OF_MEMORY;
    }
    return KXC_OK;
  }
  // Within the reserved room: never fails.
  void add(IKxsPdu* pdu, unsigned asked) noexcept { m_parts.push_back({pdu, asked}); }
  SKxsPart* begin() noexcept { return m_parts.data(); }
  SKxsPart* end() noexcept { return m_parts.data() + m_parts.size(); }
  const SKxsPart& front() const noexcept { return m_parts.front(); }

 private:
  std::vector<SKxsPart, CKxcAllocator<SKxsPart>> m_parts;
};

// Moves every binding of the parts, in order, to the end of the PDU's list.
int gather_parts(IKxsPdu* pdu, CKxsParts& parts) noexcept {
  int rc = KXC_OK;
  for (SKxsPart& part : parts) {
    while (IKxsVarBind* binding = part.pdu->remove_first_var_bind()) {
      int added = pdu->add_var_bind(binding);
      if (added != KXC_OK) {
        binding->release();
        rc = added;
      }
    }
  }
  parts.clear();
  return rc;
}

// Splits the PDU's bindings into n parts of nearly equal size (the first
// c mod n parts take one more), each a copy of the PDU's header.
int fragment_pdu(IKxsPdu* pdu, unsigned n, CKxsParts& parts) noexcept {
  IKxsVarBindList* list = pdu->detach_var_bind_list();
  unsigned count = list != nullptr ? list->count() : 0;
  unsigned each = n == 0 ? 0 : count / n;
  if (each == 0) {
    snmp_log()->print(KXC_LOG_ERROR,
                      "[RequestSession::fragment_pdu] can't fragment the packet[%d] any more.",
                      pdu->get_request_id());
    pdu->set_var_bind_list(list);
    return KXC_E_CANNOT_FRAGMENT;
  }
  int rc = parts.reserve(n);
  for (unsigned k = 0; rc == KXC_OK && k < n; ++k) {
    IKxsPdu* part = pdu->clone(&rc);
    if (part == nullptr) break;
    unsigned take = each + (k < count % n ? 1 : 0);
    IKxsVarBindList* bindings = list->take_first(take, &rc);
    if (bindings == nullptr) {
      part->release();
      break;
    }
    part->set_var_bind_list(bindings);
    parts.add(part, take);
  }
  if (rc != KXC_OK) {
    // Nothing is lost when a part cannot be made: the bindings taken go back
    // in front of those still there. The list had room for them all before.
    for (SKxsPart* part = parts.end(); part != parts.begin();) {
      IKxsVarBindList* taken = (--part)->pdu->get_var_bind_list();
      for (unsigned i = taken->count(); i > 0; --i) {
        IKxsVarBind* binding = nullptr;
        taken->remove(i - 1, &binding);
        if (list->prepend(binding) != KXC_OK) binding->release();
      }
    }
    parts.clear();
  }
  pdu->set_var_bind_list(list);
  return rc;
}

// The error status tooBig.
constexpr int kTooBig = 1;

int too_big() noexcept {
  snmp_log()->print(KXC_LOG_DEBUG, "_send_and_receive(): receive packet is too big.");
  return KXC_E_TOO_BIG;
}

int foreign_id(const IKxsPdu* request, int id) noexcept {
  snmp_log()->print(KXC_LOG_DEBUG,
                    "[RequestSession::check_received_raw_packet] request id not match. sended "
                    "packet[%ud]:received packet[%ud].",
                    static_cast<unsigned>(request->get_request_id()), static_cast<unsigned>(id));
  return KXC_E_REQUEST_ID;
}

// Whether an answer's bindings can be the request's: a GET or SET answer
// names the request's identifiers in their order, a GET-NEXT answer has as
// many bindings. Otherwise values would land under other identifiers.
bool answers_bindings(const IKxsPdu* request, const IKxsPdu* answer) noexcept {
  int type = request->get_type();
  if (type != IKxsPdu::TYPE_GET && type != IKxsPdu::TYPE_SET && type != IKxsPdu::TYPE_GET_NEXT) {
    return true;
  }
  const IKxsVarBindList* asked = request->get_var_bind_list();
  const IKxsVarBindList* got = answer->get_var_bind_list();
  unsigned count = asked != nullptr ? asked->count() : 0;
  if ((got != nullptr ? got->count() : 0) != count) return false;
  if (type == IKxsPdu::TYPE_GET_NEXT) return true;
  for (unsigned i = 0; i < count; ++i) {
    if (!asked->get_at(i)->get_oid()->equals(got->get_at(i)->get_oid())) return false;
  }
  return true;
}

// The same text, protocol and port need no canonical comparison.
bool same_as_sent(const IKxcNetworkAddress* destination,
                  const IKxcNetworkAddress* sender) noexcept {
  return destination->get_protocol() == sender->get_protocol() &&
         destination->get_port() == sender->get_port() &&
         std::strcmp(destination->get_address(), sender->get_address()) == 0;
}

// Whether a broadcast's answer counts: over UDP always; over IPX only from
// the network asked, unless every network ("00000000") was asked.
bool accept_broadcast_answer(const IKxcNetworkAddress* destination,
                             const IKxcNetworkAddress* sender) noexcept {
  if (destination->get_protocol() != IKxcNetworkAddress::PROTOCOL_IPX) return true;
  const char* to = destination->get_address();
  return std::strncmp(to, "00000000", 8) == 0 || std::strncmp(to, sender->get_address(), 8) == 0;
}

// A responder of a broadcast: its canonical host text, protocol and port.
struct SKxsResponder {
  IKxcStringBuffer<char>* host;
  IKxcNetworkAddress::EProtocol protocol;
  unsigned short port;
};

class CKxsResponders {
 public:
  CKxsResponders() noexcept = default;
  CKxsResponders(const CKxsResponders&) = delete;
  CKxsResponders& operator=(const CKxsResponders&) = delete;
  ~CKxsResponders() {
    for (SKxsResponder& r : m_list) r.host->release();
  }
  bool contains(const SKxsResponder& key) const noexcept {
    for (const SKxsResponder& r : m_list) {
      if (r.protocol == key.protocol && r.port == key.port && r.host->equals(key.host)) return true;
    }
    return false;
  }
  // Takes the key's text on success.
  int add(const SKxsResponder& key) noexcept {
    try {
      m_list.push_back(key);
    } catch (const std::bad_alloc&) {
      return KXC_E_OUT_OF_MEMORY;
    }
    return KXC_OK;
  }

 private:
  std::vector<SKxsResponder, CKxcAllocator<SKxsResponder>> m_list;
};

// The answer of a broadcast as a packet of its own: a new target of the
// request target's kind holding the answer's version and community and the
// sender's address, and the answer's PDU. Null when it is not an answer to
// the request or cannot be stored.
IKxsSnmpPacket* make_answer_packet(IKxsRawPacket* raw, const IKxsPdu* request,
                                   const IKxsSnmpTarget* target,
                                   const IKxcNetworkAddress* sender) noexcept {
  CKxcAutoPtr<IKxsSnmpTarget> answer_target(kxs_create_snmp_target(target->get_kind()));
  CKxcAutoPtr<IKxsPdu> answer(kxs_create_pdu());
  if (!answer_target || !answer) return nullptr;
  if (kxs_get_translator()->decode(raw, answer.get(), answer_target.get(),
                                   IKxsSnmpTarget::KIND_NONE) != KXC_OK) {
    return nullptr;
  }
  // Requests echoed back and stray datagrams are no devices.
  if (answer->get_type() != IKxsPdu::TYPE_RESPONSE ||
      answer->get_request_id() != request->get_request_id()) {
    return nullptr;
  }
  if (answer_target->set_address(sender) != KXC_OK) return nullptr;
  IKxsSnmpPacket* packet = kxs_create_snmp_packet();
  if (packet == nullptr) return nullptr;
  packet->set_target(answer_target.detach());
  packet->set_pdu(answer.detach());
  return packet;
}

}  // namespace

// ---------------------------------------------------------------------------
// The socket

CKxsSnmpSession::~CKxsSnmpSession() {
  if (m_socket != nullptr) m_socket->release();
}

int CKxsSnmpSession::open_socket(const IKxsSnmpTarget* target) noexcept {
  IKxcNetworkAddress::EProtocol protocol = target->get_address()->get_protocol();
  unsigned short port = target->get_port();
  // Making a socket costs more than a request to a local agent: the socket
  // stays while the requests need the same one. Answers to an earlier request
  // still arriving on it carry other request ids and are dropped.
  if (m_socket != nullptr && protocol == m_protocol && port == m_port) return KXC_OK;
  if (m_socket != nullptr) {
    m_socket->release();
    m_socket = nullptr;
  }
  int rc = kxc_create_datagram_socket_on_port(protocol, port, &m_socket);
  m_protocol = protocol;
  m_port = port;
  return rc;
}

// ---------------------------------------------------------------------------
// The version 1/2c session

struct CKxsSnmpRequestSession::SAnswer {
  int length = 0;
  bool cut = false;  // longer than the buffer: only its sender is known
  CKxcAutoPtr<IKxcNetworkAddress> sender;
  CKxcAutoPtr<IKxsRawPacket> raw;
};

// The tries of one request to one agent: only its answer ends the wait.
class CKxsSnmpRequestSession::CUnicast final : public IKxsTries {
 public:
  CUnicast(CKxsSnmpRequestSession* session, const IKxsPdu* pdu, const IKxsSnmpTarget* target,
           SAnswer* answer, unsigned* parts) noexcept
      : m_session(session), m_pdu(pdu), m_target(target), m_answer(answer), m_parts(parts) {}

  int send_try(unsigned index) noexcept override {
    const char* destination = m_target->get_address()->get_address();
    snmp_log()->print(KXC_LOG_DEBUG, "_send_and_receive(): try %d, destination=%s",
                      static_cast<int>(index), destination);
    return m_session->send_request(m_target);
  }
  int receive(int timeout) noexcept override {
    int rc = m_session->receive(timeout, m_answer);
    if (rc == KXC_E_TIMEOUT)
      snmp_log()->print(KXC_LOG_ERROR, "_send_and_receive(): receive timeout.");
    return rc;
  }
  SKxsVerdict judge(int received) noexcept override {
    if (received != KXC_OK && received != KXC_E_TOO_BIG) {
      snmp_log()->print(KXC_LOG_ERROR, "_send_and_receive(): error=%d.", received);
      return SKxsVerdict::end(received);
    }
    snmp_log()->print(KXC_LOG_DEBUG, "_send_and_receive(): receive from %s",
                      m_target->get_address()->get_address());
    int rc = m_session->check_answer(m_pdu, m_target, *m_answer);
    if (rc == KXC_E_TOO_BIG) *m_parts = 2;
    // Not the answer: dropped, and the wait goes on with the time left.
    if (rc == KXC_E_REQUEST_ID || rc == KXC_E_DECODE) return SKxsVerdict::wait_on(rc);
    return SKxsVerdict::end(rc);
  }

 private:
  CKxsSnmpRequestSession* m_session;
  const IKxsPdu* m_pdu;
  const IKxsSnmpTarget* m_target;
  SAnswer* m_answer;
  unsigned* m_parts;
};

// The tries of a broadcast: every try waits its whole time-out, collecting
// one answer from each responder.
class CKxsSnmpRequestSession::CBroadcast final : public IKxsTries {
 public:
  CBroadcast(CKxsSnmpRequestSession* session, const IKxsPdu* pdu, const IKxsSnmpTarget* target,
             IKxsSnmpPacketList* list) noexcept
      : m_session(session), m_pdu(pdu), m_target(target), m_list(list) {}

  int send_try(unsigned index) noexcept override {
    snmp_log()->print(KXC_LOG_DEBUG, "broad cast: try %d.", static_cast<int>(index));
    return m_session->send_request(m_target);
  }
  int receive(int timeout) noexcept override { return m_session->receive(timeout, &m_answer); }
  SKxsVerdict judge(int received) noexcept override {
    if (received == KXC_E_RECEIVE) {
      // The socket fails: the answers so far are the outcome.
      snmp_log()->print(KXC_LOG_ERROR, "broad cast: error=%d.", received);
      return SKxsVerdict::end(KXC_OK);
    }
    // Anything else is a datagram that cannot be used: dropped.
    if (received == KXC_OK && accept_broadcast_answer(m_target->get_address(), sender())) {
      collect();
    }
    return SKxsVerdict::wait_on(KXC_OK);
  }

 private:
  const IKxcNetworkAddress* sender() const noexcept { return m_answer.sender.get(); }

  // The answer as a packet of its own, unless its sender answered already.
  void collect() noexcept {
    SKxsResponder key{nullptr, sender()->get_protocol(), sender()->get_port()};
    if (kxc_get_host_address(sender()->get_address(), &key.host) != KXC_OK) {
      snmp_log()->print(KXC_LOG_ERROR,
                        "[RequestSession::send_broad_cast_sync] fail search_new_packet().");
      return;
    }
    if (m_responders.contains(key)) {
      key.host->release();
      return;
    }
    snmp_log()->print(KXC_LOG_DEBUG, "broad cast: receive from new address:%s",
                      sender()->get_address());
    IKxsSnmpPacket* packet = make_answer_packet(m_answer.raw.get(), m_pdu, m_target, sender());
    if (packet != nullptr && m_list->add_tail(packet) == KXC_OK) {
      if (m_responders.add(key) == KXC_OK) return;
      m_list->remove_tail();
    } else if (packet != nullptr) {
      packet->release();
    }
    key.host->release();
  }

  CKxsSnmpRequestSession* m_session;
  const IKxsPdu* m_pdu;
  const IKxsSnmpTarget* m_target;
  IKxsSnmpPacketList* m_list;
  SAnswer m_answer;
  CKxsResponders m_responders;
};

int CKxsSnmpRequestSession::send_request(const IKxsSnmpTarget* target) noexcept {
  return socket()->send(m_request->get_position(), static_cast<int>(m_request->get_remaining()),
                        target->get_address());
}

CKxsSnmpRequestSession::~CKxsSnmpRequestSession() {
  kxc_free(m_buffer);
  if (m_request != nullptr) m_request->release();
  if (m_scratch_pdu != nullptr) m_scratch_pdu->release();
  if (m_scratch_target != nullptr) m_scratch_target->release();
}

void CKxsSnmpRequestSession::release() noexcept { delete this; }

int CKxsSnmpRequestSession::send_sync(IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept {
  if (pdu == nullptr || target == nullptr || target->get_address() == nullptr) {
    return KXC_E_INVALID_ARG;
  }
  int rc = open_socket(target);
  if (rc != KXC_OK) return rc;
  return send_or_fragment(pdu, target);
}

int CKxsSnmpRequestSession::send_sync(IKxsSnmpPacket* packet) noexcept {
  return kxs_with_packet_parts(
      packet, [this](IKxsPdu* pdu, IKxsSnmpTarget* target) { return send_sync(pdu, target); });
}

int CKxsSnmpRequestSession::send_broad_cast_sync(IKxsSnmpPacket* packet,
                                                 IKxsSnmpPacketList** out) noexcept {
  return kxs_with_packet_parts(packet, [this, out](IKxsPdu* pdu, IKxsSnmpTarget* target) {
    return send_broad_cast_sync(pdu, target, out);
  });
}

int CKxsSnmpRequestSession::encode_request(IKxsPdu* pdu, IKxsSnmpTarget* target,
                                           int* written) noexcept {
  int rc = KXC_OK;
  if (m_request == nullptr) {
    m_request = kxs_create_raw_packet(&rc);
    if (m_request == nullptr) return rc;
  }
  pdu->set_request_id(static_cast<int>(kxs_next_request_id()));
  return kxs_get_translator()->encode(pdu, target, m_request, written);
}

int CKxsSnmpRequestSession::receive(int timeout, SAnswer* answer) noexcept {
  if (m_buffer == nullptr) {
    m_buffer = static_cast<unsigned char*>(kxc_alloc(RECEIVE_BUFFER_SIZE));
    if (m_buffer == nullptr) return KXC_E_OUT_OF_MEMORY;
  }
  IKxcNetworkAddress* sender = nullptr;
  int rc = socket()->receive(m_buffer, RECEIVE_BUFFER_SIZE, timeout, &answer->length, &sender);
  answer->sender.reset(sender);
  // A datagram cut to the buffer, the one failure that names its sender, is
  // too big to read whole. Told by the sender alone: building it may change
  // the socket library's last error.
  answer->cut = rc == KXC_E_RECEIVE && sender != nullptr;
  if (answer->cut) return KXC_E_TOO_BIG;
  if (rc != KXC_OK) return rc;
  if (!answer->raw) {
    answer->raw.reset(kxs_create_raw_packet(&rc));
    if (rc != KXC_OK) return rc;
  }
  // Read in place: nothing keeps the datagram's bytes after the decode.
  answer->raw->attach(m_buffer, static_cast<unsigned>(answer->length),
                      IKxsRawPacket::MODE_NOT_OWNED);
  return KXC_OK;
}

int CKxsSnmpRequestSession::scratch_objects(int kind) noexcept {
  int rc = KXC_OK;
  if (m_scratch_target != nullptr && m_scratch_target->get_kind() != kind) {
    m_scratch_target->release();
    m_scratch_target = nullptr;
  }
  if (m_scratch_target == nullptr) {
    m_scratch_target = kxs_create_snmp_target(kind, &rc);
    if (m_scratch_target == nullptr) return rc;
  }
  if (m_scratch_pdu == nullptr) {
    m_scratch_pdu = kxs_create_pdu(&rc);
    if (m_scratch_pdu == nullptr) return rc;
  }
  return KXC_OK;
}

int CKxsSnmpRequestSession::check_answer(const IKxsPdu* pdu, const IKxsSnmpTarget* target,
                                         const SAnswer& answer) noexcept {
  // Only the agent asked, on the port asked, answers a unicast request.
  const IKxcNetworkAddress* destination = target->get_address();
  if (!same_as_sent(destination, answer.sender.get()) &&
      !destination->equals(answer.sender.get())) {
    snmp_log()->print(KXC_LOG_DEBUG,
                      "_send_and_receive(): datagram from %s:%d is not from the destination.",
                      answer.sender->get_address(), answer.sender->get_port());
    return KXC_E_REQUEST_ID;
  }
  if (answer.cut) return too_big();
  int rc = scratch_objects(target->get_kind());
  if (rc != KXC_OK) return rc;
  CKxsSnmpTranslator* translator = kxs_get_translator();
  rc = translator->decode(answer.raw.get(), m_scratch_pdu, m_scratch_target,
                          IKxsSnmpTarget::KIND_NONE);
  if (rc == KXC_E_OUT_OF_MEMORY || rc == KXC_E_EMPTY) return rc;
  if (rc != KXC_OK) {
    // Undecodable only when it is the answer by its header: anything less
    // is no answer of this request.
    int status = 0;
    int id = 0;
    rc = translator->decode_header(answer.raw.get(), &status, &id, target->get_kind());
    if (rc == KXC_E_OUT_OF_MEMORY || rc == KXC_E_EMPTY) return rc;
    if (rc != KXC_OK) return KXC_E_REQUEST_ID;
    if (id != pdu->get_request_id()) return foreign_id(pdu, id);
    if (status == kTooBig) return too_big();
    return KXC_E_DECODE;
  }
  if (m_scratch_pdu->get_request_id() != pdu->get_request_id()) {
    return foreign_id(pdu, m_scratch_pdu->get_request_id());
  }
  // An echoed request, or an answer in another version or community, is not
  // the answer either.
  if (m_scratch_pdu->get_type() != IKxsPdu::TYPE_RESPONSE ||
      m_scratch_target->get_version() != target->get_version() ||
      !target->equals(m_scratch_target)) {
    snmp_log()->print(KXC_LOG_DEBUG, "_send_and_receive(): datagram is no answer of the request.");
    return KXC_E_REQUEST_ID;
  }
  if (m_scratch_pdu->get_error_status() == kTooBig) return too_big();
  if (!answers_bindings(pdu, m_scratch_pdu)) {
    snmp_log()->print(KXC_LOG_DEBUG,
                      "_send_and_receive(): answer does not carry the bindings of the request.");
    return KXC_E_DECODE;
  }
  return KXC_OK;
}

int CKxsSnmpRequestSession::send_or_fragment(IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept {
  unsigned parts = 0;
  int rc = send_and_receive(pdu, target, &parts);
  // A SET is applied whole or not at all: it is never split.
  if (parts == 0 || pdu->get_type() == IKxsPdu::TYPE_SET) return rc;
  return fragment_process(pdu, target, parts);
}

int CKxsSnmpRequestSession::send_and_receive(IKxsPdu* pdu, IKxsSnmpTarget* target,
                                             unsigned* parts) noexcept {
  *parts = 0;
  int written = 0;
  int rc = encode_request(pdu, target, &written);
  if (rc == KXC_E_MESSAGE_TOO_LARGE && pdu->get_type() != IKxsPdu::TYPE_SET) {
    IKxsVarBindList* list = pdu->get_var_bind_list();
    unsigned count = list != nullptr ? list->count() : 0;
    unsigned fit = written > 0 ? static_cast<unsigned>(written) : 0;
    if (fit == count) {
      *parts = 2;  // every binding fit, the header did not
    } else if (fit == 0) {
      return KXC_E_CANNOT_FRAGMENT;
    } else {
      *parts = (count + fit - 1) / fit;
    }
  }
  if (rc != KXC_OK) return rc;

  int timeout = target->get_timeout();
  unsigned retries = target->get_retries();
  snmp_log()->print(KXC_LOG_INFO, "_send_and_receive(): timeout= %d, retries=%d", timeout,
                    static_cast<int>(retries));
  SAnswer answer;
  CUnicast tries(this, pdu, target, &answer, parts);
  rc = kxs_run_tries(&tries, timeout, retries);
  if (rc != KXC_OK) return rc;

  IKxcNetworkAddress* destination = target->get_address();
  // The agent's address as it answered (the same host and port), kept in
  // place so that a failure leaves the target's address as it was.
  if (!same_as_sent(destination, answer.sender.get())) {
    rc = destination->set(answer.sender->get_address(), answer.sender->get_protocol(),
                          answer.sender->get_port());
    if (rc != KXC_OK) return rc;
  }
  rc = pdu->copy_header(m_scratch_pdu);
  if (rc != KXC_OK) return rc;
  // The request's list becomes the next scratch list, so that the decoder
  // reuses its objects.
  IKxsVarBindList* request = pdu->detach_var_bind_list();
  pdu->set_var_bind_list(m_scratch_pdu->detach_var_bind_list());
  m_scratch_pdu->set_var_bind_list(request);
  return KXC_OK;
}

int CKxsSnmpRequestSession::fragment_process(IKxsPdu* pdu, IKxsSnmpTarget* target,
                                             unsigned n) noexcept {
  CKxsParts parts;
  int rc = fragment_pdu(pdu, n, parts);
  if (rc != KXC_OK) return rc;
  snmp_log()->print(KXC_LOG_INFO,
                    "[RequestSession::fragment_process] packet[%d] is fragmented to %d.",
                    pdu->get_request_id(), static_cast<int>(n));
  for (SKxsPart& part : parts) {
    rc = send_or_fragment(part.pdu, target);
    if (rc != KXC_OK) break;
    // Fewer answers than questions would shift every later error index.
    IKxsVarBindList* answers = part.pdu->get_var_bind_list();
    if (answers == nullptr || answers->count() < part.asked) {
      rc = KXC_E_DECODE;
      break;
    }
  }
  if (rc != KXC_OK) {
    // The bindings go back in order: answers where they came, requests elsewhere.
    gather_parts(pdu, parts);
    return rc;
  }
  pdu->set_type(parts.front().pdu->get_type());
  pdu->set_error_status(0);
  pdu->set_error_index(0);
  unsigned before = 0;
  for (const SKxsPart& part : parts) {
    if (pdu->get_error_status() == 0 && part.pdu->get_error_status() != 0) {
      pdu->set_error_status(part.pdu->get_error_status());
      pdu->set_error_index(part.pdu->get_error_index() + static_cast<int>(before));
    }
    before += part.asked;
  }
  return gather_parts(pdu, parts);
}

int CKxsSnmpRequestSession::send_broad_cast_sync(IKxsPdu* pdu, IKxsSnmpTarget* target,
                                                 IKxsSnmpPacketList** out) noexcept {
  CKxcTraceScope trace("RequestSession::send_broad_cast_sync", kxc_snmp_log_holder);
  if (out == nullptr) return KXC_E_INVALID_ARG;
  *out = nullptr;
  if (pdu == nullptr || target == nullptr || target->get_address() == nullptr) {
    return KXC_E_INVALID_ARG;
  }
  int rc = open_socket(target);
  if (rc == KXC_OK) rc = socket()->set_broadcast(true);
  if (rc != KXC_OK) return rc;
  rc = encode_request(pdu, target, nullptr);
  if (rc != KXC_OK) return rc;  // a broadcast is never split
  CKxcAutoPtr<IKxsSnmpPacketList> list(kxc_create_packet_list(&rc));
  if (!list) return rc;

  int timeout = target->get_timeout();
  unsigned retries = target->get_retries();
  snmp_log()->print(KXC_LOG_INFO, "broad cast: timeout= %d, retries=%d, destination=%s", timeout,
                    static_cast<int>(retries), target->get_address()->get_address());
  CBroadcast tries(this, pdu, target, list.get());
  rc = kxs_run_tries(&tries, timeout, retries);
  // Only a failure to send ends a broadcast without its list.
  if (rc != KXC_OK && rc != KXC_E_TIMEOUT) {
    snmp_log()->print(KXC_LOG_ERROR, "broad cast: error=%d.", rc);
    return rc;
  }
  *out = list.detach();
  return KXC_OK;
}

// ---------------------------------------------------------------------------
// The dispatcher

IKxsSnmpRequestSession* kxs_create_request_session(int* err) noexcept {
  return kxc_create<CKxsSessionDispatcher>(err);
}

CKxsSessionDispatcher::~CKxsSessionDispatcher() {
  if (CKxsSnmpRequestSession* session = m_community_session.load()) session->release();
  if (IKxsSnmpRequestSession* session = m_v3_session.load()) session->release();
}

void CKxsSessionDispatcher::release() noexcept { delete this; }

int CKxsSessionDispatcher::select_session(const IKxsSnmpTarget* target,
                                          IKxsSnmpRequestSession** out) noexcept {
  if (target == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  int kind = target->get_kind();
  int version = target->get_version();
  if (kind == IKxsSnmpTarget::KIND_USM && version == IKxsSnmpTarget::VERSION_3) {
    return session_of<CKxsSnmpv3RequestSession>(m_v3_session, out);
  }
  if (kind != IKxsSnmpTarget::KIND_COMMUNITY ||
      (version != IKxsSnmpTarget::VERSION_1 && version != IKxsSnmpTarget::VERSION_2C)) {
    // Every other kind and version: no session of this library serves it.
    return KXC_E_INVALID_ARG;
  }
  return session_of<CKxsSnmpRequestSession>(m_community_session, out);
}

template <class S, class P>
int CKxsSessionDispatcher::session_of(std::atomic<P*>& slot,
                                      IKxsSnmpRequestSession** out) noexcept {
  P* session = slot.load(std::memory_order_acquire);
  if (session == nullptr) {
    CKxcLock lock(m_lock);
    session = slot.load(std::memory_order_relaxed);
    if (session == nullptr) {
      session = kxc_new<S>();
      if (session == nullptr) return KXC_E_OUT_OF_MEMORY;
      slot.store(session, std::memory_order_release);
    }
  }
  *out = session;
  return KXC_OK;
}

int CKxsSessionDispatcher::send_sync(IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept {
  if (pdu == nullptr || target == nullptr) return KXC_E_INVALID_ARG;
  IKxsSnmpRequestSession* session = nullptr;
  int rc = select_session(target, &session);
  return rc != KXC_OK ? rc : session->send_sync(pdu, target);
}

int CKxsSessionDispatcher::send_sync(IKxsSnmpPacket* packet) noexcept {
  if (packet == nullptr) return KXC_E_INVALID_ARG;
  IKxsSnmpRequestSession* session = nullptr;
  int rc = select_session(packet->get_target(), &session);
  return rc != KXC_OK ? rc : session->send_sync(packet);
}

int CKxsSessionDispatcher::send_broad_cast_sync(IKxsSnmpPacket* packet,
                                                IKxsSnmpPacketList** out) noexcept {
  if (packet == nullptr) return KXC_E_INVALID_ARG;
  IKxsSnmpRequestSession* session = nullptr;
  int rc = select_session(packet->get_target(), &session);
  return rc != KXC_OK ? rc : session->send_broad_cast_sync(packet, out);
}

int CKxsSessionDispatcher::send_broad_cast_sync(IKxsPdu* pdu, IKxsSnmpTarget* target,
                                                IKxsSnmpPacketList** out) noexcept {
  CKxcTraceScope trace("SessionDispatcher::send_broad_cast_sync", kxc_snmp_log_holder);
  if (pdu == nullptr || target == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  IKxsSnmpRequestSession* session = nullptr;
  int rc = select_session(target, &session);
  return rc != KXC_OK ? rc : session->send_broad_cast_sync(pdu, target, out);
}
