/*
 * Checks how the scrambled INI file is read, from finding a single key to the readers for ports,
 * model names and the time limit. The look-up hands back a caller-supplied "missing" text for an
 * absent key, and the readers built on it turn that into a default or a message box. Cases are
 * written as scrambled files in a temporary folder. A BoxRecorder has to exist before the call
 * whose boxes are to be counted. The last test compares the companion scrambling command with the
 * fixture's own scrambler.
 */
#include "updater/engine/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ini_fixture.h"
#include "platform/current_dir.h"
#include "support/box_recorder.h"
#include "support/temp_dir.h"
#include "updater/engine/res_string.h"

namespace {

using configtest::kFiller;
using configtest::Wide;
using configtest::WriteScrambled;
using testsupport::BoxRecorder;

using ConfigFile = configtest::IniTest;

// The size is the room the reader is told it has, terminator included. The result is the length of
// the text delivered, so a missing key with "NO_PORT" gives 7, or kProfileValueTooLong when the
// value does not fit.
struct LookupCase {
  const char* what;
  std::string body;
  const char* key;
  const char* missing;
  int size;
  std::string expected;
  int result;
};

// A key must stand at a line start, where a TAB before it is tolerated but a blank is not. The
// first "=" splits the line, blanks around the value are dropped, and CR or LF ends it. A value of
// 255 characters fills a size of 256 with its terminator; one more is refused and leaves an empty
// text.
TEST_F(ConfigFile, ReaderFindsKeysAtLineStartsOnly) {
  const std::string longValue(255, 'm');
  const LookupCase cases[] = {
      {"plain key", "[UPDATE]\r\nPORT=LAN\r\n", "PORT", "NO_PORT", 256, "LAN", 3},
      {"key and value in lower case", "port=usb\r\n", "PORT", "NO_PORT", 256, "usb", 3},
      {"TAB before the key", "\tPORT=LAN\r\n", "PORT", "NO_PORT", 256, "LAN", 3},
      {"blank before the key hides it", " PORT=LAN\r\n", "PORT", "NO_PORT", 256, "NO_PORT", 7},
      {"blanks around the value and before =", "PORT = LAN  \r\n", "PORT", "NO_PORT", 256, "LAN",
       3},
      {"= inside the value", "MDL=A=B,C\r\n", "MDL", "NO_MDL", 256, "A=B,C", 5},
      {"empty value", "MDL=\r\n", "MDL", "NO_MDL", 256, "", 0},
      {"blanks only", "MDL=   \r\n", "MDL", "NO_MDL", 256, "", 0},
      {"no = on the line", "PORT LAN\r\n", "PORT", "NO_PORT", 256, "NO_PORT", 7},
      {"longer key is another key", "PORTX=1\r\nFILE10=b\r\nPORT=LAN\r\nFILE1=a\r\n", "FILE1",
       "NO_FILE", 256, "a", 1},
      {"first of two wins", "ID=AB\nID=CD\n", "ID", "NO_ID", 16, "AB", 2},
      {"LF line ends, no end at all", "A=1\nTIMEOUT=45", "TIMEOUT", "300", 16, "45", 2},
      {"CR ends the value", "ID=AB\rCD\n", "ID", "NO_ID", 16, "AB", 2},
      {"key inside a value", "MDL=x PORT=LAN\r\n", "PORT", "NO_PORT", 256, "NO_PORT", 7},
      {"a byte from 0x80 up starts a line", "; caf\xC3\xA9ID=Z9\r\n", "ID", "NO_ID", 16, "Z9", 2},
      {"absent key", "MDL=A\r\n", "ID", "NO_ID", 16, "NO_ID", 5},
      {"value that just fits", "MDL=" + longValue + "\r\n", "MDL", "NO_MDL", 256, longValue, 255},
      {"value one too long is refused, not cut", "MDL=" + longValue + "m\r\n", "MDL", "NO_MDL", 256,
       "", kProfileValueTooLong},
      {"ID of 16 characters is refused", "ID=ABCDEFGHIJKLMNOP\r\n", "ID", "NO_ID", 16, "",
       kProfileValueTooLong},
  };
  std::vector<std::string> paths = IniPerCase(cases);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const LookupCase& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string& path = paths[i];
    char out[300];
    // The filler makes an expected empty value meaningful, since a call that writes nothing would
    // leave "#" characters.
    std::fill(std::begin(out), std::end(out), '#');
    EXPECT_EQ(GetScrambledProfileString("UPDATE", c.key, c.missing, out, c.size, path.c_str()),
              c.result);
    EXPECT_EQ(std::string(out), c.expected);
  }
}

