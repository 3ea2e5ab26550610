/*
 * Provides a report-style list control, its header access and its image lists on top of a
 * QTreeWidget. The control keeps no rows of its own: its methods find the widget behind m_hWnd,
 * work on that widget's items and return a failure or neutral value when there is none. An item's
 * state word is stored as item data in column 0, while selection and focus are read back from Qt.
 * Image lists share their pixels with the widget, and changing an item's state image bits or
 * attaching another list sets the icons anew.
 */
#include "platform/gui/list_ctrl.h"

#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTreeWidgetItem>
#include <algorithm>
#include <vector>

#include "platform/gui/qt_bridge.h"

namespace {

// Item data: the whole state word.
constexpr int kStateRole = Qt::UserRole + 1;

}  // namespace

// ---- CBitmap ----

struct CBitmap::Data {
  QImage image;
};

CBitmap::CBitmap() : m_pData(std::make_unique<Data>()) {}
CBitmap::~CBitmap() = default;

// A failed load returns FALSE and keeps the bitmap loaded before.
BOOL CBitmap::LoadBitmap(UINT nIDResource) {
  QImage image(QStringLiteral(":/ganlet/bitmaps/%1.xpm").arg(nIDResource));
  if (image.isNull()) return FALSE;
  // One pixel format with alpha lets CImageList::Add write transparent pixels directly; in a
  // palette image setPixel would expect a colour index.
  m_pData->image = image.convertToFormat(QImage::Format_ARGB32);
  return TRUE;
}

BOOL CBitmap::IsLoaded() const { return !m_pData->image.isNull(); }
int CBitmap::Width() const { return m_pData->image.width(); }
int CBitmap::Height() const { return m_pData->image.height(); }

// ---- CImageList ----

struct platform::gui::ListViewWidget::StateImages {
  int cx = 0;
  int cy = 0;
  std::vector<QImage> images;  // transparent where masked
  COLORREF background = CLR_NONE;
};

// Deriving from the widget's type lets the same shared_ptr be handed to the widget, which then
// keeps the images alive after the CImageList is gone.
struct CImageList::Data : platform::gui::ListViewWidget::StateImages {};

CImageList::CImageList() = default;
CImageList::~CImageList() = default;

// Works once per object: a second call, or a size that is not positive, returns FALSE and changes
// nothing.
BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
  if (m_pData != nullptr || cx <= 0 || cy <= 0) return FALSE;
  m_pData = std::make_shared<Data>();
  m_pData->cx = cx;
  m_pData->cy = cy;
  return TRUE;
}

BOOL CImageList::IsCreated() const { return m_pData != nullptr; }

int CImageList::Add(CBitmap* bitmap, COLORREF maskColor) {
  if (m_pData == nullptr || bitmap == nullptr || !bitmap->IsLoaded()) return -1;
  // Takes the top left cx by cy pixels. A larger bitmap is cropped, and a smaller one is filled up
  // with transparent pixels.
  QImage image = bitmap->m_pData->image.copy(0, 0, m_pData->cx, m_pData->cy);
  const QRgb mask = qRgb(GetRValue(maskColor), GetGValue(maskColor), GetBValue(maskColor));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The alpha byte is left out of the comparison, so only red, green and blue decide whether a
      // pixel is masked.
      if ((image.pixel(x, y) & 0xFFFFFF) == (mask & 0xFFFFFF))
        image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
  }
  m_pData->images.push_back(image);
  return static_cast<int>(m_pData->images.size()) - 1;
}

// Images after the removed one move down by one index, so state image numbers that pointed at them
// now mean their neighbours. Icons already set on rows stay until they are drawn again.
BOOL CImageList::Remove(int nImage) {
  if (m_pData == nullptr) return FALSE;
  auto& images = m_pData->images;
  if (nImage == -1) {
    images.clear();
    return TRUE;
  }
  if (nImage < 0 || nImage >= static_cast<int>(images.size())) return FALSE;
  images.erase(images.begin() + nImage);
  return TRUE;
}

int CImageList::GetImageCount() const {
  return m_pData != nullptr ? static_cast<int>(m_pData->images.size()) : 0;
}

COLORREF CImageList::SetBkColor(COLORREF color) {
  if (m_pData == nullptr) return CLR_NONE;
  COLORREF old = m_pData->background;
  m_pData->background = color;
  return old;
}

COLORREF CImageList::GetBkColor() const {
  return m_pData != nullptr ? m_pData->background : CLR_NONE;
}

