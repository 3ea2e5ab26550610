// Guard for tests that broadcast, multicast or bind well-known ports: they
// run only inside a network namespace that in_netns.sh made for them.
#pragma once
#include <gtest/gtest.h>

namespace testsupport {

// True when this process runs in a namespace of its own, not the machine's.
bool in_private_netns();

// True when CI=true: a skipped namespace test is a failure there.
bool running_in_ci();

}  // namespace testsupport

// Skips the test outside a private namespace (fails it under CI).
#define REQUIRE_PRIVATE_NETNS()                                                  \
  do {                                                                           \
    if (!::testsupport::in_private_netns()) {                                    \
      if (::testsupport::running_in_ci()) {                                      \
        FAIL() << "needs a private network namespace (run through in_netns.sh)"; \
      }                                                                          \
      GTEST_SKIP() << "needs a private network namespace";                       \
    }                                                                            \
  } while (0)
