// The report list view: columns, state images from an image list, item
// geometry in client coordinates and the click notifications.
#include "platform/gui/list_ctrl.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "platform/gui/dialog.h"
#include "platform/gui/qt_bridge.h"
#include "support/qt_app.h"
#include "test_templates.h"

namespace {

using namespace windowtest;

struct Click {
  UINT code;
  POINT client;  // the message position in the list's client coordinates
};

class ListDialog : public CDialog {
 public:
  ListDialog() : CDialog(kListDialog) {}
  CListCtrl m_list;
  std::vector<Click> clicks;

 protected:
  // Ties m_list to the list control of the template. The fixture relies on this having happened by
  // the time Create returns.
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kList, m_list); }
  // Notifications of other controls are left unhandled by returning FALSE. GetMessagePos gives
  // screen coordinates of the current message, so the position is read here, during the
  // notification, and converted to the list's client area at once.
  BOOL OnNotify(UINT id, UINT code, LRESULT* result) override {
    if (static_cast<int>(id) != kList) return FALSE;
    POINT p = GetMessagePos();
    m_list.ScreenToClient(&p);
    clicks.push_back({code, p});
    *result = 0;
    return TRUE;
  }
};

// The column under client x of a row whose left edge is rowLeft, by the
// header's widths (as the printer lists find it).
int ColumnAt(CListCtrl& list, int x, int rowLeft) {
  CHeaderCtrl* header = list.GetHeaderCtrl();
  // start is the left edge of column i, counted from the row's left edge. With widths 16, 120 and
  // 140 and rowLeft 0, x = 76 fails 0..15 and falls in 16..135, which is column 1. An x left of
  // the row or past the last column gives -1.
  int start = 0;
  for (int i = 0; i < header->GetItemCount(); ++i) {
    HDITEM item{HDI_WIDTH, 0};
    header->GetItem(i, &item);
    if (x - rowLeft >= start && x - rowLeft < start + item.cxy) return i;
    start += item.cxy;
  }
  return -1;
}

// Right and bottom edges lie outside. Rows touch, one's bottom being the next one's top, so a
// point on the border belongs to the lower row only.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

class Lists : public TemplateTest {
 protected:
  // The base set-up comes first and its tear-down last, so the dialog lives wholly between the
  // two. Resizing and pumping events settles the layout before a test reads any geometry.
  void SetUp() override {
    TemplateTest::SetUp();
    ASSERT_TRUE(dialog_.Create(kListDialog));
    list_ = &dialog_.m_list;
    ASSERT_NE(list_->GetSafeHwnd(), nullptr);
    widget_ = qobject_cast<QTreeWidget*>(list_->GetSafeHwnd());
    dialog_.GetSafeHwnd()->resize(500, 300);
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    TemplateTest::TearDown();
  }
  // The three columns add up to 276 pixels, less than the 500 of the dialog. Every row starts with
  // state image 1. The address ends in the single character '1' + i, so rows should not exceed 9.
  void Fill(int rows) {
    list_->InsertColumn(0, u"", LVCFMT_LEFT, 16);
    list_->InsertColumn(1, u"Address", LVCFMT_LEFT, 120);
    list_->InsertColumn(2, u"Name", LVCFMT_LEFT, 140);
    for (int i = 0; i < rows; ++i) {
      list_->InsertItem(LVIF_STATE_ONLY, i, u"", INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
      list_->SetItemText(i, 1, u"192.0.2." + std::u16string(1, static_cast<char16_t>(u'1' + i)));
      list_->SetItemText(i, 2, u"printer");
    }
    QCoreApplication::processEvents();
  }
  // Clicks the list at client point p.
  void ClickAt(POINT p) {
    // Client coordinates start at the top of the header, but the viewport starts below it. The
    // header's height is therefore taken off y: a point just under the header becomes y = 0 in the
    // viewport.
    auto* list = static_cast<platform::gui::ListViewWidget*>(widget_);
    QTest::mouseClick(widget_->viewport(), Qt::LeftButton, {},
                      QPoint(p.x, p.y - list->HeaderHeight()));
  }
  static constexpr UINT LVIF_STATE_ONLY = 0x0008;
  ListDialog dialog_;
  CListCtrl* list_ = nullptr;
  QTreeWidget* widget_ = nullptr;
};

TEST_F(Lists, ColumnsAndTextsFollowInsertionAndDeletion) {
  Fill(2);
  CHeaderCtrl* header = list_->GetHeaderCtrl();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetItemCount(), 3);
  HDITEM item{HDI_WIDTH, 0};
  ASSERT_TRUE(header->GetItem(1, &item));
  EXPECT_EQ(item.cxy, 120);
  // Valid column indexes are 0 to 2, so 3 is refused.
  EXPECT_FALSE(header->GetItem(3, &item));
  // A column put in the middle moves the texts right of it.
  EXPECT_EQ(list_->InsertColumn(1, u"IPv6", LVCFMT_LEFT, 200), 1);
  // The new column starts empty. The address moves from column 1 to 2 and the name from 2 to 3.
  EXPECT_EQ(list_->GetItemText(0, 1), u"");
  EXPECT_EQ(list_->GetItemText(0, 2), u"192.0.2.1");
  EXPECT_EQ(list_->GetItemText(1, 3), u"printer");
  // The width has to travel with the texts: the 120 of the address column is now found at index 2.
  ASSERT_TRUE(header->GetItem(2, &item));
  EXPECT_EQ(item.cxy, 120);
  EXPECT_TRUE(list_->DeleteColumn(1));
  EXPECT_EQ(list_->GetItemText(1, 1), u"192.0.2.2");
  // Two rows and three columns exist, so row 5 and column 9 both miss; neither call may add
  // anything.
  EXPECT_FALSE(list_->SetItemText(5, 1, u"x"));
  EXPECT_FALSE(list_->SetItemText(0, 9, u"x"));
  EXPECT_TRUE(list_->DeleteItem(0));
  EXPECT_EQ(list_->GetItemCount(), 1);
  EXPECT_TRUE(list_->DeleteAllItems());
  EXPECT_EQ(list_->GetItemCount(), 0);
}

