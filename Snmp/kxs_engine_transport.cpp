#include "Snmp/kxs_engine_transport.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/large_fd_set.h>
#include <net-snmp/library/snmpusm.h>
// clang-format on
#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Snmp/kxs_engine_keys.h"
#include "kxc_alloc.h"
#include "kxc_auto_ptr.h"
#include "kxc_datagram_socket.h"
#include "kxc_log.h"
#include "kxc_result.h"

namespace {

using EProtocol = IKxcNetworkAddress::EProtocol;

IKxcLogSession* snmp_log() noexcept { return kxc_snmp_log_holder.get_session(); }

// The engine's default agent ports.
constexpr unsigned short kUdpPort = 161;
constexpr unsigned short kIpxPort = 36879;
// A whole datagram fits.
constexpr int kReceiveSize = 65535;

// The transport domains (snmpUDPDomain, transportDomainUdpIpv6, snmpIPXDomain).
const oid kUdpDomain[] = {1, 3, 6, 1, 6, 1, 1};
const oid kUdp6Domain[] = {1, 3, 6, 1, 2, 1, 100, 1, 2};
const oid kIpxDomain[] = {1, 3, 6, 1, 6, 1, 5};

// The engine frees its records' owned blocks with free(): they come from
// the C heap, counted by the allocation-failure hook like every other block.
void* c_alloc(std::size_t size) noexcept {
  return kxc_allocation_allowed() ? std::calloc(1, size) : nullptr;
}
char* c_strdup(const char* text) noexcept {
  std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(c_alloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

// What a transport of ours holds besides the engine's fields. The engine
// frees the record itself; its objects are released by the close.
struct SKxsTransportData {
  IKxcDataGramSocket* socket;
  IKxcNetworkAddress* peer;
  // A datagram that the loop received and the engine has not read yet.
  unsigned char* buffer;  // kReceiveSize bytes, made on the first datagram
  int pending;            // its length; -1 when there is none
  char* sender;           // its sender's text, handed to the engine with it
};

SKxsTransportData* data_of(const netsnmp_transport* transport) noexcept;

int transport_receive(netsnmp_transport* transport, void* buffer, int size, void** opaque,
                      int* opaque_length) {
  SKxsTransportData* data = data_of(transport);
  if (data == nullptr) return -1;
  if (data->pending < 0) {
    // The engine reads only what the loop received for it.
    errno = EAGAIN;
    return -1;
  }
  int length = data->pending < size ? data->pending : size;
  std::memcpy(buffer, data->buffer, static_cast<std::size_t>(length));
  data->pending = -1;
  if (data->sender != nullptr) {
    *opaque = data->sender;
    *opaque_length = static_cast<int>(std::strlen(data->sender) + 1);
    data->sender = nullptr;
  }
  return length;
}

int transport_send(netsnmp_transport* transport, const void* buffer, int size, void**, int*) {
  SKxsTransportData* data = data_of(transport);
  if (data == nullptr || data->socket == nullptr) return -1;
  int rc = data->socket->send(buffer, size, data->peer);
  if (rc != KXC_OK) {
    // The engine records the failure with the system's error number.
    if (errno == 0) errno = EIO;
    return -1;
  }
  return size;
}

int transport_close(netsnmp_transport* transport) {
  SKxsTransportData* data = data_of(transport);
  if (data != nullptr) {
    if (data->socket != nullptr) data->socket->release();
    if (data->peer != nullptr) data->peer->release();
    kxc_free(data->buffer);
    std::free(data->sender);
    data->socket = nullptr;
    data->peer = nullptr;
    data->buffer = nullptr;
    data->sender = nullptr;
  }
  transport->sock = -1;
  return 0;
}

// A received PDU's transport data is our sender text; null stands for the peer.
char* transport_format(netsnmp_transport* transport, const void* opaque, int length) {
  if (opaque != nullptr && length > 0 && static_cast<const char*>(opaque)[length - 1] == '\0') {
    return c_strdup(static_cast<const char*>(opaque));
  }
  SKxsTransportData* data = data_of(transport);
  return c_strdup(data != nullptr && data->peer != nullptr ? data->peer->get_address() : "");
}

SKxsTransportData* data_of(const netsnmp_transport* transport) noexcept {
  if (transport == nullptr || transport->f_recv != transport_receive) return nullptr;
  return static_cast<SKxsTransportData*>(transport->data);
}

// A decimal port of 1 to 65535 and nothing else.
bool parse_port(const char* text, unsigned short* port) noexcept {
  unsigned long value = 0;
  if (*text == '\0') return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(*c - '0');
    if (value > 65535) return false;
  }
  if (value == 0) return false;
  *port = static_cast<unsigned short>(value);
  return true;
}

// A peer name taken apart: its transport, host text and port.
struct SKxsPeer {
  EProtocol protocol;
  char host[128];
  unsigned short port;
};

bool split_peer(const char* name, SKxsPeer* peer) noexcept {
  const char* host = name;
  const char* end = nullptr;
  const char* port = nullptr;
  if (std::strncmp(name, "udp6:", 5) == 0) {
    peer->protocol = IKxcNetworkAddress::PROTOCOL_UDP6;
    peer->port = kUdpPort;
    host = name + 5;
    if (*host == '[') {
      ++host;
      end = std::strchr(host, ']');
      if (end == nullptr) return false;
      if (end[1] == ':') {
        port = end + 2;
      } else if (end[1] != '\0') {
        return false;
      }
    }
  } else if (std::strncmp(name, "ipx:", 4) == 0) {
    peer->protocol = IKxcNetworkAddress::PROTOCOL_IPX;
    peer->port = kIpxPort;
    host = name + 4;
    end = std::strchr(host, '/');
    if (end != nullptr) port = end + 1;
  } else {
    peer->protocol = IKxcNetworkAddress::PROTOCOL_UDP;
    peer->port = kUdpPort;
    if (std::strncmp(name, "udp:", 4) == 0) host = name + 4;
    end = std::strchr(host, ':');
    if (end != nullptr) port = end + 1;
  }
  if (end == nullptr) end = host + std::strlen(host);
  std::size_t length = static_cast<std::size_t>(end - host);
  if (length == 0 || length >= sizeof peer->host) return false;
  std::memcpy(peer->host, host, length);
  peer->host[length] = '\0';
  return port == nullptr || parse_port(port, &peer->port);
}

// Localises the session's keys to its engine id for the engine's making of
// the user, which copies them; the session records forget them afterwards
// (the engine's copy of a record keeps the pointers it was given).
class CKxsLocalKeys {
 public:
  explicit CKxsLocalKeys(netsnmp_session* session) noexcept : m_session(session) {
    // Keys the caller localised itself are left alone.
    if (session->securityLevel < SNMP_SEC_LEVEL_AUTHNOPRIV || session->securityEngineIDLen == 0 ||
        session->securityAuthProto == nullptr || session->securityAuthLocalKeyLen != 0 ||
        session->securityPrivLocalKeyLen != 0) {
      return;
    }
    EKxsKeyHash hash;
    if (snmp_oid_compare(session->securityAuthProto, session->securityAuthProtoLen,
                         usmHMACMD5AuthProtocol, OID_LENGTH(usmHMACMD5AuthProtocol)) == 0) {
      hash = EKxsKeyHash::md5;
    } else if (snmp_oid_compare(session->securityAuthProto, session->securityAuthProtoLen,
                                usmHMACSHA1AuthProtocol,
                                OID_LENGTH(usmHMACSHA1AuthProtocol)) == 0) {
      hash = EKxsKeyHash::sha1;
    } else {
      return;  // the engine localises what is not ours
    }
    localize(hash, session->securityAuthKey, session->securityAuthKeyLen, m_auth, &m_auth_length,
             &session->securityAuthLocalKey, &session->securityAuthLocalKeyLen);
    if (session->securityLevel == SNMP_SEC_LEVEL_AUTHPRIV) {
      // The privacy key is localised with the authentication protocol's hash.
      localize(hash, session->securityPrivKey, session->securityPrivKeyLen, m_priv, &m_priv_length,
               &session->securityPrivLocalKey, &session->securityPrivLocalKeyLen);
    }
  }
  ~CKxsLocalKeys() { forget(); }
  CKxsLocalKeys(const CKxsLocalKeys&) = delete;
  CKxsLocalKeys& operator=(const CKxsLocalKeys&) = delete;

  // The session (or a copy of it) no longer points at them.
  void forget(netsnmp_session* copy = nullptr) noexcept {
    for (netsnmp_session* s : {m_session, copy}) {
      if (s == nullptr) continue;
      if (s->securityAuthLocalKey == m_auth) {
        s->securityAuthLocalKey = nullptr;
        s->securityAuthLocalKeyLen = 0;
      }
      if (s->securityPrivLocalKey == m_priv) {
        s->securityPrivLocalKey = nullptr;
        s->securityPrivLocalKeyLen = 0;
      }
    }
    OPENSSL_cleanse(m_auth, sizeof m_auth);
    OPENSSL_cleanse(m_priv, sizeof m_priv);
  }

 private:
  void localize(EKxsKeyHash hash, const u_char* key, std::size_t key_length, u_char* out,
                std::size_t* out_length, u_char** field, std::size_t* field_length) noexcept {
    *out_length = KXS_MAX_KEY_LENGTH;
    if (key_length != kxs_key_length(hash) ||
        kxs_localize_key(hash, key, key_length, m_session->securityEngineID,
                         m_session->securityEngineIDLen, out, out_length) != KXC_OK) {
      return;  // no key: the engine refuses the user, or it has none
    }
    *field = out;
    *field_length = *out_length;
  }

  netsnmp_session* m_session;
  u_char m_auth[KXS_MAX_KEY_LENGTH];
  u_char m_priv[KXS_MAX_KEY_LENGTH];
  std::size_t m_auth_length = 0;
  std::size_t m_priv_length = 0;
};

// The engine's synchronous input, with the engine's rules: the first
// response or error report ends the wait; after notInTimeWindow the engine
// resends and the wait goes on.
int synch_input(int operation, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic) {
  auto* state = static_cast<SKxsEngineSynchState*>(magic);
  if (pdu != nullptr && reqid != state->reqid && pdu->command != SNMP_MSG_REPORT) return 0;
  switch (operation) {
    case NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE:
      if (pdu == nullptr) return KXS_ENGINE_TAKEN;
      state->waiting = 0;
      if (pdu->command == SNMP_MSG_REPORT) {
        int report = snmpv3_get_report_type(pdu);
        if (report == SNMPERR_NOT_IN_TIME_WINDOW) state->waiting = 1;
        state->status = STAT_ERROR;
        session->s_snmp_errno = report;
      } else if (pdu->command == SNMP_MSG_RESPONSE) {
        state->pdu = snmp_clone_pdu(pdu);
        state->status = state->pdu != nullptr ? STAT_SUCCESS : STAT_ERROR;
        session->s_snmp_errno = state->pdu != nullptr ? SNMPERR_SUCCESS : SNMPERR_MALLOC;
      } else {
        state->status = STAT_ERROR;
        session->s_snmp_errno = SNMPERR_PROTOCOL;
      }
      return KXS_ENGINE_TAKEN;
    case NETSNMP_CALLBACK_OP_TIMED_OUT:
      state->waiting = 0;
      state->status = STAT_TIMEOUT;
      session->s_snmp_errno = SNMPERR_TIMEOUT;
      return KXS_ENGINE_TAKEN;
    case NETSNMP_CALLBACK_OP_DISCONNECT:
      state->waiting = 0;
      state->status = STAT_ERROR;
      session->s_snmp_errno = SNMPERR_ABORT;
      return KXS_ENGINE_TAKEN;
    default:
      return KXS_ENGINE_TAKEN;  // the engine's notes (security error, resend) end nothing
  }
}

// The probe's answer is a report that names the agent's engine id: it is
// kept, so that the id is known whatever the engine stored.
int probe_input(int operation, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic) {
  auto* state = static_cast<SKxsEngineSynchState*>(magic);
  if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr &&
      pdu->command == SNMP_MSG_REPORT && pdu->securityEngineIDLen != 0) {
    state->waiting = 0;
    state->status = STAT_ERROR;  // a report, as the engine counts it
    session->s_snmp_errno = SNMPERR_UNKNOWN_ENG_ID;
    if (state->pdu == nullptr) state->pdu = snmp_clone_pdu(pdu);
    return KXS_ENGINE_TAKEN;
  }
  return synch_input(operation, session, reqid, pdu, magic);
}

void set_receive_error(netsnmp_session* session, int error) noexcept {
  session->s_snmp_errno = SNMPERR_BAD_RECVFROM;
  session->s_errno = error;
  snmp_set_detail("receive failure");
}

// Waits up to `wait` ms for one datagram on the session's socket and hands
// it to the engine: 1 for a datagram, 0 when none came in time, -1 when the
// socket failed.
int read_session(void* session, netsnmp_session* record, SKxsTransportData* data,
                 netsnmp_large_fd_set* ready, int wait) noexcept {
  if (data->buffer == nullptr) {
    data->buffer = static_cast<unsigned char*>(kxc_alloc(kReceiveSize));
    if (data->buffer == nullptr) {
      record->s_snmp_errno = SNMPERR_MALLOC;
      return -1;
    }
  }
  int length = 0;
  IKxcNetworkAddress* sender = nullptr;
  int rc = data->socket->receive(data->buffer, kReceiveSize, wait, &length, &sender);
  CKxcAutoPtr<IKxcNetworkAddress> from(sender);
  if (rc == KXC_E_TIMEOUT) return 0;
  if (rc != KXC_OK || !from) {
    set_receive_error(record, errno);
    return -1;
  }
  data->sender = c_strdup(from->get_address());
  if (data->sender == nullptr) {
    record->s_snmp_errno = SNMPERR_MALLOC;
    return -1;
  }
  data->pending = length;
  netsnmp_large_fd_setfd(data->socket->get_handle(), ready);
  // A datagram the engine cannot use is dropped by it; the wait goes on.
  snmp_sess_read2(session, ready);
  data->pending = -1;
  std::free(data->sender);
  data->sender = nullptr;
  return 1;
}

// The request loop over the engine's calls for one session: send, ask when
// the next retransmission or time-out is due, wait that long in the socket,
// hand over what came or let the engine act on its clock.
int synch_loop(void* session, netsnmp_session* record, SKxsTransportData* data, netsnmp_pdu* pdu,
               netsnmp_pdu** answer, FKxsEngineCallback callback) noexcept {
  SKxsEngineSynchState state{};
  netsnmp_callback saved_callback = record->callback;
  void* saved_magic = record->callback_magic;
  record->callback = callback;
  record->callback_magic = &state;
  state.reqid = snmp_sess_send(session, pdu);
  if (state.reqid == 0) {
    snmp_free_pdu(pdu);
    state.status = STAT_ERROR;
  } else {
    state.waiting = 1;
  }
  while (state.waiting) {
    netsnmp_large_fd_set ready;
    netsnmp_large_fd_set_init(&ready, FD_SETSIZE);
    int fds = 0;
    int block = 1;
    timeval next{0, 0};
    snmp_sess_select_info2(session, &fds, &ready, &next, &block);
    int got = -1;
    if (block == 0) {
      // Rounded up: waking before the engine's deadline would only spin.
      long wait = next.tv_sec * 1000L + (next.tv_usec + 999) / 1000;
      got = read_session(session, record, data, &ready, static_cast<int>(wait));
    } else {
      // Nothing outstanding that could end the wait.
      record->s_snmp_errno = SNMPERR_GENERR;
    }
    netsnmp_large_fd_set_cleanup(&ready);
    if (got < 0) {
      state.status = STAT_ERROR;
      break;
    }
    if (got == 0) snmp_sess_timeout(session);
  }
  record->callback = saved_callback;
  record->callback_magic = saved_magic;
  *answer = state.pdu;
  return state.status;
}

// The probe of a session that does not know its agent's engine id, and the
// user of the session for that id.
int probe_agent(void* session, netsnmp_session* record, SKxsTransportData* data) noexcept {
  netsnmp_pdu* probe = kxs_engine_probe_pdu();
  if (probe == nullptr) {
    record->s_snmp_errno = SNMPERR_MALLOC;
    return STAT_ERROR;
  }
  netsnmp_pdu* report = nullptr;
  int status = synch_loop(session, record, data, probe, &report, probe_input);
  if (report != nullptr && record->securityEngineIDLen == 0 && report->securityEngineIDLen != 0) {
    auto* id = static_cast<u_char*>(c_alloc(report->securityEngineIDLen));
    if (id != nullptr) {
      std::memcpy(id, report->securityEngineID, report->securityEngineIDLen);
      record->securityEngineID = id;
      record->securityEngineIDLen = report->securityEngineIDLen;
    }
  }
  if (report != nullptr) snmp_free_pdu(report);
  if (record->securityEngineIDLen == 0) {
    if (status == STAT_SUCCESS) {
      status = STAT_ERROR;
      record->s_snmp_errno = SNMPERR_BAD_ENG_ID;
    }
    return status;
  }
  CKxsLocalKeys keys(record);
  if (usm_create_user_from_session(record) != SNMPERR_SUCCESS) {
    record->s_snmp_errno = SNMPERR_USM_GENERICERROR;
    return STAT_ERROR;
  }
  return STAT_SUCCESS;
}

}  // namespace

