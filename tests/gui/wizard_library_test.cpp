// The wizard library as the program loads it, and wizard mode run where no
// one can answer a box: the box goes to standard error and the run ends.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/library.h"
#include "support/command.h"
#include "support/temp_dir.h"
#include "updater/engine/wizard_ui.h"

namespace {

std::string WizardLibraryPath() {
  return (std::filesystem::path(GANLET_BINARY).parent_path() / "libganlet_wizard.so").string();
}

TEST(WizardLibrary, RefusesAnotherVersionAndAnswersBoxesOnStandardErrorWithoutDisplay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string error;
  auto library = platform::Library::load_path(WizardLibraryPath(),
                                              platform::Library::Lifetime::Process, &error);
  ASSERT_TRUE(library) << error;
  auto create = library->function<WizardCreateFn>(kWizardCreateName);
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create(kWizardUiVersion + 1), nullptr);
  EXPECT_EXIT(
      {
        // CTest chose the offscreen platform: no one could answer a window there.
        std::unique_ptr<IWizardUi> ui(create(kWizardUiVersion));
        platform::MessageBoxRequest box;
        box.caption = u"Printer";
        box.text = u"Go on?";
        box.buttons = platform::BoxButtons::OkCancel;
        int answer = ui != nullptr ? ui->ShowBox(box) : 100;
        std::exit(QCoreApplication::instance() == nullptr ? answer : 101);
      },
      testing::ExitedWithCode(IDCANCEL), "Printer: Go on\\?");
}

// Wizard mode started in an empty folder: its first check finds no
// configuration file and shows its box.
TEST(UnattendedWizard, WithoutARealDisplayTheBoxGoesToStandardErrorAndTheRunEnds) {
  testsupport::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("run").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.file("work").c_str(), 0700), 0);
  // A compositor that accepts connections and never speaks: were Qt started
  // on it, the run would hang; offscreen must not count as a display even so.
  int compositor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, dir.file("wayland-1").c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(compositor, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(compositor, 4), 0);

  struct Case {
    const char* what;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"offscreen", {"QT_QPA_PLATFORM=offscreen", "DISPLAY=", "WAYLAND_DISPLAY="}},
      {"offscreen beside a compositor",
       {"QT_QPA_PLATFORM=offscreen", "DISPLAY=", "WAYLAND_DISPLAY=" + dir.file("wayland-1")}},
      {"an X display no server answers",
       {"QT_QPA_PLATFORM=", "DISPLAY=" + dir.file("no-x-server") + ":0", "WAYLAND_DISPLAY="}},
      {"a Wayland display no compositor answers",
       {"QT_QPA_PLATFORM=wayland", "DISPLAY=", "WAYLAND_DISPLAY=" + dir.file("no-compositor")}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = c.env;
    env.push_back("XDG_RUNTIME_DIR=" + dir.file("run"));
    std::string output;
    // A box that waits for an answer would hold the run until the time-out.
    int status = testsupport::run_command(
        {"timeout", "-k", "5", "120", "sh", "-c", "cd \"$1\" && exec \"$2\"", "sh",
         dir.file("work"), GANLET_BINARY},
        &output, env);
    EXPECT_EQ(status, 0) << c.what << ": " << output;
    EXPECT_NE(output.find("Confirm INI file: Cannot find INI file."), std::string::npos)
        << c.what << ": " << output;
  }
  close(compositor);
}

}  // namespace
