// A scripted UDP peer on loopback for what a real agent never does: every
// datagram it receives is handed to the script, which says what to send
// back (nothing, several datagrams, garbage, from another port...).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class UdpResponder {
 public:
  struct Reply {
    std::string bytes;
    bool from_other_port = false;  // sent from a second socket of the responder
    int delay_ms = 0;              // wait before sending this one
  };
  struct Received {
    std::string bytes;
    std::chrono::steady_clock::time_point at;
  };
  // Called on the responder's thread with the datagram and its 0-based number.
  using Script = std::function<std::vector<Reply>(const std::string& request, std::size_t index)>;

  // Binds 127.0.0.1 (or ::1) on free ports; throws when it cannot.
  explicit UdpResponder(Script script, bool ipv6 = false);
  ~UdpResponder();
  UdpResponder(const UdpResponder&) = delete;
  UdpResponder& operator=(const UdpResponder&) = delete;

  const char* host() const { return ipv6_ ? "::1" : "127.0.0.1"; }
  uint16_t port() const { return port_; }
  uint16_t other_port() const { return other_port_; }

  std::vector<Received> received() const;
  std::size_t count() const;

 private:
  void run();

  Script script_;
  bool ipv6_;
  int fd_ = -1;
  int other_fd_ = -1;
  int stop_fd_[2] = {-1, -1};
  uint16_t port_ = 0;
  uint16_t other_port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Received> received_;
  std::thread thread_;
};

}  // namespace testsupport
