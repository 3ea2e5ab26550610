// Command-line sends over the network, end to end: the built program with
// the built device library beside it (whose TEKAInit offers the network
// port), inside the test's own namespace, to a listener on port 9100.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/helpers.h"
#include "support/netns.h"

namespace {

using enginetest::Listener;
using enginetest::ProgramCopy;

TEST(LanRoad, SendsTheFileUnchangedToPort9100OverIpv4AndIpv6) {
  REQUIRE_PRIVATE_NETNS();
  ProgramCopy program(/*with_usb=*/false, DEVICE_LIBRARY);
  const std::string file = program.dir().file("update.prn");
  const std::string data = enginetest::pattern(0x20000 * 2 + 17, 3);
  testsupport::write_file(file, data);
  for (const char* address : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(address);
    Listener printer(address, Listener::Mood::store);
    ASSERT_TRUE(printer.ok());
    EXPECT_EQ(program.run({"/File:" + file, "/Port:LAN", std::string("/Opt:") + address}), 0);
    EXPECT_TRUE(enginetest::SameBytes(printer.wait(), data));
  }
}

TEST(LanRoad, AClosedPortOrAnUnreachableHostEndsWithOne) {
  REQUIRE_PRIVATE_NETNS();
  ProgramCopy program(/*with_usb=*/false, DEVICE_LIBRARY);
  const std::string file = program.dir().file("update.prn");
  testsupport::write_file(file, "data");
  const std::vector<std::string> args{"/File:" + file, "/Port:LAN"};
  auto send_to = [&](const std::string& address) {
    std::vector<std::string> a = args;
    a.push_back("/Opt:" + address);
    return program.run(a);
  };
  {
    // The network port is offered: what follows fails in the connect.
    Listener printer("127.0.0.1", Listener::Mood::store);
    ASSERT_EQ(send_to("127.0.0.1"), 0);
  }
  // Nothing listens on loopback any more; the namespace has no route elsewhere.
  for (const char* address : {"127.0.0.1", "::1", "192.0.2.1", "2001:db8::1"}) {
    EXPECT_EQ(send_to(address), 1) << address;
  }
}

}  // namespace
