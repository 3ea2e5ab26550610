// The socket layer's lines on the log channel "socket".
#include <gtest/gtest.h>

#include <string>

#include "common/capture_stream.h"
#include "common/socket_layer.h"
#include "kxc_log.h"
#include "kxc_log_manager.h"
#include "kxc_result.h"

namespace {

using namespace sockettest;

// Adds a capturing stream to the "socket" log session around each test, so that the exact lines
// can be compared through messages().
class SocketTrace : public SocketLayer {
 protected:
  void SetUp() override {
    // The base runs first, so its unloading happens before the stream is attached.
    SocketLayer::SetUp();
    IKxcLogSession* session = kxc_socket_log_holder.get_session();
    ASSERT_STREQ(session->get_name(), "socket");
    // Lets the trace and debug lines through as well as the errors.
    session->set_level_mask(KXC_LOG_ALL);
    ASSERT_EQ(session->add_out_stream(&capture_), KXC_OK);
  }
  void TearDown() override {
    // The session was given the address of capture_, a member of this fixture, so the log is reset
    // before the fixture goes away.
    kxc_get_log_manager()->reset();
    SocketLayer::TearDown();
  }
  // The messages written since the last call, each after its level word.
  std::vector<std::string> messages() {
    std::vector<std::string> all = capture_.lines();
    std::vector<std::string> out;
    // The level word starts at column 63, behind a prefix of fixed width. A shorter line would
    // make substr throw.
    for (std::size_t i = seen_; i < all.size(); ++i) out.push_back(all[i].substr(63));
    seen_ = all.size();
    return out;
  }

  CaptureStream capture_;
  std::size_t seen_ = 0;
};

TEST_F(SocketTrace, BindingLinesNameWhatIsMissing) {
  Provider provider;
  provider.missing_functions = {"recvfrom"};
  EXPECT_EQ(NKxcSocketAPI::load(), KXC_E_FAIL);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "Trace, [NKxcSocketAPI::set_api] enter.",
                            "Error, [NKxcSocketAPI::set_api] fail GetProcAddress \"recvfrom\": "
                            "GetLastError()=127",
                            "Trace, [NKxcSocketAPI::set_api] exit.",
                        }));
  provider.missing_functions.clear();
  g_startup_error = 10091;
  // The earlier load failed, so this call binds again and writes the enter and exit lines before
  // its own error. The second start-up finds the binding done and adds just one line.
  EXPECT_EQ(NKxcSocketAPI::startup_1_1(), KXC_E_FAIL);
  EXPECT_EQ(NKxcSocketAPI::startup_2_2(), KXC_E_FAIL);
  std::vector<std::string> lines = messages();
  ASSERT_EQ(lines.size(), 4u);  // the binding's enter and exit, then the two failures
  // rfind with position 0 is a prefix test; the error number that follows is left open.
  EXPECT_EQ(lines[2].rfind("Error, fail WSAStartup(1.1). WSAGetLastError()=", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("Error, fail WSAStartup(2.2). WSAGetLastError()=", 0), 0u) << lines[3];
}

TEST_F(SocketTrace, SocketLinesTellPortsAndPeers) {
  IKxcDataGramSocket* raw = nullptr;
  ASSERT_EQ(kxc_create_datagram_socket(kUdp, &raw), KXC_OK);
  Socket s(raw);
  Peer peer(AF_INET);
  Address to(kxc_create_network_address_from_text("127.0.0.1", peer.port()));
  // Drops the lines written while the socket was being made.
  messages();
  ASSERT_EQ(s->send("ping", 4, to.get()), KXC_OK);
  std::string got;
  unsigned short ours = 0;
  // The library chose its own port, and the sender's port seen by the peer is how the test learns
  // it.
  ASSERT_TRUE(peer.receive(&got, &ours));
  char buffer[16];
  int n = 0;
  IKxcNetworkAddress* sender = nullptr;
  // Nothing has been sent back yet and the wait is 0 ms, so this yields the timeout line expected
  // between the two packets.
  EXPECT_EQ(s->receive(buffer, sizeof buffer, 0, &n, &sender), KXC_E_TIMEOUT);
  peer.send_to("pong", ours);
  ASSERT_EQ(s->receive(buffer, sizeof buffer, 1000, &n, &sender), KXC_OK);
  Address hold(sender);
  std::string p = std::to_string(ours);
  std::string q = std::to_string(peer.port());
  char hp[8], hq[8];
  // Ports appear in decimal and in hex, 161 as 161(0xa1). The largest, ffff, fits the buffer
  // easily.
  std::snprintf(hp, sizeof hp, "%x", ours);
  std::snprintf(hq, sizeof hq, "%x", peer.port());
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "Debug, [DataGramSocket::send] send packet. port:" + p + "(0x" + hp +
                                ") -> 127.0.0.1:" + q + "(0x" + hq + ").",
                            "Trace, select API timeout.",
                            "Debug, [DataGramSocket::receive] receive packet port:" + p + "(0x" +
                                hp + ") <- 127.0.0.1:" + q + "(0x" + hq + ").",
                        }));

  IKxcDataGramSocket* taken = nullptr;
  // s still holds this port, so binding fails; the IPX socket fails one step earlier, in socket().
  // Each failure writes a single line, with the host's errno value as its number.
  EXPECT_EQ(kxc_create_datagram_socket_on_port(kUdp, ours, &taken), KXC_E_BIND);
  EXPECT_EQ(kxc_create_datagram_socket(kIpx, &taken), KXC_E_SOCKET);
  std::vector<std::string> lines = messages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Error, fail bind(). WSAGetLastError()=" + std::to_string(EADDRINUSE));
  EXPECT_EQ(lines[1], "Error, fail socket(). WSAGetLastError()=" + std::to_string(EAFNOSUPPORT));

  // raw can be used again because s already owns the first socket.
  ASSERT_EQ(kxc_create_datagram_socket(kUdp6, &raw), KXC_OK);
  Socket six(raw);
  lines = messages();
  ASSERT_EQ(lines.size(), 1u);
  // The id differs from run to run, so only the text before it is compared.
  EXPECT_EQ(lines[0].rfind("Debug, create socket. id:0x", 0), 0u) << lines[0];
}

}  // namespace