TEST_F(ConfigFile, ReaderWorksAtEveryOffsetOfTheKeyTables) {
  // Offsets around both tables' wrap: 11, 12, 79, 80, 158 and beyond.
  const std::size_t offsets[] = {0, 11, 12, 13, 78, 79, 80, 81, 157, 158, 159, 237, 1000};
  std::vector<std::string> texts;
  for (std::size_t offset : offsets) {
    // Places the key exactly at the wanted offset of the text: for 12 that is 11 fill characters
    // and a line feed. Offset 0 needs its own case because offset - 1 would wrap.
    texts.push_back((offset == 0 ? "" : std::string(offset - 1, 'x') + "\n") + "ID=K7\r\n");
  }
  std::vector<std::string> paths = Inis(texts);
  for (std::size_t i = 0; i < std::size(offsets); ++i) {
    SCOPED_TRACE(offsets[i]);
    char out[16];
    EXPECT_EQ(GetScrambledProfileString("UPDATE", "ID", "NO_ID", out, sizeof out, paths[i].c_str()),
              2);
    EXPECT_STREQ(out, "K7");
  }
}

// A file that cannot be read as a scrambled one is not an error of its own: the caller gets the
// missing text. Plain text does not survive the unscrambling as a readable key.
TEST_F(ConfigFile, UnscrambledEmptyOrMissingFileReadsAsMissing) {
  char out[16];
  testsupport::write_file(dir_.file("plain.ini"), kFiller + "ID=AB\r\n");
  EXPECT_EQ(GetScrambledProfileString("UPDATE", "ID", "NO_ID", out, sizeof out,
                                      dir_.file("plain.ini").c_str()),
            5);
  EXPECT_STREQ(out, "NO_ID");
  testsupport::write_file(dir_.file("empty.ini"), "");
  GetScrambledProfileString("UPDATE", "ID", "NO_ID", out, sizeof out,
                            dir_.file("empty.ini").c_str());
  EXPECT_STREQ(out, "NO_ID");
  GetScrambledProfileString("UPDATE", "ID", "NO_ID", out, sizeof out,
                            dir_.file("absent.ini").c_str());
  EXPECT_STREQ(out, "NO_ID");
  // A folder given in place of a file takes the same way out.
  GetScrambledProfileString("UPDATE", "ID", "NO_ID", out, sizeof out, dir_.path().c_str());
  EXPECT_STREQ(out, "NO_ID");
}

// The test is whether the value is a leading part of the missing text, with case respected. A real
// value such as "NO" is therefore taken for a missing key, as the port and model tests show.
TEST(MissingValue, EveryLeadingPartOfTheMissingTextCounts) {
  EXPECT_TRUE(IsMissingValue("NO_PORT", "NO_PORT"));
  EXPECT_TRUE(IsMissingValue("NO_P", "NO_PORT"));
  EXPECT_TRUE(IsMissingValue("N", "NO_PORT"));
  EXPECT_TRUE(IsMissingValue("", "NO_PORT"));
  EXPECT_FALSE(IsMissingValue("NO_PORTS", "NO_PORT"));
  EXPECT_FALSE(IsMissingValue("NOP", "NO_PORT"));
  EXPECT_FALSE(IsMissingValue("no_port", "NO_PORT"));
}

