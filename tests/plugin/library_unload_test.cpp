// The built library loaded, used and unloaded as a client may do it, in a
// child process of its own: the crash this guards against comes at exit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "teka_client.h"

namespace {

// 0 when the child ran to a normal exit with code 0.
int run_in_child(void (*body)()) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    std::exit(0);  // thread-local destructors of the main thread run here
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(LibraryUnload, AClientThatUsesTheLibraryOnlyFromAnotherThreadUnloadsItCleanly) {
  int rc = run_in_child([] {
    TekaClient c;
    char error[256];
    if (teka_client_load(&c, NORVOTEKAS3_LIBRARY, error, sizeof error) != 0) std::exit(3);
    std::thread worker([&c] {
      TekaHandle h = nullptr;
      if (c.Init(&h) != TEKA_OK) std::exit(4);
      UsmSettings none{};
      // Opening a device sends nothing.
      if (c.InitDeviceEx(h, "192.0.2.1", TEKA_SNMP_V1, none, 100, 0, "public") != TEKA_OK) {
        std::exit(5);
      }
      c.UnInit(h);
    });
    worker.join();
    teka_client_unload(&c);
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
