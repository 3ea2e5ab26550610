// The messages between a Lab and its supervisor, over a stream socket: each
// message is its length in decimal, a newline, and that many bytes. A
// message's first line is its command; the rest is its payload.
//
// Lab -> supervisor, each answered by one reply:
//   start [verbose]\n<description>       ready\n<one line per printer: ipv4 ipv6 link-local>
//   update <i>\n<description of 1 printer> ok
//   set <i>\n<description of 1 printer with one object line>   ok
//   remove <i> <oid>                     ok
//   spec <i>                             ok\n<description of 1 printer>
//   state <i>                            ok\n<connections complete updates restarts
//   restarting>\n<sysDescr> wait <i> restarts|connections <count> <timeout ms>   ok | timeout stop
//   bye (then the supervisor ends)
// A failed request is answered "error\n<why>".
#pragma once
#include <string>

namespace testsupport::lab {

std::string frame(const std::string& message);

// Takes complete messages off the front of a byte stream.
class MessageReader {
 public:
  void add(const char* data, std::size_t size) { buffer_.append(data, size); }
  // True with the next message in *message; false while none is complete.
  // A malformed length makes broken() true.
  bool next(std::string* message);
  bool broken() const { return broken_; }

 private:
  std::string buffer_;
  bool broken_ = false;
};

// Blocking send of one framed message; false when the peer is gone.
bool send_message(int fd, const std::string& message);
// Waits up to timeout_ms (< 0: for ever) for the next message; false on
// time-out, end of stream or a broken stream.
bool receive_message(int fd, MessageReader* reader, std::string* message, int timeout_ms);

// The first line of a message and the rest.
std::string first_line(const std::string& message);
std::string payload(const std::string& message);

}  // namespace testsupport::lab