TEST_F(Lists, StateImagesAreDrawnFromTheImageListWithBlackMaskedOut) {
  Fill(2);
  {
    // The image list and the bitmap live only in this block, so the checks after it run with both
    // destroyed.
    CImageList images;
    ASSERT_TRUE(images.Create(13, 13, ILC_COLOR | ILC_MASK, 0, 3));
    // A list that already has its images cannot be created a second time.
    EXPECT_FALSE(images.Create(13, 13, ILC_COLOR, 0, 3));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(kBitmap));
    EXPECT_FALSE(CBitmap().LoadBitmap(4242));
    // Add returns the index of the new image, and black becomes its transparent colour. Adding the
    // same bitmap twice gives two separate images, 0 and 1.
    EXPECT_EQ(images.Add(&bitmap, RGB(0, 0, 0)), 0);
    EXPECT_EQ(images.Add(&bitmap, RGB(0, 0, 0)), 1);
    COLORREF color = 0;
    BOOL clear = FALSE;
    ASSERT_TRUE(images.GetPixel(0, 0, 0, &color, &clear));
    EXPECT_TRUE(clear);  // the black border
    // Pixel 6, 6 is the centre of the 13 by 13 image: red, so the mask leaves it opaque.
    ASSERT_TRUE(images.GetPixel(0, 6, 6, &color, &clear));
    EXPECT_FALSE(clear);
    EXPECT_EQ(color, RGB(255, 0, 0));
    images.SetBkColor(RGB(1, 2, 3));
    // With a background colour set, a masked pixel reports that colour instead of the bitmap's
    // black.
    ASSERT_TRUE(images.GetPixel(0, 0, 0, &color, &clear));
    EXPECT_EQ(color, RGB(1, 2, 3));
    // SetImageList returns the list that was set before: null the first time, then the same
    // object.
    EXPECT_EQ(list_->SetImageList(&images, LVSIL_STATE), nullptr);
    EXPECT_EQ(list_->SetImageList(&images, LVSIL_STATE), &images);
    // State images count from 1 and image list entries from 0, so the rows use entry 0 and
    // removing entry 1 does not touch them.
    EXPECT_TRUE(images.Remove(1));
    EXPECT_FALSE(images.Remove(4));
    EXPECT_EQ(images.GetImageCount(), 1);
  }
  // The list keeps drawing after the image list object is gone.
  EXPECT_FALSE(widget_->topLevelItem(0)->icon(0).isNull());
  // State image 0 means no image, so the icon goes away.
  EXPECT_TRUE(list_->SetItemState(1, INDEXTOSTATEIMAGEMASK(0), LVIS_STATEIMAGEMASK));
  EXPECT_TRUE(widget_->topLevelItem(1)->icon(0).isNull());
  EXPECT_EQ(list_->GetItemState(1, LVIS_STATEIMAGEMASK), 0u);
  // The icon comes back although the CImageList object no longer exists, so the list must hold the
  // picture on its own.
  list_->SetItemState(1, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
  EXPECT_FALSE(widget_->topLevelItem(1)->icon(0).isNull());
  EXPECT_EQ(list_->GetItemState(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
  // Selection and focus, apart from the image.
  list_->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // The state was set with a mask of selection and focus alone, so the image bits must have
  // survived next to them.
  EXPECT_EQ(list_->GetItemState(1, LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK),
            LVIS_SELECTED | LVIS_FOCUSED | INDEXTOSTATEIMAGEMASK(1));
  EXPECT_EQ(list_->GetItemState(0, LVIS_SELECTED), 0u);
  // A row that does not exist reads as state 0.
  EXPECT_EQ(list_->GetItemState(7, 0xFFFF), 0u);
}

TEST_F(Lists, ClickReportsItsPositionInClientCoordinatesOfTheRows) {
  Fill(3);
  EXPECT_EQ(list_->GetTopIndex(), 0);
  EXPECT_GE(list_->GetCountPerPage(), 3);
  RECT rows[3];
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(list_->GetItemRect(i, &rows[i], LVIR_BOUNDS));
  EXPECT_EQ(rows[0].left, 0);
  EXPECT_EQ(rows[0].right, 16 + 120 + 140);
  EXPECT_GT(rows[0].top, 0);  // below the header
  EXPECT_EQ(rows[1].top, rows[0].bottom);
  struct Case {
    const char* what;
    POINT at;
    int row;  // -1: no row
    int column;
  };
  // The points are worked out from the measured row rectangles, so they hold for whatever row
  // height the style gives. x = 76 lies in column 1 (16..135) and x = 146 in column 2 (136..275).
  // The last point still has a column, since the column depends on x alone.
  const Case cases[] = {
      {"check column of row 1", {5, (rows[1].top + rows[1].bottom) / 2}, 1, 0},
      {"address column of row 2", {16 + 60, (rows[2].top + rows[2].bottom) / 2}, 2, 1},
      {"name column of row 0", {16 + 120 + 10, rows[0].top + 2}, 0, 2},
      {"below the last row", {20, rows[2].bottom + 20}, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialog_.clicks.clear();
    ClickAt(c.at);
    // One click must give one notification; the lines below read the first entry.
    ASSERT_EQ(dialog_.clicks.size(), 1u);
    EXPECT_EQ(dialog_.clicks[0].code, NM_CLICK);
    const POINT p = dialog_.clicks[0].client;
    // The position went from viewport to screen and back to client coordinates, and has to come
    // out where the click was aimed, header height included.
    EXPECT_EQ(p.x, c.at.x);
    EXPECT_EQ(p.y, c.at.y);
    int row = -1;
    for (int i = 0; i < 3; ++i)
      if (Inside(rows[i], p)) row = i;
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(ColumnAt(*list_, p.x, rows[0].left), c.column);
  }
}

TEST_F(Lists, ScrolledRowStartsLeftOfTheClientArea) {
  Fill(2);
  // Three columns of 400 make 1200 pixels in a dialog 500 wide, which gives the horizontal bar
  // room to scroll.
  for (int col = 0; col < 3; ++col) widget_->header()->resizeSection(col, 400);
  QCoreApplication::processEvents();
  QScrollBar* bar = widget_->horizontalScrollBar();
  // setValue cuts a value off at the maximum, so with a shorter range the row would not start at
  // -150.
  ASSERT_GT(bar->maximum(), 150);
  bar->setValue(150);
  QCoreApplication::processEvents();
  RECT row{};
  ASSERT_TRUE(list_->GetItemRect(0, &row, LVIR_BOUNDS));
  EXPECT_EQ(row.left, -150);
  dialog_.clicks.clear();
  ClickAt({300, (row.top + row.bottom) / 2});  // 450 from the row's left: column 1
  ASSERT_EQ(dialog_.clicks.size(), 1u);
  // 300 - (-150) = 450 falls in 400..799, column 1. Without the row's negative left edge, 300
  // would wrongly give column 0.
  EXPECT_EQ(ColumnAt(*list_, dialog_.clicks[0].client.x, row.left), 1);
}

TEST_F(Lists, HeadingClickIsToldApart) {
  Fill(1);
  dialog_.clicks.clear();
  QHeaderView* header = widget_->header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
  // Only the last notification is checked, so others may come before it.
  ASSERT_FALSE(dialog_.clicks.empty());
  EXPECT_EQ(dialog_.clicks.back().code, HDN_ITEMCLICK);
}

}  // namespace
