/*
 * Checks that a named guard in a folder tells its first holder from later ones, across processes
 * and within one. A forked child holds the guard and reports through a pipe, so the parent tests
 * against a live holder, then kills it and tries again. Further tests cover a link planted at the
 * lock file's name and the choice of the private folder that guards live in. That choice is run
 * against prepared folders as well as the real environment.
 */
#include "platform/instance_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "support/temp_dir.h"

namespace {

constexpr const char* kName = "{40FD9D47-3942-430C-934E-8830324D7A43}";

// A child process that takes the guard, says so on a pipe and then waits to
// be killed.
pid_t spawn_holder(const std::string& dir) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    auto guard = platform::InstanceGuard::create_in(dir, kName);
    // Only a guard that exists and is the first counts as held; anything else is reported as a
    // failed start.
    char ok = guard && !guard->already_existed() ? 'y' : 'n';
    (void)!write(fds[1], &ok, 1);
    // The loop keeps the child, and with it the guard, alive even if a handled signal makes
    // pause() return.
    for (;;) pause();
  }
  // With the parent's copy of the write end closed, the read below sees end of file if the child
  // dies early, instead of blocking forever.
  close(fds[1]);
  char ok = 0;
  if (read(fds[0], &ok, 1) != 1 || ok != 'y') {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  close(fds[0]);
  return pid;
}

TEST(InstanceGuard, SecondHolderIsRefusedUntilTheFirstDies) {
  testsupport::TempDir dir;
  pid_t holder = spawn_holder(dir.path());
  ASSERT_GT(holder, 0);

  auto second = platform::InstanceGuard::create_in(dir.path(), kName);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->already_existed());
  // Dropped here so that the third guard is judged against the killed holder alone.
  second.reset();

  // A crashed holder leaves no stale guard behind.
  ASSERT_EQ(kill(holder, SIGKILL), 0);
  // Once the child is reaped, the kernel has closed its descriptors, so the next guard cannot race
  // with its exit.
  ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
  auto third = platform::InstanceGuard::create_in(dir.path(), kName);
  ASSERT_TRUE(third);
  EXPECT_FALSE(third->already_existed());

  // Within one process a second guard sees the first, and the first's end frees it.
  auto fourth = platform::InstanceGuard::create_in(dir.path(), kName);
  ASSERT_TRUE(fourth);
  EXPECT_TRUE(fourth->already_existed());
  third.reset();
  // No guard of this process is left now, so the fifth must count as the first again.
  fourth.reset();
  auto fifth = platform::InstanceGuard::create_in(dir.path(), kName);
  ASSERT_TRUE(fifth);
  EXPECT_FALSE(fifth->already_existed());
}

TEST(InstanceGuard, DoesNotFollowAPlantedLink) {
  testsupport::TempDir dir;
  std::string target = dir.file("victim");
  testsupport::write_file(target, "keep");
  // The link stands exactly where the guard keeps its lock file, the name plus ".lock", so
  // creation must fail rather than open the target.
  ASSERT_EQ(symlink(target.c_str(), (dir.path() + "/" + kName + ".lock").c_str()), 0);
  EXPECT_FALSE(platform::InstanceGuard::create_in(dir.path(), kName));
  EXPECT_EQ(testsupport::read_file(target), "keep");
}

TEST(InstanceGuard, TheRuntimeFolderFallsBackToTheHomeWhenTheSharedOneIsNotOurs) {
  testsupport::TempDir dir;
  const std::string open = dir.file("open"), run = dir.file("run"), home = dir.file("home");
  ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  const std::string uid = std::to_string(getuid());
  const std::string inHome = home + "/.cache/ganlet";
  // What stands at <temp>/ganlet-<uid> beforehand.
  enum class Shared { nothing, ours, open_to_all, link, foreign };
  struct Case {
    const char* what;
    std::string runtime;
    Shared shared;
    std::string home;
    std::string want;
  };
  const std::string temp = dir.file("tmp");
  const std::string shared = temp + "/ganlet-" + uid;
  // The expected order is the session folder if private, then the shared folder under temp, then
  // the cache folder under the home, then an empty string. In the second row the session folder
  // has mode 0755 and is passed over, and since nothing stands at the shared name, the call itself
  // has to make that folder.
  const Case cases[] = {
      {"private session folder", run, Shared::nothing, home, run},
      {"session folder open to all", open, Shared::nothing, home, shared},
      {"shared folder already ours", "", Shared::ours, home, shared},
      {"shared folder open to all", "", Shared::open_to_all, home, inHome},
      {"shared name a link", "", Shared::link, home, inHome},
      {"shared folder of another user", "", Shared::foreign, home, inHome},
      {"no usable home either", "", Shared::open_to_all, dir.file("no-home"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier rows may have made folders in both places, and a leftover one would change the
    // outcome of this row.
    std::filesystem::remove_all(temp);
    std::filesystem::remove_all(home + "/.cache");
    ASSERT_EQ(mkdir(temp.c_str(), 01777), 0);
    switch (c.shared) {
      case Shared::nothing:
        break;
      case Shared::ours:
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        break;
      case Shared::open_to_all:
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        // chmod is not cut by the umask as mkdir is, so the folder is open to others whatever the
        // umask.
        ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
        break;
      case Shared::link:
        // The link leads to a private folder of our own, so only its being a link can rule it out.
        ASSERT_EQ(symlink(run.c_str(), shared.c_str()), 0);
        break;
      case Shared::foreign:
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        // The continue belongs to the for loop: without the right to change owners this row is
        // passed over, not failed.
        if (chown(shared.c_str(), 65534, 65534) != 0) continue;  // needs root
        break;
    }
    std::string got = platform::user_runtime_dir({c.runtime, temp, c.home});
    EXPECT_EQ(got, c.want);
    if (got.empty()) continue;
    struct stat st {};
    // lstat looks at the name itself, so a link would not pass as a folder.
    ASSERT_EQ(lstat(got.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    // Two instances there still see each other.
    auto first = platform::InstanceGuard::create_in(got, kName);
    auto second = platform::InstanceGuard::create_in(got, kName);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->already_existed());
    EXPECT_TRUE(second->already_existed());
  }
}

TEST(InstanceGuard, RuntimeDirIsPrivate) {
  std::string dir = platform::user_runtime_dir();
  ASSERT_FALSE(dir.empty());
  struct stat st {};
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