// The result is a set of bits: 1 for LAN, 2 for USB and 4 for LPT1, so all three give 7. One
// trailing slash is accepted, but an empty or unknown part brings up the box while the ports
// recognised are kept: "LAN//USB" gives 3 and a box. An absent key offers all ports without a box,
// yet an empty value offers none and does show one.
TEST_F(ConfigFile, PortKey) {
  struct Case {
    const char* body;
    int offered;
    bool box;
  };
  const Case cases[] = {
      {"PORT=LAN\r\n", 1, false},
      {"port=usb\r\n", 2, false},
      {"PORT=LPT1/lan/Usb\r\n", 7, false},
      {"PORT=LAN/USB/\r\n", 3, false},
      {"PORT=LAN//USB\r\n", 3, true},
      {"PORT=/LAN\r\n", 1, true},
      {"PORT=LAN/PRINTER\r\n", 1, true},
      {"PORT=COM1\r\n", 0, true},
      {"PORT=\r\n", 0, true},
      {"PORT=/\r\n", 0, true},
      {"MDL=x\r\n", 7, false},     // missing: all ports
      {"PORT LAN\r\n", 7, false},  // no "=": missing
      {"PORT=NO\r\n", 7, false},   // a leading part of "NO_PORT"
      {"PORT=LAN/USB/LPT1/LAN/USB/LPT1/LAN/USB/LPT1/LAN/USB/LPT1/LAN/USB/LPT1/LAN/USB/LPT1/LAN/USB/"
       "LPT1/"
       "LAN/USB/LPT1/LAN/USB/LPT1/LAN/USB/LPT1/LAN/USB/LPT1/LAN/USB/LPT1/LAN/USB/LPT1/LAN/USB/LPT1/"
       "LAN/USB/"
       "LPT1/LAN/USB/LPT1/LAN/USB/LPT1/LAN/USB/LPT1/LAN/USB/LPT1/LAN/USB/LPT1/\r\n",
       0, true},  // longer than its buffer
  };
  std::vector<std::string> paths = IniPerCase(cases);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.body);
    BoxRecorder boxes;
    EXPECT_EQ(ReadOfferedPorts(paths[i].c_str()), c.offered);
    // One box at most is expected however many parts are wrong. ASSERT protects the access to the
    // first box below.
    ASSERT_EQ(boxes.boxes().size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(boxes.boxes()[0].text, u"Please check PORT key in INI file.");
      EXPECT_EQ(boxes.boxes()[0].caption, u"Confirm INI file");
      EXPECT_EQ(boxes.boxes()[0].lang, 0x0409);
    }
  }
}

// The names are passed on as one text, with commas and inner blanks unchanged. Unlike the port
// key, a missing model key is an error with a box, and so are an empty value and one of 256
// characters, which leaves no room for the terminator.
TEST_F(ConfigFile, ModelKey) {
  struct Case {
    std::string body;
    int result;
    std::string models;
  };
  const Case cases[] = {
      {"MDL=P-2040, P-3045\r\n", 1, "P-2040, P-3045"},
      {"MDL=" + std::string(255, 'a') + "\r\n", 1, std::string(255, 'a')},
      {"MDL=\r\n", 0, ""},
      {"MDL=NO\r\n", 0, ""},
      {"PORT=LAN\r\n", 0, ""},
      {"MDL=" + std::string(256, 'a') + "\r\n", 0, ""},
  };
  std::vector<std::string> paths = IniPerCase(cases);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.body);
    BoxRecorder boxes;
    char models[256] = {};
    EXPECT_EQ(ReadModelNames(paths[i].c_str(), models), c.result);
    if (c.result) {
      EXPECT_EQ(std::string(models), c.models);
      EXPECT_TRUE(boxes.boxes().empty());
    } else {
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.boxes()[0].text, u"Please check MDL key in INI file.");
    }
  }
}

