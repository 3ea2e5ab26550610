// The SNMP engine's sessions over the library's datagram sockets: the
// engine builds, secures, parses and retransmits its messages; sending and
// receiving go through a socket of the library made for each session, and
// the waiting is done here, inside that socket's receive. Every answer the
// engine hands out carries the text of its sender's address. All of this
// runs inside a CKxsEngineBracket (kxs_engine.h), in the bracket's thread.
#pragma once
#include <cstddef>

#include "kxc_network_address.h"

struct snmp_session;  // the engine's session record (netsnmp_session)
struct snmp_pdu;      // the engine's PDU record (netsnmp_pdu)

// The agent's address that a peer name names, in the engine's forms:
//   "T", "T:port", "udp:T", "udp:T:port"   UDP over IPv4, T dotted decimal;
//   "udp6:[T]", "udp6:[T]:port", "udp6:T"  UDP over IPv6, T numeric;
//   "ipx:T", "ipx:T/socket"                IPX, T "nnnnnnnn:hhhhhhhhhhhh".
// Without a port the engine's default agent ports serve: 161 for UDP, 36879
// for IPX. No host name is looked up. KXC_E_INVALID_ARG for any other text;
// KXC_E_OUT_OF_MEMORY. *out is the caller's.
int kxs_engine_peer_address(const char* peer_name, IKxcNetworkAddress** out) noexcept;

// Opens a single session of the engine (the engine copies the record) to
// the agent that record->peername names, with a new datagram socket of the
// library for it. The record's keys are the keys of the pass phrases
// (kxs_engine_keys.h), never pass phrases; they are localised to the
// agent's engine id here. A session of a record without engine id probes
// the agent before its first request, unless SNMP_FLAGS_DONT_PROBE is set
// on it after the open (snmp_sess_session(*session)->flags). On success *session is the engine's
// handle of a single session, ended by snmp_sess_close (or by the engine's shutdown). Results:
// KXC_E_INVALID_ARG for a null argument or a peer name no transport serves,
// the socket's failure (KXC_E_SOCKET, KXC_E_BIND), KXC_E_OUT_OF_MEMORY, and
// KXC_E_ENGINE when the engine refuses the session.
int kxs_engine_open_session(snmp_session* record, void** session) noexcept;

// What a synchronous request hands its callback as the callback's data.
struct SKxsEngineSynchState {
  int waiting;    // the request goes on
  int status;     // STAT_SUCCESS 0, STAT_ERROR 1, STAT_TIMEOUT 2
  int reqid;      // the engine's request id of the request
  snmp_pdu* pdu;  // the answer handed out, owned by the caller afterwards
};

// A callback of a synchronous request: the engine's callback type, called
// with the operation (1 a message received, 2 the request timed out after
// its retries, 5 disconnected), the session record, the request id, the
// PDU received (valid only during the call) and the SKxsEngineSynchState.
using FKxsEngineCallback = int (*)(int operation, snmp_session* session, int reqid, snmp_pdu* pdu,
                                   void* state);
// Answers of a callback to a message received.
inline constexpr int KXS_ENGINE_TAKEN = 1;       // the request is done
inline constexpr int KXS_ENGINE_TAKEN_KEEP = 2;  // the request stays outstanding

// Sends the PDU on the session (the engine owns the PDU from here on, in
// every case) and hands every datagram that arrives to the engine until the
// callback ends the wait: a null callback takes the first answer (a clone
// goes to *answer), ends on an error report and goes on after a
// notInTimeWindow report, which the engine answers by resending. A callback
// that keeps the request outstanding gets every answer until the request
// times out after its retries. The wait is spent inside the socket's
// receive, up to the engine's next retransmission or time-out. A session
// that must probe first does so here, once. Returns the state's status; the
// engine's error of the session (snmp_sess_error) tells what failed:
// SNMPERR_BAD_SENDTO when the socket refuses a send, SNMPERR_BAD_RECVFROM
// when a receive fails, SNMPERR_TIMEOUT.
int kxs_engine_synch_response(void* session, snmp_pdu* pdu, snmp_pdu** answer,
                              FKxsEngineCallback callback = nullptr) noexcept;

// Allows the session's socket to send to broadcast addresses; the socket's
// result.
int kxs_engine_set_broadcast(void* session) noexcept;

// A new engine-id probe (a get request without bindings, for the empty user
// without authentication), or null when there is no memory.
snmp_pdu* kxs_engine_probe_pdu() noexcept;

// The address text of the sender of a PDU that a session of these received,
// and its length without the terminator; null (length 0) for any other PDU.
const char* kxs_engine_pdu_sender(const snmp_pdu* pdu, std::size_t* length) noexcept;
