/*
 * Checks how update files are recognised and how the FILE and ID keys of a configuration accept or
 * refuse them. The header tests pass bytes in memory to ParseVersionLine and ParseDownloadId,
 * which fill different fields of one UpdateFileRecord. The key tests write real files and
 * scrambled configurations, let ReadUpdateFiles fill the records, and then, for the ID key, hand
 * records to CheckDownloadIds. A refusal shows as a result of 0 and one recorded box, so each case
 * in a loop has its own BoxRecorder.
 */
#include "updater/engine/update_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ini_fixture.h"
#include "support/box_recorder.h"
#include "support/temp_dir.h"
#include "updater/engine/res_string.h"

namespace {

using configtest::kFiller;
using configtest::Wide;
using testsupport::BoxRecorder;

// Carries no line end, so that the cases can choose what follows it: CR LF, LF alone, a lone CR or
// the end of the file.
const std::string kDownload = "@PJL ENTER LANGUAGE=DOWNLOAD";

// Builds a complete small update file: version line, download line, identifier, then binary data.
// The space after the identifier ends it. The binary part is given an explicit length because it
// begins with a NUL, which would otherwise make it an empty string.
std::string Job(const std::string& key, const std::string& version, const std::string& id) {
  return "\x1B%-12345X@PJL\r\n@PJL COMMENT VERSION:" + key + "=" + version + "\r\n" + kDownload +
         "\r\n" + id + " \r\n" + std::string("\0\x01\x02firmware", 11);
}

// Parses `bytes` from a block of exactly their size, so that a read past
// the end is caught by the sanitizer build.
struct Parsed {
  // 1 when a version line was found, even if its text could not be kept and szVersion stayed
  // empty.
  int version;
  // 1 when the download line was found, even if no identifier follows it.
  int download;
  UpdateFileRecord record;
};

Parsed Parse(const std::string& bytes) {
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), block.get());
  // Zeroed so that a text the parsers do not write reads as empty.
  Parsed p{};
  // Zero would not do here, since it is the index of RELEASE; the cases without a version line
  // expect this value to remain.
  p.record.nModule = kNoModuleKind;
  p.version = ParseVersionLine(block.get(), bytes.size(), &p.record);
  p.download = ParseDownloadId(block.get(), bytes.size(), &p.record);
  return p;
}

TEST(UpdateFileHeader, EveryModuleKindWithItsFlags) {
  struct Kind {
    const char* key;
    int pollable;
    int idCheck;
  };
  // The rows stand in the order of ModuleKindTable, because the loop compares the row number with
  // nModule. A kind added to that table needs a row at the same place here, as the loop runs to
  // kModuleKindCount.
  const Kind kinds[] = {{"RELEASE", 1, 1},  {"MCUFIRM", 1, 1},  {"MCUNVM", 0, 1},
                        {"NICBOOT", 0, 0},  {"NICAPPL", 1, 0},  {"FEEDER", 0, 1},
                        {"BOOT", 0, 1},     {"DUPLEXER", 0, 1}, {"AIOCMAIN", 0, 1},
                        {"FINISHER", 0, 0}, {"AIOCPNL", 0, 1}};
  for (int i = 0; i < kModuleKindCount; ++i) {
    SCOPED_TRACE(kinds[i].key);
    Parsed p = Parse(Job(kinds[i].key, "2.10.07", "P40X"));
    EXPECT_EQ(p.version, 1);
    EXPECT_EQ(p.record.nModule, i);
    EXPECT_EQ(std::u16string(p.record.szVersion), u"2.10.07");
    EXPECT_EQ(p.record.bPollable, kinds[i].pollable);
    EXPECT_EQ(p.record.bIdCheck, kinds[i].idCheck);
    EXPECT_EQ(p.download, 1);
    EXPECT_STREQ(p.record.szDownloadId, "P40X");
    EXPECT_STREQ(ModuleKindTable[i].key, kinds[i].key);
  }
}

