/*
 * Puts the engine's outcomes into library codes through three stateless mappings, and writes an
 * engine failure to the log. The mappings work in two steps: a request's status yields only
 * success, time-out or KXC_E_FAIL, and the session's engine error number then narrows the last of
 * these. Nothing here allocates, but the logger has to free the text the engine hands it.
 */
#include "Snmp/kxs_netsnmp_result.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on

#include <cstdlib>

#include "kxc_log.h"
#include "kxc_result.h"

// Numbers without a case of their own, such as SNMPERR_GENERR, end in KXC_E_ENGINE. Similar names
// can part ways: SNMPERR_USM_NOTINTIMEWINDOW gives KXC_E_DECODE, SNMPERR_NOT_IN_TIME_WINDOW gives
// KXC_E_SECURITY.
int kxs_map_snmp_error(int engine_error) noexcept {
  switch (engine_error) {
    case SNMPERR_SUCCESS:
      return KXC_OK;
    case SNMPERR_PROTOCOL:
    case SNMPERR_USM_DECRYPTIONERROR:
    case SNMPERR_USM_NOTINTIMEWINDOW:
    case SNMPERR_USM_UNKNOWNENGINEID:
    case SNMPERR_USM_PARSEERROR:
    case SNMPERR_UNKNOWN_REPORT:
    case SNMPERR_SC_GENERAL_FAILURE:
    case SNMPERR_INVALID_MSG:
    case SNMPERR_ASN_PARSE_ERR:
    case SNMPERR_BAD_PARSE:
    case SNMPERR_BAD_ASN1_BUILD:
      return KXC_E_DECODE;
    case SNMPERR_MALLOC:
      return KXC_E_OUT_OF_MEMORY;
    case SNMPERR_VAR_TYPE:
    case SNMPERR_NO_VARS:
    case SNMPERR_NULL_PDU:
    case SNMPERR_UNKNOWN_OBJID:
    case SNMPERR_VALUE:
    case SNMPERR_BAD_NAME:
    case SNMPERR_USM_ENCRYPTIONERROR:
    case SNMPERR_BAD_SEC_LEVEL:
    case SNMPERR_BAD_SEC_NAME:
    case SNMPERR_UNKNOWN_PDU:
    case SNMPERR_NOAUTH_DESPRIV:
    case SNMPERR_BAD_CONTEXT:
    case SNMPERR_BAD_VERSION:
    case SNMPERR_TOO_LONG:
    case SNMPERR_BAD_SESSION:
    case SNMPERR_BAD_ADDRESS:
      return KXC_E_INVALID_ARG;
    case SNMPERR_USM_AUTHENTICATIONFAILURE:
    case SNMPERR_USM_UNSUPPORTEDSECURITYLEVEL:
    case SNMPERR_USM_UNKNOWNSECURITYNAME:
    case SNMPERR_USM_GENERICERROR:
    case SNMPERR_DECRYPTION_ERR:
    case SNMPERR_NOT_IN_TIME_WINDOW:
    case SNMPERR_AUTHENTICATION_FAILURE:
    case SNMPERR_UNSUPPORTED_SEC_LEVEL:
    case SNMPERR_UNKNOWN_USER_NAME:
    case SNMPERR_UNKNOWN_SEC_MODEL:
      return KXC_E_SECURITY;
    case SNMPERR_UNKNOWN_ENG_ID:
    case SNMPERR_BAD_RECVFROM:
      return KXC_E_RECEIVE;
    case SNMPERR_TIMEOUT:
      return KXC_E_TIMEOUT;
    case SNMPERR_BAD_SENDTO:
      return KXC_E_SEND;
    default:
      return KXC_E_ENGINE;
  }
}

int kxs_map_synch_status(int status) noexcept {
  if (status == STAT_SUCCESS) return KXC_OK;
  if (status == STAT_TIMEOUT) return KXC_E_TIMEOUT;
  return KXC_E_FAIL;
}

// 18 stays 18, while 19 and -1 both become 100.
int kxs_map_error_status(int error_status) noexcept {
  return error_status >= 0 && error_status <= 18 ? error_status : 100;
}

void kxs_log_snmp_error(snmp_session* session, const char* operation) noexcept {
  if (operation == nullptr) operation = "";
  IKxcLogSession* log = kxc_snmp_log_holder.get_session();
  int system_error = 0;
  int engine_error = 0;
  char* text = nullptr;
  // snmp_error allocates the text and leaves it to the caller to free; with a null session it is
  // not called and text stays null.
  if (session != nullptr) snmp_error(session, &system_error, &engine_error, &text);
  // All three parts are needed: an engine error with a system error of 0 also gets the unknown
  // line.
  if (system_error != 0 && engine_error != 0 && text != nullptr && *text != '\0') {
    log->print(KXC_LOG_ERROR, "%s(): ErrNo = %d, SnmpErrNo = %d, %s", operation, system_error,
               engine_error, text);
  } else {
    log->print(KXC_LOG_ERROR, "%s(): unknown", operation);
  }
  std::free(text);
}
