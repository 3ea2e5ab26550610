// The settings-file format and the refusal of a user file others can read.
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace {

TEST(Settings, LinesAreKeyEqualsValueAndTheLastOneWins) {
  struct Case {
    const char* text;
    platform::Settings want;
  };
  // A line splits at its first equals sign, so "k = x=y#z" keeps "x=y#z", and # starts a comment
  // only at the start of a line. Blanks around key and value go, as does the carriage return. A
  // line without a key is dropped, but an empty value is kept. The last row also lacks a final
  // newline.
  const Case cases[] = {
      {"a = 1\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
      {"  # comment = no\n\n\tkey\t=  spaced value  \n", {{"key", "spaced value"}}},
      {"k = x=y#z\n", {{"k", "x=y#z"}}},
      {"no equals sign\n= no key\nempty =\n", {{"empty", ""}}},
      {"a = 1\na = 2", {{"a", "2"}}},
  };
  for (const Case& c : cases) {
    platform::Settings got;
    platform::parse_settings(c.text, got);
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(Settings, AUserFileOverridesKeyByKeyOnlyWhenOnlyItsOwnerCanRead) {
  testsupport::TempDir dir;
  testsupport::write_file(dir.file("shipped"), "user = devagent\nlevel = 2\n");
  testsupport::write_file(dir.file("user"), "level = 1\n");
  // The three modes let both group and others read, then the group alone, then others alone.
  for (mode_t mode : {0644, 0640, 0604}) {
    chmod(dir.file("user").c_str(), mode);
    platform::Settings s;
    ASSERT_TRUE(platform::read_settings_file(dir.file("shipped"), s));
    EXPECT_FALSE(platform::read_settings_file(dir.file("user"), s, true)) << mode;
    // The refused file must leave the map as it was, so the shipped value 2 still stands.
    EXPECT_EQ(s["level"], "2");
  }
  chmod(dir.file("user").c_str(), 0600);
  platform::Settings s;
  platform::read_settings_file(dir.file("shipped"), s);
  EXPECT_TRUE(platform::read_settings_file(dir.file("user"), s, true));
  // The user file replaces only the key it names: level becomes 1 while user stays from the
  // shipped file.
  EXPECT_EQ(s, (platform::Settings{{"user", "devagent"}, {"level", "1"}}));
  EXPECT_FALSE(platform::read_settings_file(dir.path(), s, true));  // not a file
  EXPECT_FALSE(platform::read_settings_file(dir.file("missing"), s));
  EXPECT_TRUE(platform::user_settings_path().ends_with("/.config/ganlet/ganlet.conf"));
}

TEST(Settings, AUserFileIsNeitherALinkNorAnotherUsersFile) {
  testsupport::TempDir dir;
  testsupport::write_file(dir.file("real"), "level = 0\n");
  chmod(dir.file("real").c_str(), 0600);
  ASSERT_EQ(symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
  platform::Settings s;
  EXPECT_FALSE(platform::read_settings_file(dir.file("link"), s, true));
  // A shipped file may be a link: only the user's own file must not be.
  EXPECT_TRUE(platform::read_settings_file(dir.file("link"), s));
  EXPECT_EQ(s["level"], "0");
  // Only root may give files away, so without that right the rest is skipped.
  if (chown(dir.file("real").c_str(), 65534, 65534) != 0) GTEST_SKIP() << "chown needs root";
  platform::Settings foreign;
  // Root can open this file despite mode 0600, so the refusal has to come from the check of its
  // owner.
  EXPECT_FALSE(platform::read_settings_file(dir.file("real"), foreign, true));
  EXPECT_TRUE(foreign.empty());
}

}  // namespace