int kxs_engine_peer_address(const char* peer_name, IKxcNetworkAddress** out) noexcept {
  if (out == nullptr) return KXC_E_INVALID_ARG;
  *out = nullptr;
  SKxsPeer peer{};
  if (peer_name == nullptr || !split_peer(peer_name, &peer)) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcNetworkAddress> address(
      kxc_create_network_address_from_text(peer.host, peer.port, &rc));
  if (rc == KXC_E_OUT_OF_MEMORY) return rc;
  // A host name or a text of another transport is not this transport's.
  if (rc != KXC_OK || address->get_protocol() != peer.protocol) return KXC_E_INVALID_ARG;
  *out = address.detach();
  return KXC_OK;
}

int kxs_engine_open_session(snmp_session* record, void** session) noexcept {
  if (session == nullptr) return KXC_E_INVALID_ARG;
  *session = nullptr;
  if (record == nullptr) return KXC_E_INVALID_ARG;
  IKxcNetworkAddress* peer = nullptr;
  int rc = kxs_engine_peer_address(record->peername, &peer);
  if (rc != KXC_OK) {
    snmp_log()->print(KXC_LOG_ERROR, "No support for any checked transport domain: %s",
                      record->peername != nullptr ? record->peername : "");
    return rc;
  }
  CKxcAutoPtr<IKxcNetworkAddress> address(peer);
  EProtocol protocol = address->get_protocol();
  IKxcDataGramSocket* socket = nullptr;
  rc = kxc_create_datagram_socket(protocol, &socket);
  if (rc != KXC_OK) return rc;
  CKxcAutoPtr<IKxcDataGramSocket> own_socket(socket);

  auto* transport = static_cast<netsnmp_transport*>(c_alloc(sizeof(netsnmp_transport)));
  auto* data = static_cast<SKxsTransportData*>(c_alloc(sizeof(SKxsTransportData)));
  if (transport == nullptr || data == nullptr) {
    std::free(transport);
    std::free(data);
    return KXC_E_OUT_OF_MEMORY;
  }
  switch (protocol) {
    case IKxcNetworkAddress::PROTOCOL_UDP6:
      transport->domain = kUdp6Domain;
      transport->domain_length = OID_LENGTH(kUdp6Domain);
      transport->msgMaxSize = 65487;
      break;
    case IKxcNetworkAddress::PROTOCOL_IPX:
      transport->domain = kIpxDomain;
      transport->domain_length = OID_LENGTH(kIpxDomain);
      transport->msgMaxSize = 546;
      break;
    default:
      transport->domain = kUdpDomain;
      transport->domain_length = OID_LENGTH(kUdpDomain);
      transport->msgMaxSize = 65507;
      break;
  }
  // The real descriptor, so that the engine's readiness set marks it.
  transport->sock = socket->get_handle();
  transport->data = data;
  transport->data_length = sizeof(SKxsTransportData);
  transport->f_recv = transport_receive;
  transport->f_send = transport_send;
  transport->f_close = transport_close;
  transport->f_fmtaddr = transport_format;
  data->socket = own_socket.detach();
  data->peer = address.detach();
  data->pending = -1;

  // The engine probes only while it adds a session, in a loop of its own
  // that would lose the probe's error: it is kept from it, and the probe
  // comes with the first request. The user of a known engine id is made by
  // the engine while it adds the session, with our keys.
  u_long flags = record->flags;
  record->flags |= SNMP_FLAGS_DONT_PROBE;
  CKxsLocalKeys keys(record);
  // The engine owns the transport from here, also when it refuses the session.
  void* added = snmp_sess_add(record, transport, nullptr, nullptr);
  record->flags = flags;
  if (added == nullptr) {
    snmp_log()->print(KXC_LOG_ERROR, "the engine refuses the session to %s",
                      record->peername != nullptr ? record->peername : "");
    return KXC_E_ENGINE;
  }
  netsnmp_session* copy = snmp_sess_session(added);
  keys.forget(copy);
  // The engine clears the flag of the session it added: it is ours to set.
  copy->flags &= ~SNMP_FLAGS_DONT_PROBE;
  *session = added;
  return KXC_OK;
}