TEST(UpdateFileHeader, HeaderCases) {
  const std::string v = "@PJL COMMENT VERSION:";
  // The length is given because a plain "\0" would make an empty string.
  const std::string nul("\0", 1);
  struct Case {
    const char* what;
    std::string bytes;
    int version;
    int module;
    // Empty although version is 1 when the text is longer than 63 bytes or no CR ends it.
    std::u16string versionText;
    int download;
    std::string id;
  };
  // Both searches stop at the first NUL. Of several version lines the lowest table index wins:
  // BOOT is 6 and RELEASE 0, so 3 is taken although 9 stands first. The two texts treat length
  // differently: a version of 64 bytes is dropped whole, while an identifier of 20 bytes is cut to
  // 15. The rows where the file ends early check that nothing past the last byte is read.
  const Case cases[] = {
      {"version line after the NUL", kDownload + "\r\nX1\r\n" + nul + v + "RELEASE=1\r\n", 0,
       kNoModuleKind, u"", 1, "X1"},
      {"download line after the NUL", v + "BOOT=1\r\n" + nul + kDownload + "\r\nX1\r\n", 1, 6, u"1",
       0, ""},
      {"lower index wins wherever it stands", v + "BOOT=9\r\n" + v + "RELEASE=3\r\n", 1, 0, u"3", 0,
       ""},
      {"MCUNVM is not MCUFIRM", v + "MCUNVM=4\r\n", 1, 2, u"4", 0, ""},
      {"key without = is no version line", v + "RELEASE 3\r\n", 0, kNoModuleKind, u"", 0, ""},
      {"version of 63 bytes", v + "RELEASE=" + std::string(63, '7') + "\r\n", 1, 0,
       std::u16string(63, u'7'), 0, ""},
      {"version of 64 bytes does not fit", v + "RELEASE=" + std::string(64, '7') + "\r\n", 1, 0,
       u"", 0, ""},
      {"CR further than 64 bytes", v + "RELEASE=" + std::string(70, '7') + "\r\n", 1, 0, u"", 0,
       ""},
      {"version running to the end of the file", v + "NICAPPL=1.0", 1, 4, u"", 0, ""},
      {"LF alone after the download line", kDownload + "\nAB12 more", 0, kNoModuleKind, u"", 1,
       "AB12"},
      {"identifier ends at CR", kDownload + "\r\nAB12\r\n", 0, kNoModuleKind, u"", 1, "AB12"},
      {"identifier ends at a TAB", kDownload + "\r\nAB\t12", 0, kNoModuleKind, u"", 1, "AB"},
      {"identifier ends at NUL", kDownload + "\r\nAB" + nul + "12", 0, kNoModuleKind, u"", 1, "AB"},
      {"identifier of 20 bytes keeps 15", kDownload + "\r\n" + std::string(20, 'Q'), 0,
       kNoModuleKind, u"", 1, std::string(15, 'Q')},
      {"file ends right after the download line", kDownload, 0, kNoModuleKind, u"", 1, ""},
      {"file ends after its CR", kDownload + "\r", 0, kNoModuleKind, u"", 1, ""},
      {"file ends after its CR LF", kDownload + "\r\n", 0, kNoModuleKind, u"", 1, ""},
      {"identifier at the last byte", kDownload + "\r\nZ", 0, kNoModuleKind, u"", 1, "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed p = Parse(c.bytes);
    EXPECT_EQ(p.version, c.version);
    EXPECT_EQ(p.record.nModule, c.module);
    EXPECT_EQ(std::u16string(p.record.szVersion), c.versionText);
    EXPECT_EQ(p.download, c.download);
    EXPECT_EQ(std::string(p.record.szDownloadId), c.id);
  }
}

class UpdateFiles : public configtest::IniTest {
 protected:
  // Writing the same name again replaces the contents, which lets a test change an update file
  // while its configuration stays as it is.
  std::string Update(const std::string& name, const std::string& bytes) {
    testsupport::write_file(dir_.file(name), bytes);
    return dir_.file(name);
  }
};

TEST_F(UpdateFiles, FileKeysAndTheirOptions) {
  std::string good = Update("a.prn", Job("RELEASE", "1.2", "P40X"));
  struct Case {
    std::string body;
    int result;
    int count;
    int bOn;
    // Expected nWaitSeconds; compared for accepted rows only, as is bOn.
    int wait;
  };
  // Without UTM the wait is 240 seconds. UTM accepts 1 to 600, so 0 and 601 fail the key instead
  // of being brought into range. ON counts in capitals only; a small "on" is passed over without
  // an error.
  const Case cases[] = {
      {"FILE1=" + good + "\r\n", 1, 1, 0, 240},
      {"FILE1=" + good + ",UTM=600\r\n", 1, 1, 0, 600},
      {"FILE1=" + good + ",UTM=1\r\n", 1, 1, 0, 1},
      {"FILE1=" + good + ",UTM=30,ON\r\n", 1, 1, 1, 30},
      {"FILE1=" + good + ",ON\r\n", 1, 1, 1, 240},
      {"FILE1=" + good + ",on\r\n", 1, 1, 0, 240},
      {"FILE1=" + good + ",UTM=0\r\n", 0, 0, 0, 0},
      {"FILE1=" + good + ",UTM=601\r\n", 0, 0, 0, 0},
      {"FILE1=" + good + ",UTM=abc\r\n", 0, 0, 0, 0},
      {"FILE1=" + good + ",UTM=4294967897\r\n", 0, 0, 0, 0},  // 601 once wrapped to 32 bits
      // Only 1 and 3: the loop ends at 2, so 3 (a bad file) is never read.
      {"FILE1=" + good + "\r\nFILE3=" + dir_.file("absent.prn") + "\r\n", 1, 1, 0, 240},
      {"FILE2=" + good + "\r\n", 0, 0, 0, 0},
      {"FILE1=\r\n", 0, 0, 0, 0},
      {"FILE1=" + dir_.file("absent.prn") + "\r\n", 0, 0, 0, 0},
      {"FILE1=" + dir_.path() + "/" + std::string(250, 'p') + "\r\n", 0, 0, 0,
       0},  // value too long
  };
  // All the files come from one run of the scrambler, and paths[i] belongs to cases[i].
  std::vector<std::string> paths = IniPerCase(cases);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.body);
    BoxRecorder boxes;
    UpdateFileRecord files[kMaxUpdateFiles];
    // Starts at a value no row expects, so a count that is never written is noticed. The refused
    // rows expect 0, so it must be set on failure too.
    int count = -1;
    EXPECT_EQ(ReadUpdateFiles(paths[i].c_str(), files, &count), c.result);
    EXPECT_EQ(count, c.count);
    if (c.result) {
      EXPECT_TRUE(boxes.boxes().empty());
      EXPECT_EQ(std::u16string(files[0].szPath), Wide(good));
      EXPECT_STREQ(files[0].szPathBytes, good.c_str());
      EXPECT_EQ(files[0].bOn, c.bOn);
      EXPECT_EQ(files[0].nWaitSeconds, c.wait);
    } else {
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.boxes()[0].text, u"Please check File key in INI file.");
      EXPECT_EQ(boxes.boxes()[0].caption, u"Confirm INI file");
    }
  }
}

