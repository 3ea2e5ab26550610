// Records every message box the code under test shows and answers it, so
// tests run without a display: the recorder stands in as the engine's window
// side. Header-only: programs that use it link the engine library.
#pragma once
#include <cstdint>
#include <deque>
#include <tuple>
#include <vector>

#include "updater/engine/wizard_ui.h"

namespace testsupport {

using BoxStyle =
    std::tuple<platform::BoxButtons, platform::BoxIcon, platform::BoxModality, std::uint16_t>;

// A box's buttons, icon, modality and language, to compare in one go.
inline BoxStyle StyleOf(const platform::MessageBoxRequest& box) {
  return {box.buttons, box.icon, box.modality, box.lang};
}

class BoxRecorder final : public IWizardUi {
 public:
  // The boxes get `answers` in turn, then IDOK.
  explicit BoxRecorder(std::deque<int> answers = {})
      : answers_(std::move(answers)), before_(CurrentWizardUi()) {
    SetWizardUi(this);
  }
  ~BoxRecorder() override { SetWizardUi(before_); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  int ShowBox(const platform::MessageBoxRequest& box) override {
    boxes_.push_back(box);
    if (answers_.empty()) return IDOK;
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

  // The wizard's sheet is not shown here; its runs are counted.
  void RunWizardSheet() override { ++wizardRuns_; }

  const std::vector<platform::MessageBoxRequest>& boxes() const { return boxes_; }
  int wizardRuns() const { return wizardRuns_; }

 private:
  std::deque<int> answers_;
  IWizardUi* before_;
  std::vector<platform::MessageBoxRequest> boxes_;
  int wizardRuns_ = 0;
};

}  // namespace testsupport
