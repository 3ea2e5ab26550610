/*
 * Checks the streams that write log lines to a file or to standard output, and the creators that
 * make them. The file tests set a path and a limit, write lines, and then look at the live file
 * and its ".bak" copy. Setting a path opens nothing: the next line opens the file, counts what it
 * already holds, and rotates first if the line and its line feed would exceed the limit. The
 * creator tests cover the null streams that stand in when a real one cannot be made.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "kxc_auto_ptr.h"
#include "kxc_out_stream.h"
#include "kxc_string.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

using FilePtr = CKxcAutoPtr<CKxcFileOutStream>;

// Setting the path succeeds even if the file can't be opened, since only a write tries that. The
// checks are EXPECT because the fatal ASSERT forms can't be used in a function that returns a
// value.
FilePtr file_stream(const std::string& path, unsigned limit) {
  FilePtr stream(CKxcFileOutStreamCreator().make("log"));
  EXPECT_EQ(stream->set_file_path(path.c_str()), KXC_OK);
  EXPECT_TRUE(stream->set_size_limit(limit));
  return stream;
}

std::string line_of(char c, std::size_t length) { return std::string(length, c); }

int write(const FilePtr& stream, const std::string& line) {
  return stream->write_line(line.c_str());
}

TEST(FileOutStream, LimitCountsTheLineFeed) {
  TempDir dir;
  std::string path = dir.file("x.log");
  FilePtr stream = file_stream(path, 100);
  // 100 characters and the line feed make 101, which would not fit even an empty file, so the line
  // is refused.
  EXPECT_EQ(write(stream, line_of('a', 100)), KXC_E_OUT_OF_RANGE);
  EXPECT_EQ(write(stream, line_of('a', 99)), KXC_OK);  // 99 + "\n" = 100
  EXPECT_EQ(read_file(path), line_of('a', 99) + "\n");
  // A line that is too long must not rotate the full file either, as the missing ".bak" below
  // shows.
  EXPECT_EQ(write(stream, line_of('b', 100)), KXC_E_OUT_OF_RANGE);
  EXPECT_EQ(fs::file_size(path), 100u);
  EXPECT_FALSE(fs::exists(path + ".bak"));

  // Created readable by its owner only.
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileOutStream, RotatesToBakAndReplacesAnOlderOne) {
  TempDir dir;
  std::string path = dir.file("x.log");
  // The count starts from what the file holds when it is opened.
  write_file(path, line_of('0', 69) + "\n");
  FilePtr stream = file_stream(path, 100);
  EXPECT_EQ(write(stream, line_of('a', 29)), KXC_OK);  // 70 + 30 = 100: fits
  EXPECT_EQ(fs::file_size(path), 100u);
  // The file is full at 100 bytes, and 10 more do not fit. The old content moves to ".bak" and the
  // line starts a new file.
  EXPECT_EQ(write(stream, line_of('b', 9)), KXC_OK);  // rotates
  EXPECT_EQ(read_file(path + ".bak"), line_of('0', 69) + "\n" + line_of('a', 29) + "\n");
  EXPECT_EQ(read_file(path), line_of('b', 9) + "\n");

  EXPECT_EQ(write(stream, line_of('c', 89)), KXC_OK);  // 10 + 90 = 100
  // An empty line still costs its line feed: 100 + 1 is over the limit. This second rotation
  // overwrites the first backup, so the lines in it are gone.
  EXPECT_EQ(write(stream, line_of('d', 0)), KXC_OK);   // rotates again
  EXPECT_EQ(read_file(path + ".bak"), line_of('b', 9) + "\n" + line_of('c', 89) + "\n");
  EXPECT_EQ(read_file(path), "\n");
}

TEST(FileOutStream, DefaultLimitRotatesNearFourMebibytes) {
  TempDir dir;
  std::string path = dir.file("x.log");
  // No limit is set here. The file holds 4194288 bytes, and 21 more give 4194309, five over
  // 0x400000.
  write_file(path, std::string(0x400000 - 16, 'o'));
  FilePtr stream(CKxcFileOutStreamCreator().make("log"));
  stream->set_file_path(path.c_str());
  EXPECT_EQ(write(stream, line_of('n', 20)), KXC_OK);
  EXPECT_EQ(fs::file_size(path + ".bak"), 0x400000u - 16);
  EXPECT_EQ(read_file(path), line_of('n', 20) + "\n");
}

TEST(FileOutStream, AFailedRenameKeepsTheLiveLog) {
  TempDir dir;
  std::string path = dir.file("x.log");
  // A folder in the backup's place makes the rename fail.
  fs::create_directories(path + ".bak/inside");
  FilePtr stream = file_stream(path, 50);
  EXPECT_EQ(write(stream, line_of('a', 39)), KXC_OK);
  // 40 + 20 = 60 is over the limit of 50, but without a backup the line is appended all the same.
  // Going over the limit is preferred to losing lines.
  EXPECT_EQ(write(stream, line_of('b', 19)), KXC_OK);
  EXPECT_EQ(read_file(path), line_of('a', 39) + "\n" + line_of('b', 19) + "\n");

  // Once the backup can be made, the next line rotates.
  fs::remove_all(path + ".bak");
  // The 60 bytes are already over the limit, so the rotation that failed before is tried again
  // ahead of these 5.
  EXPECT_EQ(write(stream, line_of('c', 4)), KXC_OK);
  EXPECT_EQ(fs::file_size(path + ".bak"), 60u);
  EXPECT_EQ(read_file(path), "cccc\n");
}

TEST(FileOutStream, AFileThatCannotBeOpenedIsTriedAgain) {
  TempDir dir;
  std::string path = dir.file("later/x.log");
  FilePtr stream = file_stream(path, 1000);
  // The folder "later" does not exist yet. The line is lost and not kept for later, which is why
  // the file holds only "kept" in the end.
  EXPECT_EQ(write(stream, "lost"), KXC_E_LOAD_FAILED);
  fs::create_directory(dir.file("later"));
  EXPECT_EQ(write(stream, "kept"), KXC_OK);
  EXPECT_EQ(read_file(path), "kept\n");

  // Without a path every line fails.
  FilePtr unset(CKxcFileOutStreamCreator().make("unset"));
  EXPECT_EQ(unset->write_line("x"), KXC_E_LOAD_FAILED);
  EXPECT_EQ(unset->write_line(nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(unset->set_file_path(nullptr), KXC_E_INVALID_ARG);
}

TEST(FileOutStream, ANewPathIsOpenedAndCountedByTheNextLine) {
  TempDir dir;
  std::string first = dir.file("first.log");
  std::string second = dir.file("second.log");
  // 89 characters and a line feed: 90 bytes are there before the stream opens the file.
  write_file(second, line_of('0', 89) + "\n");
  FilePtr stream = file_stream(first, 100);
  EXPECT_EQ(write(stream, "one"), KXC_OK);
  // The count must start again from the new file. Carrying over the 4 bytes of the first would
  // give 4 + 20 and miss the rotation.
  EXPECT_EQ(stream->set_file_path(second.c_str()), KXC_OK);
  EXPECT_EQ(write(stream, line_of('t', 19)), KXC_OK);  // 90 + 20 > 100: rotates
  EXPECT_EQ(read_file(first), "one\n");
  EXPECT_EQ(fs::file_size(second + ".bak"), 90u);
  EXPECT_EQ(read_file(second), line_of('t', 19) + "\n");
}

// Someone else may not steer the log into another file or read it.
TEST(FileOutStream, RefusesLinksFifosAndOtherUsersFiles) {
  TempDir dir;
  std::string target = dir.file("precious");
  write_file(target, "keep\n");
  std::string link = dir.file("link.log");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // The target does not exist, so an open that follows links and creates files would make it.
  std::string dangling = dir.file("dangling.log");
  ASSERT_EQ(symlink(dir.file("made-through-link").c_str(), dangling.c_str()), 0);
  std::string fifo = dir.file("fifo.log");
  // Opening a fifo for writing normally waits for a reader, so a stream that did this would hang
  // the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A second name of the same file: the lines would land in "precious".
  std::string hard = dir.file("hard.log");
  ASSERT_EQ(::link(target.c_str(), hard.c_str()), 0);

  for (const std::string& path : {link, dangling, fifo, hard, dir.path()}) {
    SCOPED_TRACE(path);
    FilePtr stream = file_stream(path, 1000);
    EXPECT_EQ(write(stream, "x"), KXC_E_LOAD_FAILED);
  }
  EXPECT_EQ(read_file(target), "keep\n");
  EXPECT_FALSE(fs::exists(dir.file("made-through-link")));

  std::string foreign = dir.file("foreign.log");
  write_file(foreign, "");
  // Stands last because the skip leaves the test, and the checks above have run by then. Root may
  // write to any file, so the refusal has to come from a check of the owner and not from the
  // file's permissions.
  if (chown(foreign.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "chown needs root";
  FilePtr stream = file_stream(foreign, 1000);
  EXPECT_EQ(write(stream, "x"), KXC_E_LOAD_FAILED);
  EXPECT_EQ(fs::file_size(foreign), 0u);
}

// Holds a single pair and remembers whether the last has_property call matched, so get_value has
// an answer only after a successful has_property. The value is a borrowed pointer and must outlive
// the object.
class Properties final : public IKxcProperties {
 public:
  Properties(const char* key, const char* value) : key_(key), value_(value) {}
  bool has_property(const char* key) noexcept override {
    // A null key or another key clears an earlier match.
    selected_ = key != nullptr && std::string(key) == key_;
    return selected_;
  }
  const char* get_value() const noexcept override { return selected_ ? value_ : nullptr; }

 private:
  std::string key_;
  const char* value_;
  bool selected_ = false;
};

TEST(OutStreamCreator, MakesStreamsOrHandsOutTheNullOnes) {
  TempDir dir;
  std::string path = dir.file("p.log");
  CKxcFileOutStreamCreator file_creator;
  CKxcStandardOutStreamCreator standard_creator;
  EXPECT_STREQ(file_creator.get_name(), "file");
  EXPECT_STREQ(standard_creator.get_name(), "stdout");

  // The creator takes the path from the key with exactly this spelling; "Path" below is not
  // recognised.
  Properties with_path("ExtentionName", path.c_str());
  CKxcAutoPtr<IKxcOutStream> made(file_creator.create("named", &with_path));
  EXPECT_STREQ(made->get_name(), "named");
  EXPECT_STREQ(made->get_creator_name(), "file");
  EXPECT_EQ(made->write_line("via property"), KXC_OK);
  EXPECT_EQ(read_file(path), "via property\n");

  Properties other_key("Path", path.c_str());
  Properties no_value("ExtentionName", nullptr);
  struct Row {
    IKxcOutStream* stream;
    const char* name;
  };
  // A missing name, properties without the key, and a key without a value all end in the null
  // stream, which accepts lines and drops them. A caller therefore never has to test for null.
  const Row rows[] = {
      {file_creator.create(nullptr, nullptr), "null_file"},
      {file_creator.create("x", &other_key), "null_file"},
      {file_creator.create("x", &no_value), "null_file"},
      {standard_creator.create(nullptr, nullptr), "null_standard"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(row.stream->get_name(), row.name);
    EXPECT_STREQ(row.stream->get_creator_name(), row.name);
    EXPECT_EQ(row.stream->write_line("nothing"), KXC_OK);
    row.stream->release();  // does nothing: the null streams exist once
    row.stream->release();
    EXPECT_EQ(row.stream->write_line("still nothing"), KXC_OK);
  }
  // Every failure hands out the same object, so the pointer itself can be compared.
  EXPECT_EQ(rows[0].stream, CKxcNullFileOutStream::instance());
  IKxcFileOutStream* null_file = CKxcNullFileOutStream::instance();
  EXPECT_TRUE(null_file->set_size_limit(1));
  // The null stream accepts a path but does nothing with it: the file still holds only its one
  // line.
  EXPECT_EQ(null_file->set_file_path(path.c_str()), KXC_OK);
  EXPECT_EQ(read_file(path), "via property\n");

  // Memory running out gives the null stream, never null.
  kxc_fail_allocation(1);
  // The first allocation fails here. Null properties are not the cause, since they alone still
  // give a real stream.
  EXPECT_EQ(file_creator.create("x", nullptr), CKxcNullFileOutStream::instance());
  kxc_fail_allocation(2);  // the name, too long to live in the stream itself
  const std::string long_name(CKxcString::kInline, 'x');
  EXPECT_EQ(standard_creator.create(long_name.c_str(), nullptr),
            CKxcNullStandardOutStream::instance());
  // Switched off so that no later allocation is affected.
  kxc_fail_allocation(0);
}

TEST(StandardOutStream, WritesEachLineWithALineFeed) {
  CKxcAutoPtr<IKxcOutStream> stream(CKxcStandardOutStreamCreator().create("out", nullptr));
  EXPECT_STREQ(stream->get_creator_name(), "stdout");
  // From here on the output is collected; the call that fetches it also ends the capture, so it
  // must come after both writes.
  testing::internal::CaptureStdout();
  EXPECT_EQ(stream->write_line("first"), KXC_OK);
  EXPECT_EQ(stream->write_line(""), KXC_OK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "first\n\n");
}

}  // namespace
