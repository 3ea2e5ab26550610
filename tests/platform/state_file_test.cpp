// Files that outlive a run: private, replaced whole, never through a link.
#include "platform/state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

TEST(StateFile, AFileIsReplacedWholeAndPrivateAndALinkIsReplacedNotFollowed) {
  testsupport::TempDir dir;
  const std::string path = dir.file("state");
  std::string text;
  EXPECT_FALSE(platform::read_private_file(path, &text));  // missing
  ASSERT_TRUE(platform::replace_private_file(path, "one\n"));
  // The second text is longer and must stand alone, neither appended to nor mixed with the first.
  ASSERT_TRUE(platform::replace_private_file(path, "two\nthree\n"));
  ASSERT_TRUE(platform::read_private_file(path, &text));
  EXPECT_EQ(text, "two\nthree\n");
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The .new name beside the file must not remain after a replacement.
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  // A link planted at the path: the file it leads to stays as it was.
  testsupport::write_file(dir.file("victim"), "keep");
  ASSERT_TRUE(platform::remove_private_file(path));
  ASSERT_EQ(symlink(dir.file("victim").c_str(), path.c_str()), 0);
  EXPECT_FALSE(platform::read_private_file(path, &text));
  // The string still held the earlier text, so a failed read has to clear it.
  EXPECT_TRUE(text.empty());
  ASSERT_TRUE(platform::replace_private_file(path, "new"));
  EXPECT_EQ(testsupport::read_file(dir.file("victim")), "keep");
  // lstat does not follow links, so a regular file here shows that the link itself was replaced.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  EXPECT_TRUE(platform::remove_private_file(path));
  // Removing a missing file counts as success, so callers need not check first.
  EXPECT_TRUE(platform::remove_private_file(path));  // gone already
  EXPECT_FALSE(platform::replace_private_file(dir.file("no/such/folder"), "x"));
}

TEST(StateFile, AFileOthersMayWriteOrThatIsNoRegularFileIsNotRead) {
  testsupport::TempDir dir;
  const std::string path = dir.file("state");
  ASSERT_TRUE(platform::replace_private_file(path, "queue\n"));
  std::string text;
  // Write access for the group, for others and for both is refused in turn.
  for (mode_t mode : {0620, 0602, 0666}) {
    chmod(path.c_str(), mode);
    EXPECT_FALSE(platform::read_private_file(path, &text)) << mode;
  }
  chmod(path.c_str(), 0644);  // others may read a list of queue names
  EXPECT_TRUE(platform::read_private_file(path, &text));
  EXPECT_FALSE(platform::read_private_file(dir.path(), &text));
  // Opening a fifo for reading normally waits for a writer. There is none, so the read must refuse
  // it without blocking.
  mkfifo(dir.file("fifo").c_str(), 0600);
  EXPECT_FALSE(platform::read_private_file(dir.file("fifo"), &text));
}

TEST(StateFile, TheFolderIsMadePrivateUnderTheStateHomeAndRefusedWhenOthersMayWriteIt) {
  testsupport::TempDir dir;
  {
    // Neither deep nor state exists yet, so the call has to make the parents as well as the last
    // folder.
    testsupport::ScopedEnv xdg("XDG_STATE_HOME", dir.file("deep/state"));
    EXPECT_EQ(platform::user_state_dir(), dir.file("deep/state/ganlet"));
    struct stat st {};
    ASSERT_EQ(stat(dir.file("deep/state/ganlet").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An existing folder with wide permissions is refused with an empty result, not tightened and
    // used.
    chmod(dir.file("deep/state/ganlet").c_str(), 0777);
    EXPECT_EQ(platform::user_state_dir(), "");
    // A link in its place may lead anywhere.
    std::filesystem::remove(dir.file("deep/state/ganlet"));
    // The link's target is private and our own, so only the link can be the reason for the
    // refusal.
    mkdir(dir.file("elsewhere").c_str(), 0700);
    symlink(dir.file("elsewhere").c_str(), dir.file("deep/state/ganlet").c_str());
    EXPECT_EQ(platform::user_state_dir(), "");
  }
  {
    // A relative state home is not one: the home folder's serves.
    testsupport::ScopedEnv xdg("XDG_STATE_HOME", "relative/state");
    std::string d = platform::user_state_dir();
    // Empty is accepted too, because the account running the test may have no usable home folder.
    EXPECT_TRUE(d.empty() || d.ends_with("/.local/state/ganlet")) << d;
  }
}

}  // namespace
