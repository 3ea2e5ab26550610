/*
 * Draws check boxes as state images and turns clicks into row and column calls. InitCheckImages
 * has to run before rows are inserted with an image. A click goes from HandleListClick through
 * HitTestColumn to OnItemClicked, where a derived list can call ToggleCheckColumn.
 */
#include "updater/ui/my_list_ctrl.h"

#include <algorithm>

#include "updater/engine/res_string.h"
#include "updater/ui/printer_list_rows.h"
#include "updater/ui/resource.h"
#include "updater/ui/wizard_rules.h"

namespace {

// The state image number sits in bits 12 to 15 of the item state: 0x2000 gives 2, the checked box.
// 0 means that the item has no state image.
int StateImageOf(UINT state) { return static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12); }

}  // namespace

void CMyListCtrl::InitCheckImages() {
  if (!m_imageList.IsCreated()) m_imageList.Create(13, 13, ILC_COLOR | ILC_MASK, 0, 3);
  // Empties the list, so that a second call does not add the four boxes again behind the first
  // ones.
  m_imageList.Remove(-1);
  // The order fixes the image numbers, which count from 1: unchecked is 1 and checked is 2, then
  // come the two locked boxes. It has to agree with the CheckImage values.
  for (UINT id : {IDB_UNCHECKED, IDB_CHECKED, IDB_CHECKED_LOCKED, IDB_UNCHECKED_LOCKED}) {
    CBitmap bitmap;
    bitmap.LoadBitmap(id);
    m_imageList.Add(&bitmap, RGB(0, 0, 0));
  }
  m_imageList.SetBkColor(GetSysColor(COLOR_WINDOW));
  SetImageList(&m_imageList, LVSIL_STATE);
}

int CMyListCtrl::InsertCheckItem(int nIndex, int nImage) {
  return InsertItem(LVIS_STATEIMAGEMASK, nIndex, std::u16string(),
                    INDEXTOSTATEIMAGEMASK(static_cast<UINT>(nImage)), LVIS_STATEIMAGEMASK);
}

BOOL CMyListCtrl::GetItemCheck(int nItem) const {
  if (nItem < 0 || nItem >= GetItemCount()) return FALSE;
  return IsCheckedImage(StateImageOf(GetItemState(nItem, LVIS_STATEIMAGEMASK))) ? TRUE : FALSE;
}

int CMyListCtrl::SetItemCheck(int nItem, BOOL bCheck) {
  if (IsLockedImage(StateImageOf(GetItemState(nItem, LVIS_STATEIMAGEMASK)))) return 1;
  SetItemState(nItem, INDEXTOSTATEIMAGEMASK(bCheck ? CHECK_CHECKED : CHECK_UNCHECKED),
               LVIS_STATEIMAGEMASK);
  return bCheck;
}

BOOL CMyListCtrl::HasCheckedItem() const {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (GetItemCheck(i)) return TRUE;
  }
  return FALSE;
}

void CMyListCtrl::HandleListClick() {
  POINT point = GetMessagePos();
  ScreenToClient(&point);
  const int top = GetTopIndex();
  // Goes one row past the full page to catch a row that is only partly visible, but not past the
  // last item. With top 5, 10 rows per page and 12 items it is min(15, 11) = 11. An empty list
  // gives -1 and the loop does not run.
  const int last = std::min(top + GetCountPerPage(), GetItemCount() - 1);
  for (int i = top; i <= last; ++i) {
    RECT bounds{};
    if (!GetItemRect(i, &bounds, LVIR_BOUNDS)) continue;
    if (point.x >= bounds.left && point.x < bounds.right && point.y >= bounds.top &&
        point.y < bounds.bottom) {
      SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      OnItemClicked(i, HitTestColumn(point.x, bounds.left));
      return;
    }
  }
}

// With widths 20, 100 and 80, a row scrolled to left edge -30 and x = 0, the offset is 30; column
// 0 covers 0 to 19 and column 1 covers 20 to 119, so the result is 1.
int CMyListCtrl::HitTestColumn(int x, int rowLeft) {
  if (m_pHeader == nullptr) return -1;
  const int offset = x - rowLeft;
  int start = 0;
  for (int i = 0; i < m_pHeader->GetItemCount(); ++i) {
    HDITEM item{HDI_WIDTH, 0};
    if (!m_pHeader->GetItem(i, &item)) return -1;
    if (offset >= start && offset < start + item.cxy) return i;
    start += item.cxy;
  }
  return -1;
}

void CMyListCtrl::OnItemClicked(int, int) {}

void CMyListCtrl::ToggleCheckColumn(int nItem, int nColumn) {
  if (nColumn == 0) SetItemCheck(nItem, !GetItemCheck(nItem));
}

void CMyListCtrl::MakeColumns(const std::vector<ListColumn>& columns) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ListColumn& c = columns[i];
    InsertColumn(static_cast<int>(i), c.heading != 0 ? UiText(g_UILangID, c.heading) : u"",
                 LVCFMT_LEFT, c.width);
  }
}

void CMyListCtrl::InsertRow(int nIndex, const ListRow& row) {
  InsertCheckItem(nIndex, row.image);
  // Column 0 belongs to the check box, so texts[0] is not shown.
  for (std::size_t column = 1; column < row.texts.size(); ++column)
    SetItemText(nIndex, static_cast<int>(column), row.texts[column]);
}
