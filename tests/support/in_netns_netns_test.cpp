// The namespace wrapper itself: a test program run through it sees only its
// own loopback interface, never the machine's network.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <string>

#include "support/netns.h"

namespace {

TEST(PrivateNetns, OnlyLoopbackIsThereAndUp) {
  REQUIRE_PRIVATE_NETNS();
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  bool lo_up = false;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    EXPECT_EQ(std::string(i->ifa_name), "lo");
    if (std::string(i->ifa_name) == "lo" && (i->ifa_flags & IFF_UP)) lo_up = true;
  }
  freeifaddrs(list);
  EXPECT_TRUE(lo_up);
}

}  // namespace
