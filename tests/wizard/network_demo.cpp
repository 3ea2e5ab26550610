// ganlet-demo FOLDER [PICTURES]: a network update to watch, against the printer lab.
// FOLDER holds the tool (ganlet and its libraries), NORVOTEKA.INI and the
// update file it names (scripts/demo.sh prepares it). The lab's printers
// start on a private network; the wizard runs inside that network: on the
// user's display when there is one (the user operates it), else offscreen
// with a scripted operator that prints each page and saves its picture into
// PICTURES (default FOLDER/screenshots). Then every printer is reported: whether the file
// arrived unchanged and the version it reports now; last, a command-line
// send to one printer. Needs the rights of ganlet-lab (run it through
// tests/support/in_netns.sh).
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "list_clicks.h"
#include "platform/display.h"
#include "platform/gui/qt_bridge.h"
#include "support/lab/lab.h"
#include "support/temp_dir.h"
#include "updater/engine/config_file.h"
#include "updater/engine/ganlet_app.h"
#include "updater/engine/res_string.h"
#include "updater/engine/wizard_ui.h"
#include "updater/ui/dialog_templates.h"
#include "updater/ui/page_network.h"
#include "updater/ui/pro_sheet.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

namespace {

namespace lab = testsupport::lab;

std::string g_folder;
std::string g_pictures;
int g_picture = 0;

// The engine's texts are UTF-16; printf gets them as UTF-8.
std::string Narrow(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

// Pending events run first so that the window is painted before it is grabbed. The number rises
// even when nothing is saved, so a gap in the numbering shows a missing picture. The target folder
// must exist, since saving does not create it.
void Save(QWidget* window, const std::string& name) {
  QCoreApplication::processEvents();
  const std::string path = g_pictures + "/" + std::to_string(++g_picture) + "-" + name + ".png";
  if (window != nullptr && window->grab().save(QString::fromStdString(path)))
    std::printf("    picture: %s\n", path.c_str());
}

// The operator: boxes are printed and answered OK.
class ScriptedUi final : public IWizardUi {
 public:
  // Returning at once keeps the unattended run from waiting at a box.
  int ShowBox(const platform::MessageBoxRequest& box) override {
    std::printf("  box \"%s\": %s\n", Narrow(box.caption).c_str(), Narrow(box.text).c_str());
    return IDOK;
  }
  // Nothing to do here: RunScripted builds the sheet and runs it itself.
  void RunWizardSheet() override {}
};

// Prints the title of the active page and, if it is one of the network pages, its list; for the
// other pages the title is all there is.
void PrintPage(CProSheet& sheet, const char* what) {
  std::printf("\n%s\n", what);
  CPropertyPage* page = sheet.GetActivePage();
  if (page == nullptr) return;
  const std::u16string title = page->GetDlgItemText(IDC_TITLE);
  if (!title.empty()) std::printf("  %s\n", Narrow(title).c_str());
  for (int i = 0; i < kTransportPages; ++i) {
    if (page != &sheet.m_pagesNetwork[i]) continue;
    const CNetworkPrinterList& list = sheet.m_pagesNetwork[i].m_list;
    for (int r = 0; r < list.GetItemCount(); ++r) {
      // The check box is a state image whose number, counted from 1, sits in bits 12 to 15. A
      // state of 0x2000 gives 2, a checked box; 0 means that the row has no box.
      const int image = static_cast<int>(list.GetItemState(r, LVIS_STATEIMAGEMASK) >> 12);
      static const char* const boxes[] = {"", "[ ]", "[x]", "[#]", "[-]"};
      std::printf("  %s", image >= 1 && image <= 4 ? boxes[image] : "   ");
      for (int c = 1; c <= 5; ++c) std::printf("  %-16s", Narrow(list.GetItemText(r, c)).c_str());
      std::printf("\n");
    }
  }
}

// Null when the sheet has no such control or it is not a push button. Usable accepts null, but the
// steps that click straight away need the button to exist.
QPushButton* SheetButton(CProSheet& sheet, int id) {
  CWnd* b = sheet.GetDlgItem(id);
  return b != nullptr ? qobject_cast<QPushButton*>(b->GetSafeHwnd()) : nullptr;
}

bool Usable(QPushButton* b) { return b != nullptr && b->isVisible() && b->isEnabled(); }

// Joins the cells of the active network page so that two moments can be compared. The separator
// keeps "1", "23" apart from "12", "3". Check marks are not part of it, and on other pages it is
// empty.
std::string Snapshot(CProSheet& sheet) {
  std::string out;
  for (CPageNetwork& page : sheet.m_pagesNetwork) {
    if (sheet.GetActivePage() != &page) continue;
    for (int r = 0; r < page.m_list.GetItemCount(); ++r) {
      for (int c = 1; c <= 5; ++c) out += Narrow(page.m_list.GetItemText(r, c)) + "|";
    }
  }
  return out;
}

// Waits for the button, letting the page's timers run; prints the list each
// time it changes.
bool WaitFor(CProSheet& sheet, int id, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string shown = Snapshot(sheet);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    // Tested before the list is compared, so a change that arrives together with the button is not
    // printed here; the caller prints the page after the wait.
    if (Usable(SheetButton(sheet, id))) return true;
    const std::string now = Snapshot(sheet);
    if (now != shown) {
      shown = now;
      PrintPage(sheet, "A follow-up poll:");
    }
  }
  return false;
}

// One run of the wizard, driven step by step.
int RunScripted(CGanletApp& app) {
  RegisterWizardResources();
  CProSheet sheet(u"TekaTool", nullptr, 0);
  sheet.m_nCurrentFile = 0;
  sheet.SetWizardMode();
  bool failed = false;
  std::vector<std::function<bool()>> steps = {
      [&] {
        PrintPage(sheet, "The port-choice page: the network is chosen; Next.");
        Save(sheet.GetSafeHwnd(), "choice");
        SheetButton(sheet, ID_WIZNEXT)->click();
        return true;
      },
      [&] {
        // Each file has two neighbouring network pages, the sending one first: file 0 uses index
        // 0, file 1 would use index 2.
        CPageNetwork& send = sheet.m_pagesNetwork[2 * sheet.m_nCurrentFile];
        PrintPage(sheet, "The send page, after the search ([-] cannot be chosen):");
        for (int r = 0; r < send.m_list.GetItemCount(); ++r) {
          // A click toggles the box, so rows already checked are left alone.
          if (!send.m_list.GetItemCheck(r)) wizardtest::ClickCheckBox(send.m_list, r);
        }
        PrintPage(sheet, "Every printer that can take the file is checked; Next sends.");
        Save(sheet.GetSafeHwnd(), "send");
        if (!Usable(SheetButton(sheet, ID_WIZNEXT))) return false;
        // The sending dialog's picture, taken inside its own loop.
        QTimer::singleShot(100, [] {
          QWidget* dialog = QApplication::activeModalWidget();
          const std::u16string caption = UiText(g_UILangID, IDS_SENDING_CAPTION);
          if (dialog != nullptr && dialog->windowTitle() == QString::fromStdU16String(caption))
            Save(dialog, "sending");
        });
        SheetButton(sheet, ID_WIZNEXT)->click();
        return true;
      },
      [&] {
        PrintPage(sheet,
                  "The result page: the printers restart, their versions are asked "
                  "every 30 s.");
        Save(sheet.GetSafeHwnd(), "result");
        // The wait is a minute longer than the configured time-out, so the page can reach its own
        // decision first: 300 s would give 360 s here.
        if (!WaitFor(sheet, ID_WIZNEXT, static_cast<int>(app.m_nTimeout) + 60)) return false;
        PrintPage(sheet, "Every printer is decided; Next.");
        Save(sheet.GetSafeHwnd(), "decided");
        SheetButton(sheet, ID_WIZNEXT)->click();
        return true;
      },
      [&] {
        PrintPage(sheet, "The finish page.");
        Save(sheet.GetSafeHwnd(), "finish");
        if (!Usable(SheetButton(sheet, ID_WIZFINISH))) return false;
        SheetButton(sheet, ID_WIZFINISH)->click();
        return true;
      }};
  // The step index is shared with the handler and captured by value, as is the timer. The sheet,
  // the steps and the failure flag are captured by reference and must outlive the ticks.
  auto at = std::make_shared<std::size_t>(0);
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [&, at, timer] {
    // A tick before the sheet has its window is skipped; the timer keeps running and tries again.
    if (sheet.GetSafeHwnd() == nullptr) return;
    // A failed step is dealt with on the following tick: the timer is disposed of and the sheet is
    // cancelled, which lets DoModal return.
    if (*at >= steps.size() || failed) {
      timer->deleteLater();
      if (failed) sheet.EndDialog(IDCANCEL);
      return;
    }
    // Steps run event loops of their own, in WaitFor and in the sending dialog. A timer still
    // running would start the next step in the middle of this one.
    timer->stop();
    // The index moves on before the step runs, so no step is repeated, not even a failed one.
    if (!steps[(*at)++]()) failed = true;
    timer->start(200);
  });
  timer->start(200);
  const INT_PTR end = sheet.DoModal();
  return end == ID_WIZFINISH && !failed ? 0 : 1;
}