int kxs_engine_synch_response(void* session, snmp_pdu* pdu, snmp_pdu** answer,
                              FKxsEngineCallback callback) noexcept {
  netsnmp_pdu* none = nullptr;
  if (answer == nullptr) answer = &none;
  *answer = nullptr;
  netsnmp_session* record = session != nullptr ? snmp_sess_session(session) : nullptr;
  SKxsTransportData* data = session != nullptr ? data_of(snmp_sess_transport(session)) : nullptr;
  if (record == nullptr || data == nullptr || data->socket == nullptr) {
    if (pdu != nullptr) snmp_free_pdu(pdu);
    if (record != nullptr) record->s_snmp_errno = SNMPERR_BAD_SESSION;
    return STAT_ERROR;
  }
  if (pdu == nullptr) {
    record->s_snmp_errno = SNMPERR_NULL_PDU;
    return STAT_ERROR;
  }
  if ((record->flags & SNMP_FLAGS_DONT_PROBE) == 0 && record->securityEngineIDLen == 0) {
    record->flags |= SNMP_FLAGS_DONT_PROBE;  // once
    int status = probe_agent(session, record, data);
    if (status != STAT_SUCCESS) {
      snmp_free_pdu(pdu);
      return status;
    }
  }
  return synch_loop(session, record, data, pdu, answer,
                    callback != nullptr ? callback : synch_input);
}

