// Wizard mode's start-up checks, in process, with every box recorded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ini_fixture.h"
#include "platform/current_dir.h"
#include "platform/instance_guard.h"
#include "support/box_recorder.h"
#include "support/scoped_env.h"
#include "updater/engine/ganlet_app.h"
#include "updater/engine/res_string.h"

namespace {

using platform::BoxButtons;
using platform::BoxIcon;
using platform::BoxModality;

// Each test gets its own runtime folder and a small valid update file, fw.prn, then runs a
// CGanletApp with no arguments and looks at the recorded boxes and the object's fields. SetUp
// changes the environment and the language globals for the whole process, so TearDown has to put
// them back for the tests that follow.
class WizardStart : public configtest::IniTest {
 protected:
  void SetUp() override {
    // The base goes first: it caches the process heap and sets the start-up language that the box
    // checks below expect.
    IniTest::SetUp();
    // A runtime folder of our own: parallel runs must not see each other's instance.
    runtime_ = dir_.file("run");
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv runs, since setenv may invalidate the pointer that getenv returned.
    savedRuntime_ = old != nullptr ? old : "";
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    // The start-up boxes speak English whatever the interface language is.
    g_UILangID = 0x0407;
    // RELEASE makes this module kind 0 with version 2.1. The identifier P40X begins with P40, so
    // ID=P40 in kGood accepts it, while ID=Q9 does not.
    testsupport::write_file(dir_.file("fw.prn"),
                            "@PJL COMMENT VERSION:RELEASE=2.1\r\n"
                            "@PJL ENTER LANGUAGE=DOWNLOAD\r\nP40X\r\n");
  }
  void TearDown() override {
    // An empty saved value stands for a variable that was not set.
    if (savedRuntime_.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    }
    g_UILangID = 0;
    IniTest::TearDown();
  }

  // Runs the program's start without arguments in the test folder.
  void Start(CGanletApp& app) { StartIn(app, dir_.path()); }
  // The folder is current only while the program runs, so that it finds NORVOTEKA.INI there and
  // FILE1=fw.prn can stay relative. The argument list ends with a null pointer, as main receives
  // it.
  void StartIn(CGanletApp& app, const std::string& folder) {
    configtest::ScopedChdir here(folder);
    char name[] = "ganlet";
    char* argv[] = {name, nullptr};
    app.RunApplication(1, argv);
  }

