// A wizard run in process: the application object's configuration as the
// start-up checks leave it, the wizard's templates registered, the system
// language chosen per test, and the sheet run with scripted steps.
#pragma once
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/qt_app.h"
#include "updater/engine/ganlet_app.h"
#include "updater/engine/heap.h"
#include "updater/engine/res_string.h"
#include "updater/ui/dialog_templates.h"
#include "updater/ui/pro_sheet.h"
#include "updater/ui/wizard_rules.h"

namespace wizardtest {

using testsupport::Control;

// Presses the sending dialog's Cancel once it is sending (its port open),
// right after `atCancel`, from the event loops that run while it lives.
class CancelWhileSending {
 public:
  CancelWhileSending(CSending& sending, std::function<void()> atCancel) : timer_(new QTimer()) {
    QObject::connect(timer_, &QTimer::timeout, [this, &sending, atCancel = std::move(atCancel)] {
      if (!sending.IsInModalLoop() || sending.m_param.bPortOpen.load() != 1) return;
      timer_->stop();
      if (atCancel) atCancel();
      Control<QPushButton>(sending, IDCANCEL)->click();
    });
    timer_->start(10);
  }
  ~CancelWhileSending() { delete timer_; }
  CancelWhileSending(const CancelWhileSending&) = delete;
  CancelWhileSending& operator=(const CancelWhileSending&) = delete;

 private:
  QTimer* timer_;
};

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(var);
      saved_.emplace_back(var, value != nullptr ? value : "");
      unsetenv(var);
    }
    setenv("LANG", "C", 1);
    CacheProcessHeap();  // as the start of the program does
    RegisterWizardResources();
    g_UILangID = 0;
    Configure(7, 7, 1);
  }
  void TearDown() override {
    for (const auto& [var, value] : saved_) {
      if (value.empty()) {
        unsetenv(var.c_str());
      } else {
        setenv(var.c_str(), value.c_str(), 1);
      }
    }
    g_UILangID = 0;
  }

  // Offered and usable ports and `files` update files, file i of module
  // kind i with version "0i.00.0i".
  void Configure(PortMask offered, PortMask usable, int files) {
    app_.m_nOfferedPorts = offered;
    app_.m_nUsablePorts = usable;
    app_.m_nFileCount = files;
    for (int i = 0; i < files; ++i) {
      UpdateFileRecord& f = app_.m_files[i];
      f = UpdateFileRecord{};
      f.nModule = i;
      const std::u16string version = u"0" + std::u16string(1, char16_t(u'1' + i)) + u".00.0" +
                                     std::u16string(1, char16_t(u'1' + i));
      version.copy(f.szVersion, version.size());
    }
  }
  static void SetSystemLanguage(const char* locale) { setenv("LANG", locale, 1); }

  // Runs the sheet; `steps` run inside its loop, each followed by the
  // messages it posted.
  static INT_PTR Run(CProSheet& sheet, std::vector<std::function<void()>> steps) {
    testsupport::StepsInLoop(std::move(steps), [&sheet] { return sheet.GetSafeHwnd() != nullptr; });
    return sheet.DoModal();
  }

  static QPushButton* Button(const CProSheet& sheet, int id) {
    return Control<QPushButton>(sheet, id);
  }
  static bool Shown(const CProSheet& sheet, int id) {
    QPushButton* b = Button(sheet, id);
    return b != nullptr && b->isVisible();
  }
  static void Press(const CProSheet& sheet, int id) {
    QPushButton* b = Button(sheet, id);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << "button " << id;
    b->click();
  }
  static std::u16string Text(std::uint16_t lang, unsigned id) { return UiText(lang, id); }

  CGanletApp app_;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace wizardtest
