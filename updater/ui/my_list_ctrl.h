// CMyListCtrl: the check-box mechanics of the printer lists. The check
// boxes are item state images (CheckImage), not the list view's own check
// boxes, so that a row can also show a locked (grey) box the operator cannot
// change. The owning page sets m_bChecksEnabled before each fill (1 on a
// send page, 0 on a result page) and passes the list's clicks (NM_CLICK) to
// HandleListClick.
#pragma once
#include <vector>

#include "platform/gui/list_ctrl.h"

struct ListColumn;
struct ListRow;

class CMyListCtrl : public CListCtrl {
 public:
  // Makes the state image list once (13 x 13, black transparent, the
  // window colour behind) with the four boxes, and attaches it.
  void InitCheckImages();
  // Inserts an item at nIndex that carries only state image nImage; its index.
  int InsertCheckItem(int nIndex, int nImage);
  // True unless the item's image is one of the unchecked ones; an item that
  // does not exist is not checked.
  BOOL GetItemCheck(int nItem) const;
  // A locked item keeps its image and gives 1; else image 2 (bCheck) or 1,
  // and bCheck is returned.
  int SetItemCheck(int nItem, BOOL bCheck);
  BOOL HasCheckedItem() const;

  // The click of the last message: the visible row under it becomes
  // selected and focused, and OnItemClicked learns the row and column. A
  // click below the last row does nothing.
  void HandleListClick();
  // The column under client x in a row whose left edge is rowLeft (left of
  // the client area when scrolled), by the header's widths; -1 for none.
  int HitTestColumn(int x, int rowLeft);
  // After a click on row nItem in column nColumn; the base does nothing.
  virtual void OnItemClicked(int nItem, int nColumn);

  int m_bChecksEnabled = 1;

 protected:
  // Toggles the check of an unlocked row clicked in the check column (the
  // lists' OnItemClicked).
  void ToggleCheckColumn(int nItem, int nColumn);
  // The columns, headings in the interface language.
  void MakeColumns(const std::vector<ListColumn>& columns);
  // Row nIndex: its check box and its texts.
  void InsertRow(int nIndex, const ListRow& row);

  CImageList m_imageList;
  CHeaderCtrl* m_pHeader = nullptr;  // taken when the columns are made
};