int kxs_engine_set_broadcast(void* session) noexcept {
  SKxsTransportData* data = session != nullptr ? data_of(snmp_sess_transport(session)) : nullptr;
  if (data == nullptr || data->socket == nullptr) return KXC_E_INVALID_ARG;
  return data->socket->set_broadcast(true);
}

snmp_pdu* kxs_engine_probe_pdu() noexcept {
  if (!kxc_allocation_allowed()) return nullptr;
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
  if (pdu == nullptr) return nullptr;
  pdu->version = SNMP_VERSION_3;
  pdu->securityModel = SNMP_SEC_MODEL_USM;
  pdu->securityLevel = SNMP_SEC_LEVEL_NOAUTH;
  pdu->securityName = c_strdup("");
  if (pdu->securityName == nullptr) {
    snmp_free_pdu(pdu);
    return nullptr;
  }
  pdu->securityNameLen = 0;
  return pdu;
}

const char* kxs_engine_pdu_sender(const snmp_pdu* pdu, std::size_t* length) noexcept {
  std::size_t none = 0;
  if (length == nullptr) length = &none;
  *length = 0;
  if (pdu == nullptr || pdu->transport_data == nullptr || pdu->transport_data_length <= 0) {
    return nullptr;
  }
  const auto* text = static_cast<const char*>(pdu->transport_data);
  std::size_t size = static_cast<std::size_t>(pdu->transport_data_length);
  if (text[size - 1] != '\0' || std::strlen(text) != size - 1) return nullptr;
  *length = size - 1;
  return text;
}
