// Inside the window layer: the Qt widgets behind the layer's classes and the
// text conversions. Only the layer's sources and the GUI tests (which drive
// the real widgets) include this header.
#pragma once
#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/dialog_template.h"
#include "platform/gui/window.h"

class QLineEdit;

namespace platform::gui {

// Widget properties the layer keeps on its controls.
inline constexpr char kControlIdProperty[] = "ganletControlId";
inline constexpr char kControlKindProperty[] = "ganletControlKind";
inline constexpr char kWindowTextProperty[] = "ganletWindowText";  // texts not shown (icon buttons)
inline constexpr char kIconProperty[] = "ganletIcon";              // the HICON shown
inline constexpr char kStepProperty[] = "ganletStep";              // progress bars
inline constexpr char kCenterProperty[] = "ganletCenter";          // centred multi-line edits

QString ToQString(const std::u16string& text);
std::u16string FromQString(const QString& text);
// "\r\n" shown as a line break.
QString ToDisplay(const std::u16string& text);
// Line breaks read back as "\r\n".
std::u16string FromDisplay(const QString& text);

// The top-level window of dialogs and sheets: Esc, Enter (without a default
// button) and the close box go to the layer's CWnd instead of closing it.
class DialogWindow : public QDialog {
 public:
  explicit DialogWindow(CWnd* owner);
  void Disown() { owner_ = nullptr; }

 protected:
  void reject() override;  // Esc
  void accept() override;  // Enter without a default button
  void closeEvent(QCloseEvent* event) override;

 private:
  CWnd* owner_;
};

// The list view's widget: a report list whose column 0 draws the item's
// state image.
class ListViewWidget : public QTreeWidget {
 public:
  struct StateImages;  // the images of a CImageList, shared with it
  explicit ListViewWidget(QWidget* parent);
  void SetStateImages(std::shared_ptr<StateImages> images, void* owner);
  void* StateImagesOwner() const { return imagesOwner_; }
  QPixmap StateImage(int index) const;  // null when there is none
  // The header's height: client coordinates count from above it.
  int HeaderHeight() const;
  std::function<void(QPoint globalPos)> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::shared_ptr<StateImages> images_;
  void* imagesOwner_ = nullptr;
};

// The IPv4 address control: four fields of 0 to 255.
class IpAddressWidget : public QWidget {
 public:
  explicit IpAddressWidget(QWidget* parent);
  QLineEdit* Field(int i) const { return fields_[i]; }

 private:
  QLineEdit* fields_[4];
};

// Builds the controls of `tmpl` into `window` (which gets a grid layout),
// registers each control with an id through `add`, and sends their
// notifications to `target` (WM_COMMAND, WM_NOTIFY).
void BuildTemplate(QWidget* window, const DialogTemplate& tmpl, CWnd* target,
                   const std::function<void(int id, QWidget* control)>& add);

// Places a top-level window over its owner's window (centred), or leaves it.
void PlaceOver(QWidget* window, const CWnd* owner);

// Notes the screen position of the input being handled (GetMessagePos).
void NoteMessagePos(QPoint globalPos);

}  // namespace platform::gui
