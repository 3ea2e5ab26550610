// Records every message box the code under test shows and answers it, so
// tests run without a display. Header-only: programs that use it link the
// message-box layer (platform_gui).
#pragma once
#include <cstdint>
#include <deque>
#include <tuple>
#include <vector>

#include "platform/gui/message_box.h"

namespace testsupport {

using BoxStyle = std::tuple<platform::gui::BoxButtons, platform::gui::BoxIcon,
                            platform::gui::BoxModality, std::uint16_t>;

// A box's buttons, icon, modality and language, to compare in one go.
inline BoxStyle StyleOf(const platform::gui::MessageBoxRequest& box) {
  return {box.buttons, box.icon, box.modality, box.lang};
}

class BoxRecorder {
 public:
  // The boxes get `answers` in turn, then IDOK.
  explicit BoxRecorder(std::deque<int> answers = {}) : answers_(std::move(answers)) {
    platform::gui::set_message_box_hook([this](const platform::gui::MessageBoxRequest& box) {
      boxes_.push_back(box);
      if (answers_.empty()) return IDOK;
      int answer = answers_.front();
      answers_.pop_front();
      return answer;
    });
  }
  ~BoxRecorder() { platform::gui::set_message_box_hook({}); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  const std::vector<platform::gui::MessageBoxRequest>& boxes() const { return boxes_; }

 private:
  std::deque<int> answers_;
  std::vector<platform::gui::MessageBoxRequest> boxes_;
};

}  // namespace testsupport
