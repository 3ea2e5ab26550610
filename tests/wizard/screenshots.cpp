// Writes a picture of every wizard page and dialog in English, Japanese and
// Russian into the folder named on the command line (offscreen: run with
// QT_QPA_PLATFORM=offscreen). scripts/screenshots.sh runs it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "updater/engine/ganlet_app.h"
#include "updater/engine/heap.h"
#include "updater/engine/ports.h"
#include "updater/engine/res_string.h"
#include "updater/ui/dialog_templates.h"
#include "updater/ui/dlg_change_setup_of_printer.h"
#include "updater/ui/dlg_set_ip_address.h"
#include "updater/ui/dlg_snmp.h"
#include "updater/ui/pro_sheet.h"
#include "updater/ui/progress_dlg.h"
#include "updater/ui/resource.h"
#include "updater/ui/sending_dialog.h"
#include "updater/ui/wizard_rules.h"

namespace {

// Opens each page and dialog in turn and saves what it shows as a PNG file. Most windows are modal
// and block the caller, so InLoop queues the steps first and DoModal then runs them: let the
// window appear, save it, close it. main sets the locale, and the sheet turns it into the
// interface language that the dialogs after it use. A picture that fails does not stop the run; it
// is counted, and the count decides the exit code.
QString g_folder;
int g_failures = 0;

// The window's picture under a plain title bar with its caption (the
// offscreen platform draws no frames).
QImage WithTitle(QWidget* window) {
  const QPixmap body = window->grab();
  // The bar is as high as one text line plus 10 pixels, and the picture grows by that much so the
  // window's body is not covered.
  const int bar = window->fontMetrics().height() + 10;
  QImage image(body.width(), body.height() + bar, QImage::Format_RGB32);
  image.fill(QColor(0x3c, 0x46, 0x5a));
  QPainter painter(&image);
  painter.setPen(Qt::white);
  QFont font = window->font();
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(8, 0, body.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft,
                   window->windowTitle());
  painter.drawPixmap(0, bar, body);
  painter.end();
  return image;
}

void Save(QWidget* window, const QString& name) {
  QCoreApplication::processEvents();
  const QString path = g_folder + QLatin1Char('/') + name + QStringLiteral(".png");
  // The null test comes first, so a window that was not created counts as a failure and is not
  // drawn.
  if (window == nullptr || !WithTitle(window).save(path)) {
    std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
    ++g_failures;
  }
}

// Runs `steps` inside the next modal loop, one per event-loop turn.
void InLoop(std::vector<std::function<void()>> steps) {
  auto* timer = new QTimer();
  // Shared between this function and the timer's lambda: the steps run after InLoop has returned,
  // when its own variables are gone.
  auto queue = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
  auto next = std::make_shared<std::size_t>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, queue, next] {
    // Reached one tick after the last step. If that step closed the dialog, this may happen in a
    // later dialog's loop, where the old timer only removes itself.
    if (*next >= queue->size()) {
      timer->deleteLater();
      return;
    }
    (*queue)[(*next)++]();
  });
  // An interval of 0 fires once the pending events are handled. InLoop must be called before
  // DoModal, which does not return until the dialog ends.
  timer->start(0);
}

void Configure(CGanletApp& app, PortMask offered, PortMask usable) {
  app.m_nOfferedPorts = offered;
  app.m_nUsablePorts = usable;
  app.m_nFileCount = 1;
  // Zeroes the record first, because copy below writes the 8 characters of the version without a
  // terminator.
  app.m_files[0] = UpdateFileRecord{};
  app.m_files[0].nModule = 0;
  std::u16string version = u"02.10.07";
  version.copy(app.m_files[0].szVersion, version.size());
}

// The sheet's pages in one language: the choice page, the three transport
// send pages and the finish page.
void SheetPages(CGanletApp& app, const QString& lang, Edition edition) {
  Configure(app, 7, 7);
  CProSheet sheet(u"TekaTool", nullptr, 0, edition);
  const bool languagePage = edition == Edition::Choice;
  auto shot = [&](const char* what) {
    Save(sheet.GetSafeHwnd(), QString::fromLatin1(what) + QLatin1Char('_') + lang);
  };
  auto choose = [&](int radio) {
    // Page 0 is the choice page. It must be the one showing when Next is pressed, which is why
    // each transport picture is followed by Back.
    CPropertyPage* choice = sheet.GetPage(0);
    choice->CheckRadioButton(IDC_RADIO_NETWORK, IDC_RADIO_PARALLEL, radio);
    sheet.PressButton(PSBTN_NEXT);
  };
  std::vector<std::function<void()>> steps = {
      [] {},
      [&] { shot(languagePage ? "choice_language" : "choice"); },
  };
  // Static, so the lambdas can use both arrays without capturing them; they run only after the
  // loop below has finished.
  static constexpr int radios[] = {IDC_RADIO_NETWORK, IDC_RADIO_USB, IDC_RADIO_PARALLEL};
  static constexpr const char* names[] = {"network", "usb", "parallel"};
  if (languagePage) {
    for (int i = 0; i < 3; ++i) {
      // i is captured by value. By reference, it would no longer exist when the step runs.
      steps.push_back([&choose, i] { choose(radios[i]); });
      steps.push_back([&shot, i] { shot(names[i]); });
      steps.push_back([&] { sheet.PressButton(PSBTN_BACK); });
    }
    steps.push_back([&] {
      choose(IDC_RADIO_PARALLEL);
      // Goes straight to the finish page from the parallel page, without pressing its Next.
      sheet.AddPage(&sheet.m_pageFinish);
      sheet.SetActivePage(sheet.GetPageIndex(&sheet.m_pageFinish));
    });
    steps.push_back([&] { shot("finish"); });
  }
  // Without this step the sheet would stay open and DoModal would not return.
  steps.push_back([&] { sheet.EndDialog(IDCANCEL); });
  InLoop(std::move(steps));
  sheet.DoModal();
}

