// The SNMP engine's results in the library's codes (EKxcResult), and the
// log line of an engine failure.
#pragma once

struct snmp_session;  // the engine's session record (netsnmp_session)

// An engine error number (SNMPERR_..., 0 to -64) as a library code:
// security failures KXC_E_SECURITY, undecodable answers KXC_E_DECODE, a
// time-out KXC_E_TIMEOUT, send and receive failures KXC_E_SEND and
// KXC_E_RECEIVE, bad requests KXC_E_INVALID_ARG, no memory
// KXC_E_OUT_OF_MEMORY, anything else KXC_E_ENGINE.
int kxs_map_snmp_error(int engine_error) noexcept;

// The status of a synchronous request: success 0, time-out KXC_E_TIMEOUT;
// any other is KXC_E_FAIL, after which the session's engine error tells.
int kxs_map_synch_status(int status) noexcept;

// An answer's error status: 0 to 18 stay, anything else is 100.
int kxs_map_error_status(int error_status) noexcept;

// Logs the session's engine error for the operation (level 1, session
// "snmp"): "<operation>(): ErrNo = <errno>, SnmpErrNo = <error>, <text>",
// or "<operation>(): unknown" when the engine tells less. A null session
// logs the unknown line.
void kxs_log_snmp_error(snmp_session* session, const char* operation) noexcept;