BOOL CImageList::GetPixel(int nImage, int x, int y, COLORREF* color, BOOL* transparent) const {
  if (m_pData == nullptr || nImage < 0 || nImage >= GetImageCount()) return FALSE;
  const QImage& image = m_pData->images[static_cast<std::size_t>(nImage)];
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return FALSE;
  const QRgb p = image.pixel(x, y);
  const bool clear = qAlpha(p) == 0;
  if (transparent != nullptr) *transparent = clear;
  // Masked pixels are stored as zero, so without a background colour they read as black; the
  // transparent flag tells them from real black.
  if (color != nullptr) {
    *color = clear && m_pData->background != CLR_NONE ? m_pData->background
                                                      : RGB(qRed(p), qGreen(p), qBlue(p));
  }
  return TRUE;
}

// ---- the list's widget ----

namespace platform::gui {

ListViewWidget::ListViewWidget(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(13, 13));
  // A QTreeWidget starts with one column; the list must start with none, as InsertColumn counts
  // from the present columns.
  setColumnCount(0);
  setHeaderLabels({});
  header()->setSectionsClickable(true);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  // Lets columns be set narrower than the style's usual minimum.
  header()->setMinimumSectionSize(1);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Shares ownership of the images, while owner is only a bare pointer kept so that SetImageList can
// return the previous list.
void ListViewWidget::SetStateImages(std::shared_ptr<StateImages> images, void* owner) {
  images_ = std::move(images);
  imagesOwner_ = owner;
}

// Index is zero-based here. An index out of range, or no image list, gives a null pixmap. With a
// background colour the image is painted over a filled copy, so the stored image keeps its
// transparency.
QPixmap ListViewWidget::StateImage(int index) const {
  if (images_ == nullptr || index < 0 || index >= static_cast<int>(images_->images.size()))
    return {};
  QImage image = images_->images[static_cast<std::size_t>(index)];
  if (images_->background != CLR_NONE) {
    QImage drawn(image.size(), QImage::Format_ARGB32);
    const COLORREF bk = images_->background;
    drawn.fill(QColor(GetRValue(bk), GetGValue(bk), GetBValue(bk)));
    QPainter painter(&drawn);
    painter.drawImage(0, 0, image);
    painter.end();
    image = drawn;
  }
  return QPixmap::fromImage(image);
}

// The viewport begins below the header, so this height converts between viewport and client y; a
// hidden header counts as 0.
int ListViewWidget::HeaderHeight() const { return header()->isHidden() ? 0 : header()->height(); }

void ListViewWidget::mouseReleaseEvent(QMouseEvent* event) {
  // Qt completes its own handling before the callback runs. These events come from the viewport,
  // so clicks on the header do not pass here.
  QTreeWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && onClick) onClick(event->globalPosition().toPoint());
}

}  // namespace platform::gui

namespace {

using platform::gui::ListViewWidget;

ListViewWidget* List(HWND w) { return dynamic_cast<ListViewWidget*>(w); }

// A non-null result also proves that List(w) is non-null, which callers rely on when they use the
// list without checking it.
QTreeWidgetItem* Item(HWND w, int nItem) {
  ListViewWidget* list = List(w);
  if (list == nullptr || nItem < 0 || nItem >= list->topLevelItemCount()) return nullptr;
  return list->topLevelItem(nItem);
}

// State 0x2000 shifted right by 12 gives 2, so image 1 of the list is drawn. Number 0 or a missing
// image clears the icon.
void DrawStateImage(ListViewWidget* list, QTreeWidgetItem* item) {
  const UINT state = item->data(0, kStateRole).toUInt();
  const int image = static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
  QPixmap pixmap = image > 0 ? list->StateImage(image - 1) : QPixmap();
  item->setIcon(0, pixmap.isNull() ? QIcon() : QIcon(pixmap));
}

}  // namespace

// ---- CHeaderCtrl ----

int CHeaderCtrl::GetItemCount() const {
  auto* header = qobject_cast<QHeaderView*>(m_hWnd);
  return header != nullptr ? header->count() : -1;
}

// Fills in only what the mask asks for: without HDI_WIDTH it returns TRUE and leaves cxy as it
// was.
BOOL CHeaderCtrl::GetItem(int nPos, HDITEM* item) const {
  auto* header = qobject_cast<QHeaderView*>(m_hWnd);
  if (header == nullptr || item == nullptr || nPos < 0 || nPos >= header->count()) return FALSE;
  if (item->mask & HDI_WIDTH) item->cxy = header->sectionSize(nPos);
  return TRUE;
}

// ---- CListCtrl ----