TEST_F(UpdateFiles, BadUpdateFilesFailTheKey) {
  const std::string nul("\0", 1);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"no version line", kDownload + "\r\nP40X\r\n"},
      {"no download line", "@PJL COMMENT VERSION:RELEASE=1\r\n"},
      {"version line only after the NUL",
       kDownload + "\r\nP40X\r\n" + nul + "@PJL COMMENT VERSION:RELEASE=1\r\n"},
  };
  // A good first file, so that the count of 1 below shows that a record read before the failure is
  // still counted. The result, not the count, tells whether the key passed.
  std::string good = Update("good.prn", Job("BOOT", "1", "P40X"));
  std::string bad = dir_.file("bad.prn");
  // Written once, before bad.prn exists: only the update file changes from case to case.
  std::string ini = Ini("FILE1=" + good + "\r\nFILE2=" + bad + "\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Update("bad.prn", c.bytes);
    BoxRecorder boxes;
    UpdateFileRecord files[kMaxUpdateFiles];
    int count = -1;
    EXPECT_EQ(ReadUpdateFiles(ini.c_str(), files, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(boxes.boxes().size(), 1u);
  }
}

TEST_F(UpdateFiles, AnUpdateFileThatIsNoRegularFileFailsTheKeyWithoutWaiting) {
  // Nobody writes to the FIFO: opening it for a plain read would wait for ever.
  const std::string fifo = dir_.file("fw.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Each path fails in its own way: the FIFO has no writer, /dev/zero has no end, so reading it to
  // the end would not return, and a folder can be opened but holds no bytes to read.
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir_.path()}) {
    SCOPED_TRACE(path);
    BoxRecorder boxes;
    UpdateFileRecord files[kMaxUpdateFiles];
    int count = -1;
    // The path returned by Ini is a temporary, which lives until the whole statement ends, so the
    // pointer stays valid during the call.
    EXPECT_EQ(ReadUpdateFiles(Ini("FILE1=" + path + "\r\n").c_str(), files, &count), 0);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, u"Please check File key in INI file.");
  }
}

