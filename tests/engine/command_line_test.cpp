// Command-line mode: the parser, and the built program end to end over a
// FIFO standing for the parallel port and a fake USB printer tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/helpers.h"
#include "support/command.h"
#include "updater/engine/ganlet_app.h"

namespace {

using enginetest::FifoReader;
using enginetest::ProgramCopy;

// Parses an argument list as the entry hands it over; nothing is started.
CCustomCommandLineInfo Parse(std::vector<std::string> args) {
  struct NoRun : CWinApp {
    BOOL InitInstance() override { return FALSE; }
  } app;
  // Slot 0 is the program's name. The other pointers lead into `args`, which is taken by value and
  // so stays alive and writable until the return. No null pointer closes the list; its end is
  // given by the count alone.
  std::vector<char*> argv{const_cast<char*>("ganlet")};
  for (auto& a : args) argv.push_back(a.data());
  app.RunApplication(static_cast<int>(argv.size()), argv.data());
  CCustomCommandLineInfo info;
  app.ParseCommandLine(info);
  return info;
}

TEST(ParseParam, FlagsWithTheirPrefixesSetTheSwitchesAndTheLastOneWins) {
  struct Case {
    std::vector<std::string> args;
    std::u16string file, port, opt;
  };
  // A value is all that follows the switch's own colon, so "x=y:z" comes through whole. In the
  // fourth row a missing prefix, a lower-case name and an empty value each leave their string
  // empty.
  const Case cases[] = {
      {{"/File:a.bin", "/Port:USB", "/Opt:/dev/usb/lp0"}, u"a.bin", u"USB", u"/dev/usb/lp0"},
      {{"-File:a b.bin", "-Port:PARALLEL"}, u"a b.bin", u"PARALLEL", u""},
      {{"/File:one", "/File:two"}, u"two", u"", u""},
      {{"File:plain", "/file:lower", "/Port:"}, u"", u"", u""},
      {{"/Opt:x=y:z"}, u"", u"", u"x=y:z"},
  };
  for (const Case& c : cases) {
    CCustomCommandLineInfo info = Parse(c.args);
    EXPECT_EQ(info.m_strFile, c.file) << c.args[0];
    EXPECT_EQ(info.m_strPort, c.port) << c.args[0];
    EXPECT_EQ(info.m_strOpt, c.opt) << c.args[0];
  }
}

// Gives each test its own program folder, with the parallel device set to a path inside it.
// Neither the FIFO nor the update file exists after SetUp: a FifoReader or the test makes the
// first, and the test writes the second.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    fifo_ = program_.dir().file("lp0");
    program_.settings("parallel.device = " + fifo_ + "\n");
    // The space in the name makes the runs that use it show that a path with a space survives as
    // one argument.
    file_ = program_.dir().file("update file.prn");
  }
  ProgramCopy program_;
  std::string fifo_;
  std::string file_;
};

TEST_F(CommandLine, BadSwitchesEndWithOneAndSendNothing) {
  testsupport::write_file(file_, "data");
  testsupport::write_file(program_.dir().file("empty.prn"), "");
  // Each row breaks one thing: no switch at all, no file, no port, a port name in lower case, LAN
  // or USB without /Opt, an unknown port, and then a file that is missing, empty or a directory.
  const std::vector<std::vector<std::string>> cases = {
      {"update.prn"},
      {"/Port:PARALLEL"},
      {"/File:" + file_},
      {"/File:" + file_, "/Port:lan", "/Opt:127.0.0.1"},
      {"/File:" + file_, "/Port:LAN"},
      {"/File:" + file_, "/Port:USB"},
      {"/File:" + file_, "/Port:SERIAL"},
      {"/File:" + program_.dir().file("missing.prn"), "/Port:PARALLEL"},
      {"/File:" + program_.dir().file("empty.prn"), "/Port:PARALLEL"},
      {"/File:" + program_.dir().path(), "/Port:PARALLEL"},
  };
  // One reader stands over all the runs, so the count below covers every row. With a read end
  // open, a run cannot fail merely because nobody reads the FIFO.
  FifoReader reader(fifo_);
  for (const auto& args : cases) EXPECT_EQ(program_.run(args), 1) << args[0];
  EXPECT_EQ(reader.received(), 0u);
}

