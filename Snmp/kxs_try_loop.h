// The tries of one request: send, then wait the try's time-out receiving
// datagram after datagram, until an answer ends the call or the tries run
// out. The version 1/2c session runs its requests through this one loop,
// for one agent and for a broadcast, as should any further session that
// sends datagrams itself and waits for what comes back.
//
// How a session plugs in: it implements IKxsTries, whose three operations
// are all the loop knows of it, and calls kxs_run_tries with the target's
// time-out and retries.
// - send_try sends the request of a try. Every try sends the same message:
//   the session encodes it once, before the loop.
// - receive waits at most the time left for one datagram and keeps what it
//   needs of it (bytes, sender) until judge has seen it.
// - judge says what the datagram, or the receive's failure, means: the
//   answer (the call ends, usually with 0), something to drop while the wait
//   goes on (with the code that stands if the wait then runs out), or the
//   end of the call with a code.
// The SNMPv3 session does not use it: net-snmp keeps its requests, resends
// and matches answers itself, and kxs_engine_synch_response only waits up to
// the engine's own deadlines and hands it each datagram.
#pragma once
#include <cstdint>

#include "kxc_result.h"

// What one receive brought, as the session judges it.
struct SKxsVerdict {
  enum EKind {
    // The call ends with code: 0 for the answer, or a failure.
    END,
    // Not the answer: dropped, and the wait goes on with the time left. code
    // is the try's result should the wait run out now (KXC_E_DECODE,
    // KXC_E_REQUEST_ID, or 0 for a broadcast's answer kept).
    WAIT_ON,
  };
  EKind kind;
  int code;

  static SKxsVerdict end(int code) noexcept { return {END, code}; }
  static SKxsVerdict wait_on(int code) noexcept { return {WAIT_ON, code}; }
};

// The session's side of the loop. Called on the caller's thread only.
class IKxsTries {
 public:
  // Sends the request for try `index` (0, 1, ...); anything but 0 ends the
  // call with that code.
  virtual int send_try(unsigned index) noexcept = 0;
  // One datagram within timeout milliseconds (0: only what has come in
  // already): KXC_OK, KXC_E_TIMEOUT when none came, or another failure,
  // which judge then sees.
  virtual int receive(int timeout) noexcept = 0;
  // What the last receive's datagram (received KXC_OK) or failure means.
  virtual SKxsVerdict judge(int received) noexcept = 0;

 protected:
  ~IKxsTries() = default;
};

// retries + 1 tries (all ones: as many, never none). Each waits timeout
// milliseconds on the millisecond tick counter from its send (0 or less: no
// wait, the datagrams already in are still looked at). The result is the
// code of the verdict that ended the call; when the tries ran out, that of
// the last try: KXC_E_TIMEOUT when nothing came in its wait, else the code
// of the last datagram dropped in it.
[[nodiscard]] int kxs_run_tries(IKxsTries* tries, int timeout, unsigned retries) noexcept;
