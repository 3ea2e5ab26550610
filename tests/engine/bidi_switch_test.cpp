// The printer-queue switch against a private CUPS server: which queues go
// off and come back, the state file that survives a killed run, and the
// cases with no server at all.
#include "updater/engine/bidi_switch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>

#include "engine/helpers.h"
#include "platform/instance_guard.h"
#include "platform/last_error.h"
#include "platform/settings.h"
#include "support/cupsd_fixture.h"
#include "support/scoped_env.h"
#include "updater/engine/ganlet_app.h"
#include "updater/engine/heap.h"

namespace {

using States = std::map<std::string, bool>;

struct QueueSpec {
  const char* name;
  std::string uri;
  bool stopped;
};

class QueueSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    CacheProcessHeap();
    ClearBidiPrinterNames();
    device_ = dir_.file("lp0");
    testsupport::write_file(device_, "");
    symlink(device_.c_str(), dir_.file("lp0-link").c_str());
    testsupport::write_file(dir_.file("ganlet.conf"), "parallel.device = " + device_ + "\n");
    platform::use_tool_settings_file(dir_.file("ganlet.conf"));
    state_ = dir_.file("stopped-queues");
    SetBidiStateFilePath(state_);
    std::string error;
    ASSERT_TRUE(cupsd_.start(&error)) << error;
    server_ = std::make_unique<testsupport::ScopedEnv>("CUPS_SERVER", cupsd_.socket_path());
  }
  void TearDown() override { ClearBidiPrinterNames(); }

  // The queues every test starts with: some on each kind of port, running
  // and stopped, and some on no port of the tool's.
  std::vector<QueueSpec> queues() const {
    return {
        {"usb_one", "usb://Norv/One?serial=A1", false},
        {"usb_off", "usb://Norv/Off", true},
        {"lpt", "parallel:" + device_, false},
        {"lpt_file", "file://" + device_, false},
        {"lpt_link", "parallel:" + dir_.file("lp0-link"), false},
        {"lpt_off", "parallel:" + device_, true},
        {"lpt_other", "parallel:/dev/lp1", false},
        {"net", "socket://127.0.0.1:9100", false},
        {"usb_two", "usb://Norv/Two", false},
    };
  }
  void AddQueues() {
    for (const QueueSpec& q : queues()) {
      std::string error;
      ASSERT_TRUE(cupsd_.add_queue(q.name, q.uri, q.stopped, &error)) << error;
    }
  }
  States Initial() const {
    States s;
    for (const QueueSpec& q : queues()) s[q.name] = q.stopped;
    return s;
  }
  static States With(States s, const std::vector<std::string>& stopped) {
    for (const std::string& name : stopped) s[name] = true;
    return s;
  }
  static std::vector<std::string> Remembered() {
    std::vector<std::string> names;
    for (const NameDataBase& n : g_BidiPrinterNames) names.emplace_back(n.m_pszName);
    return names;
  }
  std::string StateFile() const {
    return std::filesystem::exists(state_) ? testsupport::read_file(state_) : "(none)";
  }

  testsupport::TempDir dir_;
  std::string device_;
  std::string state_;
  testsupport::Cupsd cupsd_;
  std::unique_ptr<testsupport::ScopedEnv> server_;
};