void NoUsablePort(CGanletApp& app, const QString& lang) {
  // Ports are offered but none is usable, which gives the choice page its other look.
  Configure(app, 3, 0);
  CProSheet sheet(u"TekaTool", nullptr, 0, Edition::Choice);
  InLoop({[] {}, [&] { Save(sheet.GetSafeHwnd(), QStringLiteral("no_port_") + lang); },
          [&] { sheet.EndDialog(IDCANCEL); }});
  sheet.DoModal();
}

void Dialogs(const QString& lang) {
  {
    CDlgSetIPAddress dialog;
    // Both stacks, so that the dialog has an IPv4 and an IPv6 address to show. The value stays set
    // for the dialogs that follow.
    g_IPStackMask = 3;
    // Byte by byte this is 192.0.2.5.
    dialog.m_dwIPv4 = 0xC0000205;
    std::u16string six = u"fe80::1%eth0";
    six.copy(dialog.m_szIPv6, six.size());
    InLoop({[] {}, [&] { Save(dialog.GetSafeHwnd(), QStringLiteral("address_") + lang); },
            [&] { dialog.EndDialog(IDCANCEL); }});
    dialog.DoModal();
  }
  {
    CDlgSNMP dialog;
    dialog.m_strCommunity = u"public";
    InLoop({[] {}, [&] { Save(dialog.GetSafeHwnd(), QStringLiteral("community_") + lang); },
            [&] { dialog.EndDialog(IDCANCEL); }});
    dialog.DoModal();
  }
  {
    // Drawn before its first tick; with no printer in the chain it then ends.
    const QString file = g_folder + QStringLiteral("/sending.prn");
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) f.write("@PJL\n");
    f.close();
    CSending dialog;
    // Cuts the path to 255 bytes in the local encoding. copy adds no terminator, so the buffer
    // must already hold a zero after it.
    file.toLocal8Bit().left(255).toStdString().copy(dialog.m_szFileBytes, 255);
    dialog.m_strPrompt = UiText(g_UILangID, IDS_SENDING_TO_PRINTER) + u"192.0.2.10";
    // No closing step here: the dialog ends by itself, and the file is deleted only after that.
    InLoop({[] {}, [&] { Save(dialog.GetSafeHwnd(), QStringLiteral("sending_") + lang); }});
    dialog.DoModal();
    QFile::remove(file);
  }
  {
    CDlgChangeSetupOfPrinter dialog;  // switches back: with nothing switched off, a no-op
    InLoop({[] {}, [&] { Save(dialog.GetSafeHwnd(), QStringLiteral("driver_setup_") + lang); }});
    dialog.DoModal();
  }
  {
    CProgressDlg dialog;
    // This dialog is not modal, so it needs no queued steps; Save handles the pending events
    // itself.
    if (dialog.CreateOver(nullptr)) {
      dialog.SetWindowText(UiText(g_UILangID, IDS_UPDATING_CAPTION));
      dialog.SetDlgItemText(IDC_PROGRESS_STATUS, UiText(g_UILangID, IDS_DO_NOT_POWER_OFF));
      dialog.SetProgressRange(0, 1000);
      dialog.SetProgressStep(1);
      // 400 of 1000 steps, a bar at 40%.
      dialog.SetProgressPos(400);
      Save(dialog.GetSafeHwnd(), QStringLiteral("progress_") + lang);
      dialog.DestroyWindow();
    } else {
      ++g_failures;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  g_folder = QString::fromLocal8Bit(argv[1]);
  // Both take precedence over LANG, so the locales set below would have no effect while either is
  // present.
  for (const char* var : {"LC_ALL", "LC_MESSAGES"}) unsetenv(var);
  // Qt gets only the program name, not the folder. QApplication keeps a reference to this
  // variable, so it must live as long as qt does.
  int qtArgc = 1;
  QApplication qt(qtArgc, argv);
  // The run closes one window after another; with the default setting, closing the last one open
  // could make the application quit midway.
  qt.setQuitOnLastWindowClosed(false);
  if (!QDir().mkpath(g_folder)) {
    std::fprintf(stderr, "screenshots: cannot make %s\n", argv[1]);
    return 1;
  }
  // Must come before the first window, since the sheet and dialogs are built from these templates.
  RegisterWizardResources();
  CacheProcessHeap();
  CGanletApp app;
  struct Language {
    const char* locale;
    const char* name;
  };
  for (const Language& l : {Language{"en_US.UTF-8", "en"}, Language{"ja_JP.UTF-8", "ja"},
                            Language{"ru_RU.UTF-8", "ru"}}) {
    setenv("LANG", l.locale, 1);
    const QString lang = QString::fromLatin1(l.name);
    SheetPages(app, lang, Edition::Choice);  // sets g_UILangID from the locale
    NoUsablePort(app, lang);
    // Has to follow SheetPages: its captions and prompts are read with g_UILangID.
    Dialogs(lang);
  }
  setenv("LANG", "en_US.UTF-8", 1);
  // Only the choice page is saved for this edition, under a different name, so it does not
  // overwrite the picture with the language box.
  SheetPages(app, QStringLiteral("en"), Edition::NVT);
  return g_failures == 0 ? 0 : 1;
}