int CListCtrl::InsertColumn(int nCol, const std::u16string& heading, int, int nWidth) {
  ListViewWidget* list = List(m_hWnd);
  if (list == nullptr) return -1;
  const int count = list->columnCount();
  // With 3 columns, a position of 10 becomes 3 and appends, and -1 becomes 0.
  const int at = std::clamp(nCol, 0, count);
  QStringList labels;
  for (int i = 0; i < count; ++i) labels << list->headerItem()->text(i);
  std::vector<int> widths;
  for (int i = 0; i < count; ++i) widths.push_back(list->header()->sectionSize(i));
  labels.insert(at, platform::gui::ToQString(heading));
  // A negative width, the default argument, means 100 pixels.
  widths.insert(widths.begin() + at, nWidth >= 0 ? nWidth : 100);
  list->setColumnCount(count + 1);
  list->setHeaderLabels(labels);
  // Items keep their texts by column: move those right of the new column.
  for (int r = 0; r < list->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = list->topLevelItem(r);
    // Runs from right to left so that no text is overwritten before it is copied. With 3 columns
    // and a new one at 1, text 2 goes to 3, then 1 to 2, and column 1 is emptied. The state word
    // and icon do not move; they belong to column 0.
    for (int c = count; c > at; --c) item->setText(c, item->text(c - 1));
    item->setText(at, QString());
  }
  // Widths were saved by column before the insertion, so they are put back by position with the
  // new one in its place.
  for (int i = 0; i <= count; ++i)
    list->header()->resizeSection(i, widths[static_cast<std::size_t>(i)]);
  return at;
}