TEST_F(UpdateFiles, TenFilesAndRelativePaths) {
  // The FILE values below are bare names, found through the current folder.
  configtest::ScopedChdir here(dir_.path());
  std::string body;
  for (int i = 1; i <= 10; ++i) {
    // Each file has a kind and a version of its own number, so a record in the wrong place would
    // show: file 10 has kind 10 and version "10".
    Update("f" + std::to_string(i) + ".prn",
           Job(ModuleKindTable[i % kModuleKindCount].key, std::to_string(i), "ID"));
    body += "FILE" + std::to_string(i) + "=f" + std::to_string(i) + ".prn\r\n";
  }
  BoxRecorder boxes;
  UpdateFileRecord files[kMaxUpdateFiles];
  int count = 0;
  EXPECT_EQ(ReadUpdateFiles(Ini(body).c_str(), files, &count), 1);
  EXPECT_EQ(count, 10);
  // The tenth record comes from FILE10, so a key number of two digits is read as well.
  EXPECT_EQ(std::u16string(files[9].szPath), u"f10.prn");
  EXPECT_EQ(files[9].nModule, 10);
  EXPECT_EQ(std::u16string(files[9].szVersion), u"10");
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(UpdateFiles, EightModuleKindsCheckTheId) {
  // Every kind with a download id that does not begin with the configured one.
  std::vector<std::string> texts;
  for (const ModuleKind& kind : ModuleKindTable) {
    // Q9 does not begin with P40, so a kind can pass the ID check only by being exempt from it.
    std::string file = Update(std::string(kind.key) + ".prn", Job(kind.key, "1", "Q9"));
    texts.push_back(kFiller + "FILE1=" + file + "\r\nID=P40\r\n");
  }
  std::vector<std::string> paths = Inis(texts);
  int refused = 0;
  for (int i = 0; i < kModuleKindCount; ++i) {
    SCOPED_TRACE(ModuleKindTable[i].key);
    BoxRecorder boxes;
    UpdateFileRecord files[kMaxUpdateFiles];
    int count = 0;
    // Has to run first, as it fills the records that CheckDownloadIds looks at. It passes for each
    // kind here, since it does not compare the identifier with the ID key.
    ASSERT_EQ(ReadUpdateFiles(paths[i].c_str(), files, &count), 1);
    int passed = CheckDownloadIds(paths[i].c_str(), files, count);
    const std::string key = ModuleKindTable[i].key;
    bool exempt = key == "NICBOOT" || key == "NICAPPL" || key == "FINISHER";
    EXPECT_EQ(passed, exempt ? 1 : 0);
    refused += passed ? 0 : 1;
  }
  // Eleven kinds less the three exempt ones.
  EXPECT_EQ(refused, 8);
}

TEST_F(UpdateFiles, IdKeyChecksTheKindsThatNeedIt) {
  // Makes a record by hand, with no update file behind it. The copy adds no terminator, so the
  // record is zeroed first and the last byte of szDownloadId is left alone.
  auto record = [](const char* id, int check) {
    UpdateFileRecord r{};
    std::string text(id);
    text.copy(r.szDownloadId, sizeof r.szDownloadId - 1);
    r.bIdCheck = check;
    return r;
  };
  struct Case {
    std::string body;
    std::vector<UpdateFileRecord> files;
    int result;
  };
  // The ID value must be a leading part of the file's identifier, in the same case: P40 accepts
  // P40X but neither P4 nor p40. One checked record that does not match fails the whole list. A
  // missing or empty key fails even when no record needs checking. The sixteen letters of the last
  // row would match its record if they were cut to fifteen.
  const Case cases[] = {
      {"ID=P40\r\n", {record("P40", 1), record("P40X", 1)}, 1},
      {"ID=P40\r\n", {record("P4", 1)}, 0},
      {"ID=P40\r\n", {record("p40", 1)}, 0},
      {"ID=P40\r\n", {record("ZZZ", 0), record("P40", 1)}, 1},  // NICBOOT, FINISHER: any id
      {"MDL=x\r\n", {record("ZZZ", 0)}, 0},                     // the key is needed all the same
      {"ID=\r\n", {}, 0},
      {"ID=NO\r\n", {record("NO", 1)}, 0},  // a leading part of "NO_ID" reads as missing
      {"ID=ABCDEFGHIJKLMNOP\r\n",
       {record("ABCDEFGHIJKLMNO", 1)},
       0},  // too long to hold: never cut
  };
  std::vector<std::string> paths = IniPerCase(cases);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.body);
    BoxRecorder boxes;
    EXPECT_EQ(CheckDownloadIds(paths[i].c_str(), c.files.data(), static_cast<int>(c.files.size())),
              c.result);
    // A refusal shows one box, an acceptance none.
    ASSERT_EQ(boxes.boxes().size(), c.result ? 0u : 1u);
    if (!c.result) {
      EXPECT_EQ(boxes.boxes()[0].text, u"Please check ID key in INI file.");
    }
  }
}

}  // namespace