TEST_F(CommandLine, SendsTheFileUnchangedOverTheParallelPort) {
  // 0x20001 * 3 is 393219 bytes, three more than three blocks of 0x20000. That is no round size
  // and more than a FIFO holds by default, so the send must go on over many writes while the
  // reader drains it.
  const std::string data = enginetest::pattern(0x20001 * 3);
  testsupport::write_file(file_, data);
  FifoReader reader(fifo_);
  // The port comes before the file here, and the two prefixes are mixed.
  EXPECT_EQ(program_.run({"-Port:PARALLEL", "/File:" + file_}), 0);
  EXPECT_TRUE(enginetest::SameBytes(reader.wait(), data));
}

// Names the locale's character set cannot hold, and the name their wide form
// comes back as: a file of that name must never be the one sent.
struct NameCase {
  const char* locale;
  std::string name;
  // The name with each byte that the locale cannot decode replaced by a question mark or by
  // U+FFFD.
  std::string decoy;
};
// The first name has four bytes outside ASCII, hence four question marks in its decoy. Its literal
// is split because the "e" is a hex digit and would otherwise be read as part of the escape before
// it. In the last row each of the two bad bytes becomes the three bytes EF BF BD.
const NameCase kNameCases[] = {
    {"C",
     "Gr\xC3\xB6\xC3\x9F"
     "e.prn",
     "Gr????e.prn"},
    {"C", "\xFF.prn", "?.prn"},
    {"C.UTF-8", "\xFF\xFE.prn", "\xEF\xBF\xBD\xEF\xBF\xBD.prn"},
};

TEST_F(CommandLine, TheFileNamedIsTheFileSentWhateverTheLocale) {
  // The port's device has such a name too.
  const std::string device = program_.dir().file("lp-\xC3\xA9\xFF");
  // Takes the place of the setting from SetUp, so `fifo_` plays no part in this test.
  program_.settings("parallel.device = " + device + "\n");
  for (const NameCase& c : kNameCases) {
    // The parentheses make a std::string first; two plain character pointers could not be added.
    SCOPED_TRACE(c.locale + (" " + c.decoy));
    // 131073 bytes against the five of the decoy, so sending the wrong file shows in the size
    // already.
    const std::string data = enginetest::pattern(0x20001, 3);
    testsupport::write_file(program_.dir().file(c.name), data);
    testsupport::write_file(program_.dir().file(c.decoy), "decoy");
    // LC_ALL outranks the other locale variables, and `start` drops an inherited entry of the same
    // name.
    const std::vector<std::string> env{std::string("LC_ALL=") + c.locale};
    FifoReader reader(device);
    EXPECT_EQ(program_.run({"/File:" + program_.dir().file(c.name), "/Port:PARALLEL"}, env), 0);
    EXPECT_TRUE(enginetest::SameBytes(reader.wait(), data));
    // With the named file gone, its decoy is still not sent.
    std::remove(program_.dir().file(c.name).c_str());
    // The first reader's thread ends when its writer closes, so another run needs a new reader.
    FifoReader second(device);
    EXPECT_EQ(program_.run({"/File:" + program_.dir().file(c.name), "/Port:PARALLEL"}, env), 1);
    EXPECT_EQ(second.received(), 0u);
  }
}