  std::string runtime_;
  std::string savedRuntime_;
};

// Passes every start-up check: a known port, a model, a file that exists, and an ID that is the
// leading part of the file's P40X.
const std::string kGood =
    "PORT=LPT1\r\nMDL=P-2040\r\nFILE1=fw.prn,UTM=30\r\nID=P40\r\nTIMEOUT=90\r\n";

// The rows follow the order of the checks: port, model, file, ID. Each row satisfies the checks
// before the one it is about, apart from the two rows with a bad port word, where two boxes appear
// in turn.
TEST_F(WizardStart, EachFailingCheckShowsItsBoxAndEnds) {
  struct Case {
    const char* what;
    const char* ini;  // null: no configuration file
    std::vector<std::u16string> texts;
    // Expected m_nOfferedPorts, which keeps what the PORT key gave even when a later check ends
    // the start: 4 for LPT1, 1 for LAN, 0 when no port was accepted.
    int offered;
  };
  const Case cases[] = {
      {"no configuration file", nullptr, {u"Cannot find INI file."}, 0},
      {"no valid port", "PORT=COM1\r\nMDL=x\r\n", {u"Please check PORT key in INI file."}, 0},
      {"a bad port word goes on to the next check",
       "PORT=LPT1/BOGUS\r\n",
       {u"Please check PORT key in INI file.", u"Please check MDL key in INI file."},
       4},
      {"network and a bad word",
       "PORT=LAN/Printer\r\nMDL=\r\n",
       {u"Please check PORT key in INI file.", u"Please check MDL key in INI file."},
       1},
      {"no update file", "PORT=LPT1\r\nMDL=P-2040\r\n", {u"Please check File key in INI file."}, 4},
      {"update file missing",
       "PORT=LPT1\r\nMDL=P-2040\r\nFILE1=gone.prn\r\n",
       {u"Please check File key in INI file."},
       4},
      {"no ID",
       "PORT=LPT1\r\nMDL=P-2040\r\nFILE1=fw.prn\r\n",
       {u"Please check ID key in INI file."},
       4},
      {"ID the file does not carry",
       "PORT=LPT1\r\nMDL=P-2040\r\nFILE1=fw.prn\r\nID=Q9\r\n",
       {u"Please check ID key in INI file."},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left, so that the null case really has no configuration. On
    // the first pass there is nothing to remove, and the result is ignored.
    std::remove(dir_.file("NORVOTEKA.INI").c_str());
    if (c.ini != nullptr) Ini(c.ini);
    testsupport::BoxRecorder boxes;
    CGanletApp app;
    Start(app);
    // Fatal on a mismatch, because the loop below indexes the recorded boxes by the expected
    // texts.
    ASSERT_EQ(boxes.boxes().size(), c.texts.size());
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      const auto& box = boxes.boxes()[i];
      EXPECT_EQ(box.text, c.texts[i]);
      EXPECT_EQ(box.caption, u"Confirm INI file");
      EXPECT_EQ(
          testsupport::StyleOf(box),
          testsupport::BoxStyle(BoxButtons::Ok, BoxIcon::Exclamation, BoxModality::None, 0x0409));
    }
    EXPECT_EQ(app.m_nOfferedPorts, c.offered);
    EXPECT_EQ(boxes.wizardRuns(), 0);
  }
}

TEST_F(WizardStart, GoodConfigurationFillsTheApplicationObject) {
  Ini(kGood);
  testsupport::BoxRecorder boxes;
  CGanletApp app;
  Start(app);
  EXPECT_TRUE(boxes.boxes().empty());
  // The checks passed: the wizard's sheet runs, once.
  EXPECT_EQ(boxes.wizardRuns(), 1);
  EXPECT_EQ(app.m_nOfferedPorts, PORT_MASK_PARALLEL);
  EXPECT_EQ(app.m_nUsablePorts, PORT_MASK_PARALLEL);
  EXPECT_STREQ(app.m_szModels, "P-2040");
  ASSERT_EQ(app.m_nFileCount, 1);
  EXPECT_EQ(std::u16string(app.m_files[0].szPath), u"fw.prn");
  // Kind 0 is RELEASE, the word before the equals sign in fw.prn's version line.
  EXPECT_EQ(app.m_files[0].nModule, 0);
  EXPECT_EQ(std::u16string(app.m_files[0].szVersion), u"2.1");
  EXPECT_EQ(app.m_files[0].nWaitSeconds, 30);
  EXPECT_EQ(app.m_nTimeout, 90);
  EXPECT_EQ(std::u16string(app.m_szIniPath), configtest::Wide(dir_.file("NORVOTEKA.INI")));
  EXPECT_EQ(g_StartupLangID, 0x0409);
}

TEST_F(WizardStart, FilesAreReadByTheNamesTheyHaveWhateverTheLocale) {
  // The folder and the update file have names the C locale cannot hold;
  // beside them stand decoys named as their wide forms come back.
  const std::string real = dir_.file(
      "Gr\xC3\xB6\xC3\x9F"
      "e");
  // The two letters between "Gr" and "e" take two UTF-8 bytes each, and each byte turns into one
  // question mark, hence four.
  const std::string decoy = dir_.file("Gr????e");
  ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(decoy.c_str(), 0700), 0);
  const std::string update = "fw-\xC3\xA9.prn";
  const std::string job = "@PJL ENTER LANGUAGE=DOWNLOAD\r\nP40X\r\n";
  testsupport::write_file(real + "/" + update, "@PJL COMMENT VERSION:RELEASE=2.1\r\n" + job);
  testsupport::write_file(real + "/fw-??.prn", "@PJL COMMENT VERSION:RELEASE=6.6\r\n" + job);
  // Both configurations would pass the checks, so opening the wrong one shows no box. Only the
  // model, Real or Decoy, and the version, 2.1 or 6.6, tell which files were read.
  configtest::WriteScrambled(
      {{real + "/NORVOTEKA.INI", "PORT=LPT1\r\nMDL=Real\r\nFILE1=" + update + "\r\nID=P40\r\n"},
       {decoy + "/NORVOTEKA.INI", "PORT=LPT1\r\nMDL=Decoy\r\nFILE1=fw-??.prn\r\nID=P40\r\n"}});
  testsupport::ScopedEnv c("LC_ALL", "C");
  testsupport::BoxRecorder boxes;
  CGanletApp app;
  StartIn(app, real);
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_STREQ(app.m_szModels, "Real");
  EXPECT_EQ(app.m_strIniPathBytes, real + "/NORVOTEKA.INI");
  ASSERT_EQ(app.m_nFileCount, 1);
  EXPECT_EQ(std::u16string(app.m_files[0].szVersion), u"2.1");
  EXPECT_STREQ(app.m_files[0].szPathBytes, update.c_str());
  // The two bytes of the accented letter each become one U+FFFD in the wide path, while
  // szPathBytes keeps them unchanged.
  EXPECT_EQ(std::u16string(app.m_files[0].szPath), u"fw-\uFFFD\uFFFD.prn");
}

TEST_F(WizardStart, SecondInstanceShowsItsBoxAndReadsNothing) {
  Ini(kGood);
  // Held until the test ends, so the start finds the name taken. The configuration is good, so
  // nothing else could raise a box.
  auto first = platform::InstanceGuard::create("{40FD9D47-3942-430C-934E-8830324D7A43}");
  ASSERT_NE(first, nullptr);
  testsupport::BoxRecorder boxes;
  CGanletApp app;
  Start(app);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, u"Unable to perform multiple startup for Teka Tool.");
  EXPECT_EQ(boxes.boxes()[0].caption, u"Teka Tool Multiple Startup Error");
  EXPECT_EQ(boxes.boxes()[0].lang, 0x0409);
  // Reading kGood would have set the parallel port and one file; zeros show that the instance
  // check comes before the configuration.
  EXPECT_EQ(app.m_nOfferedPorts, 0);
  EXPECT_EQ(app.m_nFileCount, 0);
}

}  // namespace