TEST_F(QueueSwitch, OffStopsTheRunningQueuesOfThePortAndBackResumesExactlyThose) {
  AddQueues();
  struct Case {
    int kind;
    std::vector<std::string> stopped;
  };
  const Case cases[] = {
      {BIDI_PORT_USB, {"usb_one", "usb_two"}},
      {BIDI_PORT_PARALLEL, {"lpt", "lpt_file", "lpt_link"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(DisableBidiForPort(c.kind), 1);
    EXPECT_EQ(cupsd_.stopped_queues(), With(Initial(), c.stopped));
    // Remembered in the server's order, here and in the state file.
    std::vector<std::string> names = Remembered();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.stopped);
    std::string listed;
    for (const std::string& n : Remembered()) listed += n + "\n";
    EXPECT_EQ(StateFile(), listed);
    struct stat st {};
    ASSERT_EQ(lstat(state_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_EQ(RestoreBidi(), 1);
    EXPECT_EQ(cupsd_.stopped_queues(), Initial());
    EXPECT_TRUE(g_BidiPrinterNames.empty());
    EXPECT_EQ(StateFile(), "(none)");
  }
  // A switch back with nothing remembered changes nothing.
  ASSERT_TRUE(cupsd_.set_stopped("net", true));
  EXPECT_EQ(RestoreBidi(), 1);
  EXPECT_EQ(cupsd_.stopped_queues(), With(Initial(), {"net"}));
}

TEST_F(QueueSwitch, WithoutAnyQueueOrServerBothStepsSucceedAndChangeNothing) {
  EXPECT_EQ(DisableBidiForPort(BIDI_PORT_USB), 1);  // a server without queues
  EXPECT_TRUE(g_BidiPrinterNames.empty());
  cupsd_.stop();
  for (int kind : {BIDI_PORT_USB, BIDI_PORT_PARALLEL}) {
    EXPECT_EQ(DisableBidiForPort(kind), 1);
    EXPECT_TRUE(g_BidiPrinterNames.empty());
    EXPECT_EQ(RestoreBidi(), 1);
  }
  testsupport::ScopedEnv nowhere("CUPS_SERVER", dir_.file("no-server.sock"));
  EXPECT_EQ(DisableBidiForPort(BIDI_PORT_PARALLEL), 1);
  EXPECT_EQ(StateFile(), "(none)");
}

TEST_F(QueueSwitch, AQueueThatRefusesEndsTheSwitchOffAndTheSwitchBackStillResumesTheOthers) {
  AddQueues();
  // The server refuses to stop "lpt_file" only: it would want a password.
  cupsd_.stop();
  cupsd_.set_extra_config(
      "<Policy refuse>\n  <Limit Pause-Printer>\n    AuthType Basic\n"
      "    Require user ganlet-nobody\n  </Limit>\n"
      "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  std::string error;
  ASSERT_TRUE(cupsd_.start(&error)) << error;
  ASSERT_EQ(cupsd_.stopped_queues(), Initial());
  ASSERT_EQ(cupsd_.run_tool({"lpadmin", "-p", "lpt_file", "-o", "printer-op-policy=refuse"}), 0);

  platform::SetLastError(0);
  EXPECT_EQ(DisableBidiForPort(BIDI_PORT_PARALLEL), 0);
  EXPECT_NE(platform::GetLastError(), platform::ERROR_INSUFFICIENT_BUFFER);
  // "lpt" came before it and stays off; "lpt_link" after it was not reached.
  EXPECT_EQ(cupsd_.stopped_queues(), With(Initial(), {"lpt"}));
  EXPECT_EQ(Remembered(), (std::vector<std::string>{"lpt", "lpt_file"}));
  EXPECT_EQ(RestoreBidi(), 1);
  EXPECT_EQ(cupsd_.stopped_queues(), Initial());
  EXPECT_EQ(StateFile(), "(none)");
}

TEST_F(QueueSwitch, MemoryRunningOutStopsNothingThatIsNotRemembered) {
  AddQueues();
  platform::SetLastError(0);
  HeapFailAllocation(1);
  EXPECT_EQ(DisableBidiForPort(BIDI_PORT_USB), 0);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(cupsd_.stopped_queues(), Initial());
  EXPECT_TRUE(g_BidiPrinterNames.empty());
  // The second name cannot be kept: the first queue is off and remembered.
  HeapFailAllocation(2);
  EXPECT_EQ(DisableBidiForPort(BIDI_PORT_USB), 0);
  EXPECT_EQ(Remembered(), std::vector<std::string>{"usb_one"});
  EXPECT_EQ(cupsd_.stopped_queues(), With(Initial(), {"usb_one"}));
  EXPECT_EQ(RestoreBidi(), 1);
  EXPECT_EQ(cupsd_.stopped_queues(), Initial());
}

// A run killed between the two steps: the next start of the tool resumes
// what it stopped, and only that.
TEST_F(QueueSwitch, TheNextStartResumesTheQueuesOfARunThatWasKilled) {
  AddQueues();
  const std::string stateHome = dir_.file("state");
  const std::string stateFile = stateHome + "/ganlet/stopped-queues";
  std::filesystem::create_directories(stateHome + "/ganlet");
  chmod((stateHome + "/ganlet").c_str(), 0700);
  SetBidiStateFilePath(stateFile);
  pid_t child = fork();
  if (child == 0) {
    DisableBidiForPort(BIDI_PORT_PARALLEL);
    raise(SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const States killed = With(Initial(), {"lpt", "lpt_file", "lpt_link"});
  EXPECT_EQ(cupsd_.stopped_queues(), killed);

  enginetest::ProgramCopy program;
  const std::vector<std::string> env = {"CUPS_SERVER=" + cupsd_.socket_path(),
                                        "XDG_STATE_HOME=" + stateHome};
  const std::vector<std::string> args = {"/Port:PARALLEL", "/File:" + dir_.file("missing")};
  {
    // An instance that finds another one running leaves them alone: that
    // one may be sending.
    auto other = platform::InstanceGuard::create_in(program.dir().file("run"), kGanletMutexName);
    ASSERT_TRUE(other);
    EXPECT_EQ(enginetest::ProgramCopy::wait(program.start(args, env)), 2);
    EXPECT_EQ(cupsd_.stopped_queues(), killed);
  }
  EXPECT_EQ(enginetest::ProgramCopy::wait(program.start(args, env)), 1);
  EXPECT_EQ(cupsd_.stopped_queues(), Initial());
  EXPECT_FALSE(std::filesystem::exists(stateFile));
}

TEST_F(QueueSwitch, AStartWithoutTheServerKeepsTheListForTheRunsOwnSwitchBack) {
  AddQueues();
  ASSERT_EQ(DisableBidiForPort(BIDI_PORT_USB), 1);
  ClearBidiPrinterNames();  // as a run that ended without switching back
  const std::string listed = StateFile();
  ASSERT_EQ(listed, "usb_one\nusb_two\n");
  {
    testsupport::ScopedEnv nowhere("CUPS_SERVER", dir_.file("no-server.sock"));
    EXPECT_EQ(ResumeQueuesOfEarlierRun(), 1);
  }
  EXPECT_EQ(StateFile(), listed);
  EXPECT_EQ(Remembered(), (std::vector<std::string>{"usb_one", "usb_two"}));
  // The run's own switch back finds the server again.
  EXPECT_EQ(RestoreBidi(), 1);
  EXPECT_EQ(cupsd_.stopped_queues(), Initial());
  EXPECT_EQ(StateFile(), "(none)");
  // A queue gone meanwhile is simply not found again.
  ASSERT_EQ(DisableBidiForPort(BIDI_PORT_USB), 1);
  ClearBidiPrinterNames();
  ASSERT_EQ(cupsd_.run_tool({"lpadmin", "-x", "usb_one"}), 0);
  EXPECT_EQ(ResumeQueuesOfEarlierRun(), 1);
  EXPECT_TRUE(g_BidiPrinterNames.empty());
  EXPECT_FALSE(cupsd_.stopped_queues()["usb_two"]);
  EXPECT_EQ(StateFile(), "(none)");
}

}  // namespace