// Leading digits count and text after them is ignored, so "+7 seconds" gives 7. Values without a
// number or below 1 fall back to 300. The upper limit is 2147483, as 2147483000 milliseconds still
// fit a signed 32-bit number and 2147484000 do not.
TEST_F(ConfigFile, TimeoutKey) {
  struct Case {
    const char* body;
    int seconds;
  };
  const Case cases[] = {
      {"MDL=x\r\n", 300},
      {"TIMEOUT=\r\n", 300},
      {"TIMEOUT=soon\r\n", 300},
      {"TIMEOUT=0\r\n", 300},
      {"TIMEOUT=-5\r\n", 300},  // below 1, like 0
      {"TIMEOUT=  45  \r\n", 45},
      {"TIMEOUT=+7 seconds\r\n", 7},
      {"TIMEOUT=2147483\r\n", 2147483},
      {"TIMEOUT=2147484\r\n", 2147483},  // its milliseconds would pass 2^31
      {"TIMEOUT=99999999999999999999999\r\n", 2147483},
  };
  std::vector<std::string> paths = IniPerCase(cases);
  // One recorder serves the whole loop, since bad values must be replaced silently in every case.
  BoxRecorder boxes;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.body);
    EXPECT_EQ(ReadTimeoutSeconds(paths[i].c_str()), c.seconds);
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ConfigFile, FileExistsAndPathInTheCurrentFolder) {
  // The functions under test take no path and look in the current folder, so the test moves there
  // first.
  configtest::ScopedChdir here(dir_.path());
  {
    BoxRecorder boxes;
    EXPECT_EQ(CheckIniFileExists(), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, u"Cannot find INI file.");
    EXPECT_EQ(boxes.boxes()[0].caption, u"Confirm INI file");
  }
  // A FIFO of that name neither passes nor makes the check wait for a writer.
  ASSERT_EQ(mkfifo(dir_.file("NORVOTEKA.INI").c_str(), 0600), 0);
  {
    BoxRecorder boxes;
    EXPECT_EQ(CheckIniFileExists(), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, u"Cannot find INI file.");
  }
  // The FIFO has to go before the real file is written, because opening a FIFO for writing would
  // wait for a reader.
  std::remove(dir_.file("NORVOTEKA.INI").c_str());
  Ini("MDL=x\r\n");
  BoxRecorder boxes;
  EXPECT_EQ(CheckIniFileExists(), 1);
  char16_t path[512];
  std::string bytes;
  EXPECT_EQ(BuildIniPath(path, &bytes), 1);
  // The path is delivered twice, as bytes and as 16-bit characters, and both must name the same
  // file.
  EXPECT_EQ(bytes, platform::current_directory() + "/NORVOTEKA.INI");
  EXPECT_EQ(std::u16string(path), Wide(bytes));
  EXPECT_TRUE(boxes.boxes().empty());
}

// Scrambling is checked against a second implementation, so a mistake shared by the command and
// the reader would still show. Running the command on its own output must give back the plain
// text, as the same operation works both ways.
TEST_F(ConfigFile, CompanionCommandMatchesTheIndependentScrambler) {
  std::string plain = kFiller + kFiller + "PORT=LAN\r\nMDL=P-2040\r\n";
  testsupport::write_file(dir_.file("plain.ini"), plain);
  WriteScrambled(dir_.file("reference.ini"), plain);
  // The quotes keep paths with blanks together when the shell splits the command line.
  std::string tool = std::string("'") + SCRAMBLE_TOOL + "' ";
  auto run = [&](const std::string& args) {
    return std::system((tool + args + " 2>/dev/null").c_str());
  };

  ASSERT_EQ(run("'" + dir_.file("plain.ini") + "' '" + dir_.file("ours.ini") + "'"), 0);
  EXPECT_EQ(testsupport::read_file(dir_.file("ours.ini")),
            testsupport::read_file(dir_.file("reference.ini")));
  ASSERT_EQ(run("'" + dir_.file("ours.ini") + "' '" + dir_.file("back.ini") + "'"), 0);
  EXPECT_EQ(testsupport::read_file(dir_.file("back.ini")), plain);

  // std::system returns a wait status, from which the exit code must be extracted: 2 for wrong
  // arguments, 1 for an input file that does not exist.
  EXPECT_EQ(WEXITSTATUS(run("only-one-argument")), 2);
  EXPECT_EQ(WEXITSTATUS(run("'" + dir_.file("absent.ini") + "' '" + dir_.file("x.ini") + "'")), 1);
}

}  // namespace
