/*
 * Turns strings into length-prefixed frames on a stream socket and back. send_message writes what
 * frame builds; receive_message asks the MessageReader for a message before each poll and feeds it
 * what read returns, so bytes that arrive beyond one message stay buffered for the next call.
 */
#include "support/lab/protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace testsupport::lab {

std::string frame(const std::string& message) {
  return std::to_string(message.size()) + "\n" + message;
}

bool MessageReader::next(std::string* message) {
  if (broken_) return false;
  std::size_t nl = buffer_.find('\n');
  if (nl == std::string::npos) {
    // More than 20 bytes without a newline cannot begin with a length, so the stream is given up
    // instead of being buffered further.
    broken_ = buffer_.size() > 20;
    return false;
  }
  std::size_t length = 0;
  for (std::size_t i = 0; i < nl; ++i) {
    char c = buffer_[i];
    // At most 12 digits are taken, which keeps the sum far below the limit of a 64-bit size_t.
    if (c < '0' || c > '9' || nl > 12) {
      broken_ = true;
      return false;
    }
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  // The body is still incomplete. Nothing is erased, so the next call parses the length again.
  if (buffer_.size() - nl - 1 < length) return false;
  *message = buffer_.substr(nl + 1, length);
  buffer_.erase(0, nl + 1 + length);
  return true;
}

bool send_message(int fd, const std::string& message) {
  std::string bytes = frame(message);
  std::size_t at = 0;
  while (at < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE.
    ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

bool receive_message(int fd, MessageReader* reader, std::string* message, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (reader->next(message)) return true;
    if (reader->broken()) return false;
    int wait = -1;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(left.count());
    }
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    reader->add(buf, static_cast<std::size_t>(n));
  }
}

std::string first_line(const std::string& message) { return message.substr(0, message.find('\n')); }

std::string payload(const std::string& message) {
  std::size_t nl = message.find('\n');
  return nl == std::string::npos ? "" : message.substr(nl + 1);
}

}  // namespace testsupport::lab