// Takes the text after the word and a blank, up to a comma or closing bracket. In "(ESS
// 01.40.00,X)" the word is at 1, so the version starts at 5 and ends before 13: "01.40.00".
// Without either mark the rest of the text is taken; without the word the result is "?".
std::string VersionOf(const std::string& description, const std::string& word) {
  const std::size_t at = description.find(word + " ");
  if (at == std::string::npos) return "?";
  const std::size_t from = at + word.size() + 1;
  return description.substr(from, description.find_first_of(",)", from) - from);
}

}  // namespace

// Exits with 2 for wrong usage and 1 when the lab cannot be prepared. It exits with 0 only if the
// wizard ended well, the command-line send returned 0 and its file arrived unchanged.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: ganlet-demo FOLDER [PICTURES]\n");
    return 2;
  }
  g_folder = argv[1];
  g_pictures = argc == 3 ? argv[2] : g_folder + "/screenshots";
  // Decided before QT_QPA_PLATFORM is changed and before the lab's network is entered, so it
  // judges the environment the demo was started in.
  const bool display = platform::real_display_reachable(platform::DisplayEnvironment::current());
  std::string text;
  lab::LabSpec spec;
  std::string error;
  if (!lab::parse_description(testsupport::read_file(g_folder + "/office.lab"), &spec, &error)) {
    std::fprintf(stderr, "ganlet-demo: office.lab: %s\n", error.c_str());
    return 1;
  }
  lab::Lab office;
  if (!office.start(spec, &error)) {
    std::fprintf(stderr, "ganlet-demo: the lab did not start: %s\n", error.c_str());
    return 1;
  }
  std::printf("A private network with %zu simulated printers:\n", office.size());
  for (std::size_t i = 0; i < office.size(); ++i) {
    std::printf("  %s  %-16s %s\n", office.address(i).ipv4.c_str(), spec.printers[i].model.c_str(),
                office.state(i)->description.c_str());
  }
  // Declared after the lab and therefore destroyed before it, while the lab still exists.
  lab::InLab in(office);
  if (!in.ok() || chdir(g_folder.c_str()) != 0) return 1;

  // Failure until proven otherwise, so each path that does not reach the end of the wizard counts
  // as failed.
  int wizard = 1;
  if (display) {
    std::printf(
        "\nThe wizard opens on your display: choose the network, check printers, "
        "Next.\n");
    const pid_t pid = office.spawn({g_folder + "/ganlet"}, {}, 1);
    int status = 0;
    // A normal exit is enough, whatever its code, as the user may close the wizard at will; being
    // ended by a signal is a failure.
    if (pid > 0 && waitpid(pid, &status, 0) == pid) wizard = WIFEXITED(status) ? 0 : 1;
  } else {
    std::printf("\nNo display: the wizard runs offscreen, a script operates it.\n");
    // Qt chooses its platform when the QApplication is constructed, so this has to come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The offscreen platform says so for every window it shows.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      if (!text.contains(QLatin1String("propagateSizeHints")))
        std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    // QApplication keeps a reference to argc and uses argv for its whole life, so both need
    // storage that outlasts it.
    static int qtArgc = 1;
    static char name[] = "ganlet-demo";
    static char* qtArgv[] = {name, nullptr};
    QApplication qt(qtArgc, qtArgv);
    ScriptedUi ui;
    SetWizardUi(&ui);
    CGanletApp app;
    CacheProcessHeap();
    // Evaluated from left to right and ended by the first failure: the path must be built before
    // the keys are read, and the wizard runs only when all of them could be.
    if (app.IniFileExists() && BuildIniPath(app.m_szIniPath, &app.m_strIniPathBytes) &&
        app.ReadPortKey() != 0 && app.ReadModelKey() && app.ReadFileKeys() && app.ReadIdKey() &&
        app.ReadTimeoutKey()) {
      wizard = RunScripted(app);
    }
    app.ExitInstance();
    // The interface is a local object; the pointer is withdrawn while it still exists.
    SetWizardUi(nullptr);
  }

  const std::string file = testsupport::read_file(g_folder + "/update.prn");
  std::printf("\nWhat the printers received (%zu bytes were sent), and their versions now:\n",
              file.size());
  for (std::size_t i = 0; i < office.size(); ++i) {
    const auto received = office.received(i);
    const auto state = office.state(i);
    std::string what = "nothing";
    // Only the last delivery is compared, byte for byte, with the file.
    if (!received.empty()) what = received.back() == file ? "the file, unchanged" : "other bytes";
    const std::string description = state ? state->description : "";
    std::printf("  %-16s %-20s controller %s\n", office.address(i).ipv4.c_str(), what.c_str(),
                VersionOf(description, "ESS").c_str());
  }

  const std::string target = office.address(0).ipv4;
  std::printf("\nA command-line send: ganlet /File:update.prn /Port:LAN /Opt:%s\n", target.c_str());
  // The wizard may already have sent the same file to this printer. Counting first makes sure that
  // exactly one new delivery is credited to the command line: with one before, there must be two
  // afterwards.
  const std::size_t before = office.received(0).size();
  const int rc = office.run(
      {g_folder + "/ganlet", "/File:" + g_folder + "/update.prn", "/Port:LAN", "/Opt:" + target},
      &text);
  const auto received = office.received(0);
  const bool arrived = received.size() == before + 1 && received.back() == file;
  std::printf("  exit code %d; %s\n", rc,
              arrived ? "the file arrived unchanged" : "the file did not arrive unchanged");
  return wizard == 0 && rc == 0 && arrived ? 0 : 1;
}
