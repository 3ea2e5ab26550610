// The result codes of every operation of the library: 0 success, failures
// negative. Operations return them as int; operations that hand out an object
// write them through an optional int pointer.
#pragma once

enum EKxcResult : int {
  KXC_OK = 0,
  KXC_E_FAIL = -1,           // a platform call failed
  KXC_E_INVALID_ARG = -2,    // null or invalid argument, wrong type or tag, protocol mismatch
  KXC_E_OUT_OF_MEMORY = -3,  // an allocation failed
  KXC_E_NO_INTERFACE = -4,   // an interface id the object does not answer
  KXC_E_NOT_SUPPORTED = -5,  // not offered by this class, target kind, protocol or platform
  KXC_E_NOT_FOUND = -6,      // no object of that name; an operation the class does not offer
  KXC_E_OUT_OF_RANGE =
      -7,            // an index beyond the end; an unknown address text; an over-long log line
  KXC_E_EMPTY = -8,  // an empty value where content is needed
  KXC_E_LOAD_FAILED = -10,  // a library or file cannot be loaded or opened
  KXC_E_ENGINE = -200,      // an SNMP engine error without a closer code
  KXC_E_SOCKET = -201,      // a socket cannot be created
  KXC_E_BIND = -202,        // a socket cannot be bound, or its local address converted
  KXC_E_TIMEOUT = -203,     // nothing received within the time-out
  KXC_E_RECEIVE = -204,     // waiting for or receiving a datagram failed
  KXC_E_SEND = -205,        // sending a datagram failed
  KXC_E_TOO_BIG = -210,     // the agent answered tooBig
  KXC_E_MESSAGE_TOO_LARGE =
      -211,                      // the request does not fit the buffer or the maximum message size
  KXC_E_CANNOT_FRAGMENT = -212,  // the request cannot be split any further
  KXC_E_SECURITY = -214,         // an SNMPv3 security failure
  KXC_E_DECODE = -250,           // an answer cannot be decoded
  KXC_E_REQUEST_ID = -251,       // an answer's request id is not the request's
  KXC_E_NO_ERROR_STATUS = -299,  // a decoded answer whose error status is still unset
  KXC_E_VALUE_RANGE = -401,      // table-index sub-identifiers too few, or one too large
};

// Writes a result through an optional out-parameter.
inline void kxc_set_result(int* err, int result) noexcept {
  if (err != nullptr) *err = result;
}