BOOL CListCtrl::DeleteColumn(int nCol) {
  ListViewWidget* list = List(m_hWnd);
  if (list == nullptr || nCol < 0 || nCol >= list->columnCount()) return FALSE;
  const int count = list->columnCount();
  QStringList labels;
  std::vector<int> widths;
  for (int i = 0; i < count; ++i) {
    if (i == nCol) continue;
    labels << list->headerItem()->text(i);
    widths.push_back(list->header()->sectionSize(i));
  }
  for (int r = 0; r < list->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = list->topLevelItem(r);
    // Runs from left to right, the reverse of InsertColumn, again to copy each text before it is
    // overwritten. Deleting column 0 of 3 moves text 1 to 0 and 2 to 1.
    for (int c = nCol; c + 1 < count; ++c) item->setText(c, item->text(c + 1));
  }
  list->setColumnCount(count - 1);
  list->setHeaderLabels(labels);
  for (int i = 0; i + 1 < count; ++i)
    list->header()->resizeSection(i, widths[static_cast<std::size_t>(i)]);
  return TRUE;
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() {
  ListViewWidget* list = List(m_hWnd);
  if (list == nullptr) return nullptr;
  // Attaches again only when the list's header is another widget than before. The returned pointer
  // is to a member, so it must not be deleted or outlive this object.
  if (m_header.m_hWnd != list->header()) m_header.Attach(list->header());
  return &m_header;
}

// Passing null detaches the images and clears the icons of the rows. The result is the pointer
// given in the previous call, so that object must still exist if the caller uses it.
CImageList* CListCtrl::SetImageList(CImageList* images, int nImageList) {
  ListViewWidget* list = List(m_hWnd);
  if (list == nullptr || nImageList != LVSIL_STATE) return nullptr;
  auto* old = static_cast<CImageList*>(list->StateImagesOwner());
  list->SetStateImages(images != nullptr ? images->m_pData : nullptr, images);
  for (int r = 0; r < list->topLevelItemCount(); ++r) DrawStateImage(list, list->topLevelItem(r));
  return old;
}

int CListCtrl::InsertItem(int nItem, const std::u16string& text) {
  return InsertItem(0, nItem, text, 0, 0);
}

int CListCtrl::InsertItem(UINT, int nItem, const std::u16string& text, UINT nState,
                          UINT nStateMask) {
  ListViewWidget* list = List(m_hWnd);
  if (list == nullptr || nItem < 0) return -1;
  // A position past the end appends, so the returned index can be smaller than nItem.
  const int at = std::min(nItem, list->topLevelItemCount());
  auto* item = new QTreeWidgetItem();
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setText(0, platform::gui::ToQString(text));
  item->setData(0, kStateRole, nState & nStateMask);
  list->insertTopLevelItem(at, item);
  DrawStateImage(list, item);
  return at;
}

BOOL CListCtrl::DeleteItem(int nItem) {
  QTreeWidgetItem* item = Item(m_hWnd, nItem);
  if (item == nullptr) return FALSE;
  // Deleting a QTreeWidgetItem also takes it out of its tree; the rows below move up by one index.
  delete item;
  return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
  ListViewWidget* list = List(m_hWnd);
  if (list == nullptr) return FALSE;
  list->clear();
  return TRUE;
}

int CListCtrl::GetItemCount() const {
  ListViewWidget* list = List(m_hWnd);
  return list != nullptr ? list->topLevelItemCount() : 0;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const std::u16string& text) {
  QTreeWidgetItem* item = Item(m_hWnd, nItem);
  if (item == nullptr || nSubItem < 0 || nSubItem >= List(m_hWnd)->columnCount()) return FALSE;
  item->setText(nSubItem, platform::gui::ToQString(text));
  return TRUE;
}

std::u16string CListCtrl::GetItemText(int nItem, int nSubItem) const {
  QTreeWidgetItem* item = Item(m_hWnd, nItem);
  if (item == nullptr || nSubItem < 0) return {};
  return platform::gui::FromQString(item->text(nSubItem));
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  QTreeWidgetItem* item = Item(m_hWnd, nItem);
  if (item == nullptr) return FALSE;
  ListViewWidget* list = List(m_hWnd);
  // Bits outside nMask keep their stored value. Stored 0x1000 with nState 0x2000 and mask 0xF000
  // becomes 0x2000.
  const UINT state = (item->data(0, kStateRole).toUInt() & ~nMask) | (nState & nMask);
  item->setData(0, kStateRole, state);
  if (nMask & LVIS_SELECTED) item->setSelected((state & LVIS_SELECTED) != 0);
  if ((nMask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
    // NoUpdate moves the focus without touching the selection, which has its own bit.
    list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
  }
  if (nMask & LVIS_STATEIMAGEMASK) DrawStateImage(list, item);
  return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
  QTreeWidgetItem* item = Item(m_hWnd, nItem);
  if (item == nullptr) return 0;
  // The stored selection and focus bits may be out of date once the user has clicked, so they are
  // dropped and Qt is asked instead.
  UINT state = item->data(0, kStateRole).toUInt() & ~(LVIS_SELECTED | LVIS_FOCUSED);
  if (item->isSelected()) state |= LVIS_SELECTED;
  if (List(m_hWnd)->currentItem() == item) state |= LVIS_FOCUSED;
  return state & nMask;
}

int CListCtrl::GetTopIndex() const {
  ListViewWidget* list = List(m_hWnd);
  if (list == nullptr || list->topLevelItemCount() == 0) return 0;
  // itemAt takes viewport coordinates, so this point lies just below the header, in the first
  // visible row.
  QTreeWidgetItem* top = list->itemAt(QPoint(1, 1));
  return top != nullptr ? list->indexOfTopLevelItem(top) : 0;
}

// A viewport 110 pixels high with rows of 20 gives 5, as a partly visible row is not counted. An
// empty list estimates the row height from the font, and the result is at least 1, so callers may
// divide by it.
int CListCtrl::GetCountPerPage() const {
  ListViewWidget* list = List(m_hWnd);
  if (list == nullptr) return 0;
  int rowHeight = 0;
  if (list->topLevelItemCount() > 0)
    rowHeight = list->visualItemRect(list->topLevelItem(0)).height();
  if (rowHeight <= 0) rowHeight = list->fontMetrics().height() + 4;
  return std::max(1, list->viewport()->height() / rowHeight);
}

BOOL CListCtrl::GetItemRect(int nItem, RECT* rect, UINT) const {
  QTreeWidgetItem* item = Item(m_hWnd, nItem);
  if (item == nullptr || rect == nullptr) return FALSE;
  ListViewWidget* list = List(m_hWnd);
  const QRect row = list->visualItemRect(item);
  const int left = -list->horizontalScrollBar()->value();
  // visualItemRect counts from the viewport: a row at 40 under a header of 24 has its client top
  // at 64. The left edge is -30 when the list is scrolled by 30.
  const int top = row.top() + list->HeaderHeight();
  *rect = {left, top, left + list->header()->length(), top + row.height()};
  return TRUE;
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL) {
  QTreeWidgetItem* item = Item(m_hWnd, nItem);
  if (item == nullptr) return FALSE;
  List(m_hWnd)->scrollToItem(item);
  return TRUE;
}

// Adds the header's height as GetItemRect does, so a converted click position can be compared
// directly with item rectangles. A point on the viewport's top edge gets y equal to the header's
// height.
void CListCtrl::ScreenToClient(POINT* point) const {
  ListViewWidget* list = List(m_hWnd);
  if (list == nullptr || point == nullptr) return;
  QPoint p = list->viewport()->mapFromGlobal(QPoint(point->x, point->y));
  *point = {p.x(), p.y() + list->HeaderHeight()};
}