TEST_F(CommandLine, AnUpdateFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  const std::string silent = program_.dir().file("silent.fifo");
  const std::string chatty = program_.dir().file("chatty.fifo");
  // Nobody ever writes to this one: a plain blocking open for reading would wait for good.
  ASSERT_EQ(mkfifo(silent.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(chatty.c_str(), 0600), 0);
  // A writer that never ends.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // On Linux, opening a FIFO for both reading and writing does not wait for a peer. It also
    // keeps a read end open, so a write after the program has gone raises no SIGPIPE.
    int fd = open(chatty.c_str(), O_RDWR | O_CLOEXEC);
    const std::string block(4096, 'z');
    while (!stop) {
      // The timeout lets the loop look at `stop` again every 20 ms while the FIFO is full. POLLOUT
      // means room for PIPE_BUF bytes, 4096 on Linux, so the blocking write of one block does not
      // get stuck.
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 20) > 0) (void)!write(fd, block.data(), block.size());
    }
    close(fd);
  });
  FifoReader reader(fifo_);
  for (const std::string& path : {silent, chatty, std::string("/dev/zero")}) {
    // Started with a time limit instead of through `run`: a program that waits on the file, or
    // reads it without end, is killed after 20 seconds and gives -2, not 1.
    pid_t pid = program_.start({"/File:" + path, "/Port:PARALLEL"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ProgramCopy::wait_within(pid, 20000), 1) << path;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(reader.received(), 0u);
}

TEST_F(CommandLine, AFileCutShorterWhileItIsSentFailsWithOneAndNoSignal) {
  // 4 MiB is far more than the FIFO takes in, so with the reader held the send is still under way
  // when the file is cut.
  const std::string data = enginetest::pattern(4 << 20, 5);
  testsupport::write_file(file_, data);
  FifoReader reader(fifo_, /*held=*/true);
  pid_t pid = program_.start({"/File:" + file_, "/Port:PARALLEL"});
  ASSERT_GT(pid, 0);
  // Once the file is mapped, it loses all but its first bytes.
  const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
  // Looks for the file's path in the process's memory map, at most 2000 times with 5 ms between,
  // about ten seconds. The assertion after it tells a found mapping from time run out.
  for (int i = 0; i < 2000 && testsupport::read_file(maps).find(file_) == std::string::npos; ++i) {
    usleep(5000);
  }
  ASSERT_NE(testsupport::read_file(maps).find(file_), std::string::npos);
  // Touching a mapped page that lies wholly past the new end of the file raises SIGBUS.
  // `wait_within` would report a death by that signal as -1, so the expected 1 means the program
  // ended by itself.
  ASSERT_EQ(truncate(file_.c_str(), 4096), 0);
  // Only after the cut: released earlier, the program might send the whole file first.
  reader.release();
  EXPECT_EQ(ProgramCopy::wait_within(pid, 60000), 1);
  EXPECT_LT(reader.wait().size(), data.size());
}

TEST_F(CommandLine, AParallelPortWithoutReaderFails) {
  testsupport::write_file(file_, "data");
  // The FIFO is made by hand because a FifoReader would hold its read end open. `run` has no time
  // limit, so the program has to fail at once and not wait for a reader.
  mkfifo(fifo_.c_str(), 0600);
  EXPECT_EQ(program_.run({"/File:" + file_, "/Port:PARALLEL"}), 1);
}

TEST_F(CommandLine, ASecondInstanceEndsWithTwoAtOnceWhileTheFirstIsStuck) {
  const std::string data = enginetest::pattern(1 << 20);
  testsupport::write_file(file_, data);
  FifoReader reader(fifo_, /*held=*/true);
  pid_t first = program_.start({"/File:" + file_, "/Port:PARALLEL"});
  ASSERT_GT(first, 0);
  // The first one fills the FIFO and then waits for the held reader.
  usleep(500000);
  // With WNOHANG, 0 means that the child exists and has not ended, so the first instance still
  // runs when the second starts.
  ASSERT_EQ(waitpid(first, nullptr, WNOHANG), 0);
  EXPECT_EQ(program_.run({"/File:" + file_, "/Port:PARALLEL"}), 2);
  // Such an argument alone ends with 1 when no other instance runs, as the test of bad switches
  // shows. Getting 2 here means that the running instance counts before the switches do.
  EXPECT_EQ(program_.run({"anything"}), 2);
  reader.release();
  EXPECT_EQ(ProgramCopy::wait(first), 0);
  EXPECT_TRUE(enginetest::SameBytes(reader.wait(), data));
}

// The switches are complete, unlike the LAN row among the bad ones, and the fixture's ProgramCopy
// is made without a device library.
TEST_F(CommandLine, LanWithoutTheDeviceLibraryFails) {
  testsupport::write_file(file_, "data");
  EXPECT_EQ(program_.run({"/File:" + file_, "/Port:LAN", "/Opt:127.0.0.1"}), 1);
}

TEST_F(CommandLine, SendsTheFileUnchangedToAUsbPrinter) {
  namespace fs = std::filesystem;
  const std::string root = program_.dir().file("root");
  fs::create_directories(root + "/sys/class/usbmisc/lp3/device");
  // The folder must be there before the FifoReader below makes its FIFO in it.
  fs::create_directories(root + "/dev/usb");
  testsupport::write_file(root + "/sys/class/usbmisc/lp3/device/ieee1284_id",
                          "MFG:Norvoteka;CMD:PJL;MDL:TK-5000;CLS:PRINTER;");
  program_.usb_settings("root = " + root + "\n");
  const std::string data = enginetest::pattern(0x20000 * 2 + 5, 7);
  testsupport::write_file(file_, data);
  FifoReader reader(root + "/dev/usb/lp3");
  // The switch names the device without the root, while the bytes arrive at the FIFO under the
  // root. The full path, tried last, is refused although that FIFO exists and still has a reader.
  EXPECT_EQ(program_.run({"/File:" + file_, "/Port:USB", "/Opt:/dev/usb/lp3"}), 0);
  EXPECT_TRUE(enginetest::SameBytes(reader.wait(), data));
  // A device name that enumeration does not report is never opened.
  EXPECT_EQ(program_.run({"/File:" + file_, "/Port:USB", "/Opt:" + root + "/dev/usb/lp3"}), 1);
}

// The shared objects a process has mapped.
std::vector<std::string> MappedObjects(pid_t pid) {
  std::vector<std::string> objects;
  std::istringstream maps(testsupport::read_file("/proc/" + std::to_string(pid) + "/maps"));
  for (std::string line; std::getline(maps, line);) {
    // The columns before the path hold no slash, so the first one begins the path. Anonymous
    // memory and entries such as [heap] have none and are skipped.
    std::size_t slash = line.find('/');
    if (slash == std::string::npos || line.find(".so", slash) == std::string::npos) continue;
    std::string object = line.substr(slash);
    // A library is mapped in several pieces, one line each, but is listed once.
    if (std::find(objects.begin(), objects.end(), object) == objects.end()) {
      objects.push_back(object);
    }
  }
  return objects;
}

TEST_F(CommandLine, ASendMapsNoWindowLibraryEvenWithTheWizardLibraryBesideIt) {
  std::filesystem::copy_file(WIZARD_LIBRARY, program_.dir().file("libganlet_wizard.so"));
  const std::string data = enginetest::pattern(1 << 20, 3);
  testsupport::write_file(file_, data);
  FifoReader reader(fifo_, /*held=*/true);
  pid_t pid = program_.start({"/File:" + file_, "/Port:PARALLEL"});
  ASSERT_GT(pid, 0);
  // Bytes waiting in the FIFO: the program is in its send, past every load.
  int peek = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(peek, 0);
  pollfd p{peek, POLLIN, 0};
  // This only waits for bytes and reads none, so the held reader still gets the whole file for the
  // comparison below.
  ASSERT_EQ(poll(&p, 1, 60000), 1);
  std::vector<std::string> objects = MappedObjects(pid);
  close(peek);
  reader.release();
  EXPECT_EQ(ProgramCopy::wait(pid), 0);
  EXPECT_TRUE(enginetest::SameBytes(reader.wait(), data));

  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(objects.empty());
  for (const std::string& object : objects) {
    for (const char* gui : {"libQt", "libganlet_wizard", "libX11", "libxcb", "libGL", "libicu"}) {
      EXPECT_EQ(object.find(gui), std::string::npos) << object;
    }
  }
}

// What a binary links, the whole tree, as the loader resolves it.
std::string LinkedLibraries(const std::string& binary) {
  std::string output;
  // EXPECT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(testsupport::run_command({"ldd", binary}, &output), 0) << output;
  return output;
}

TEST(Linking, TheProgramAndTheEngineLibraryLinkNoQtButTheWizardLibraryDoes) {
  for (const char* binary : {GANLET_BINARY, ENGINE_LIBRARY}) {
    std::string linked = LinkedLibraries(binary);
    // Finding libc shows that the output really is a list of libraries, so that the missing libQt
    // means something.
    EXPECT_NE(linked.find("libc.so"), std::string::npos) << binary << ":\n" << linked;
    EXPECT_EQ(linked.find("libQt"), std::string::npos) << binary << ":\n" << linked;
  }
  std::string wizard = LinkedLibraries(WIZARD_LIBRARY);
  EXPECT_NE(wizard.find("libQt6Widgets"), std::string::npos) << wizard;
  EXPECT_NE(wizard.find("libganlet_engine.so"), std::string::npos) << wizard;
}

// The files of the libraries in ldd's list.
std::vector<std::string> LibraryFiles(const std::string& ldd_output) {
  std::vector<std::string> files;
  std::istringstream lines(ldd_output);
  for (std::string line; std::getline(lines, line);) {
    // From "libm.so.6 => /lib/libm.so.6 (0x7f00)" this takes "/lib/libm.so.6": the path starts
    // three characters after the arrow does and ends at the next space. Lines without a path after
    // an arrow, such as the loader's own or "not found", are left out.
    std::size_t arrow = line.find("=> /");
    if (arrow == std::string::npos) continue;
    std::string file = line.substr(arrow + 3);
    files.push_back(file.substr(0, file.find(' ')));
  }
  return files;
}

// In a mount namespace of the test's own, every library that the wizard
// library brings in and the program does not (Qt and what it needs) is made
// unloadable, an empty file over it: the machine as a server without GUI
// libraries would be. The tools that do the hiding keep theirs.
TEST_F(CommandLine, ASendWorksWhereTheGuiLibrariesAreAbsent) {
  std::filesystem::copy_file(WIZARD_LIBRARY, program_.dir().file("libganlet_wizard.so"));
  std::vector<std::string> kept = LibraryFiles(LinkedLibraries(GANLET_BINARY));
  for (const char* tool : {"mount", "sh"}) {
    for (const std::string& lib : LibraryFiles(LinkedLibraries(testsupport::find_program(tool)))) {
      kept.push_back(lib);
    }
  }
  std::string hide;
  for (const std::string& lib : LibraryFiles(LinkedLibraries(WIZARD_LIBRARY))) {
    if (std::find(kept.begin(), kept.end(), lib) != kept.end()) continue;
    // Each command ends in "&&", so the program starts only if every mount before it worked.
    hide += "mount --bind /dev/null '" + lib + "' && ";
  }
  ASSERT_NE(hide.find("libQt6Widgets"), std::string::npos) << hide;
  std::vector<std::string> unshare = {"unshare", "--mount"};
  // Mounting needs root's rights; an ordinary user gets them inside a user namespace of its own.
  if (getuid() != 0) unshare.push_back("--map-root-user");
  std::vector<std::string> probe = unshare;
  probe.push_back("true");
  // Trying the namespace with `true` first keeps a machine that forbids it apart from a send that
  // fails.
  if (testsupport::run_command(probe) != 0) {
    if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true") {
      FAIL() << "mount namespaces are unavailable, and CI requires them";
    }
    GTEST_SKIP() << "mount namespaces are unavailable";
  }
  auto in_namespace = [&](const std::string& then, std::string* output) {
    std::vector<std::string> argv = unshare;
    // After the script, "sh" becomes $0, the program $1, the two switches $2 and $3, and the
    // program's folder $4. Each call enters a new namespace and so hides the libraries again.
    argv.insert(argv.end(), {"sh", "-c", hide + then, "sh", program_.dir().file("ganlet"),
                             "/File:" + file_, "/Port:PARALLEL", program_.dir().path()});
    return testsupport::run_command(argv, output,
                                    {"XDG_RUNTIME_DIR=" + program_.dir().file("run"),
                                     "QT_QPA_PLATFORM=offscreen", "DISPLAY=", "WAYLAND_DISPLAY="});
  };

  const std::string data = enginetest::pattern(0x20000 + 17, 5);
  testsupport::write_file(file_, data);
  std::string output;
  {
    // The block ends this reader before the wizard run, which sends nothing.
    FifoReader reader(fifo_);
    EXPECT_EQ(in_namespace("exec \"$1\" \"$2\" \"$3\"", &output), 0) << output;
    EXPECT_TRUE(enginetest::SameBytes(reader.wait(), data));
  }
  // The same namespace in wizard mode: the wizard library cannot be loaded
  // there, which the run says, and its box goes to standard error.
  EXPECT_EQ(in_namespace("cd \"$4\" && exec \"$1\"", &output), 0) << output;
  EXPECT_NE(output.find("the wizard's library cannot be loaded: "), std::string::npos) << output;
  EXPECT_NE(output.find("Confirm INI file: Cannot find INI file."), std::string::npos) << output;
}

TEST(CommandLineUsb, WithoutTheUsbLibraryUsbFails) {
  // Without the USB library in its folder, the program must fail even though all three switches
  // are given.
  ProgramCopy program(/*with_usb=*/false);
  std::string file = program.dir().file("u.prn");
  testsupport::write_file(file, "data");
  EXPECT_EQ(program.run({"/File:" + file, "/Port:USB", "/Opt:/dev/usb/lp0"}), 1);
}

}  // namespace
