// The report-style list view, its header and the image lists that draw its
// item state images (the printer lists' check boxes), shaped like the class
// library's classes.
//
// Contracts:
// - Coordinates of the list are client coordinates: x from the list's left
//   edge, y from its top including the header, as the platform's list view
//   counts them. GetItemRect's left edge is the row's left edge, left of the
//   client area when the list is scrolled horizontally.
// - An item's state image n (bits 12 to 15 of its state, 1 to 15) draws image
//   n - 1 of the state image list in column 0; 0 draws none.
// - NM_CLICK reaches the owning dialog's OnNotify after a left click
//   anywhere in the list's rows area (also below the last row); GetMessagePos
//   then gives the click's screen position. HDN_ITEMCLICK follows a click on a
//   column heading. Neither selects anything by itself.
#pragma once
#include <memory>
#include <string>

#include "platform/gui/window.h"

constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }
constexpr int LVSIL_STATE = 2;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVIR_BOUNDS = 0;
constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_MASK = 0x0001;
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

struct HDITEM {
  UINT mask;  // HDI_WIDTH
  int cxy;    // the column's width
};

// A bitmap resource of the program (":/ganlet/bitmaps/<id>.xpm").
class CBitmap {
 public:
  CBitmap();
  ~CBitmap();
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;
  BOOL LoadBitmap(UINT nIDResource);
  BOOL IsLoaded() const;
  int Width() const;
  int Height() const;

 private:
  friend class CImageList;
  struct Data;
  std::unique_ptr<Data> m_pData;
};

// The images live as long as this object or a list drawing them.
class CImageList {
 public:
  CImageList();
  ~CImageList();
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  // Images of cx by cy pixels; FALSE when made already.
  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  BOOL IsCreated() const;
  // Adds the bitmap with the pixels of maskColor transparent (ILC_MASK);
  // returns the image's index or -1.
  int Add(CBitmap* bitmap, COLORREF maskColor);
  // Removes image nImage, or every image for -1.
  BOOL Remove(int nImage);
  int GetImageCount() const;
  // The colour drawn behind transparent pixels (CLR_NONE: none); returns
  // the earlier one.
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const;
  // The colour of one pixel of image nImage as drawn (with the background),
  // and whether it is transparent; for tests and drawing checks.
  BOOL GetPixel(int nImage, int x, int y, COLORREF* color, BOOL* transparent) const;

 private:
  friend class CListCtrl;
  struct Data;
  std::shared_ptr<Data> m_pData;
};

class CHeaderCtrl : public CWnd {
 public:
  int GetItemCount() const;
  BOOL GetItem(int nPos, HDITEM* item) const;
};

class CListCtrl : public CWnd {
 public:
  int InsertColumn(int nCol, const std::u16string& heading, int nFormat = LVCFMT_LEFT,
                   int nWidth = -1);
  BOOL DeleteColumn(int nCol);
  // The header: a child of the list (id 0), valid while the list exists.
  CHeaderCtrl* GetHeaderCtrl();

  // LVSIL_STATE only; returns the previous state image list.
  CImageList* SetImageList(CImageList* list, int nImageList);

  int InsertItem(int nItem, const std::u16string& text);
  // An item with a state and no text (nMask: the state bits to set).
  int InsertItem(UINT nMask, int nItem, const std::u16string& text, UINT nState, UINT nStateMask);
  BOOL DeleteItem(int nItem);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  BOOL SetItemText(int nItem, int nSubItem, const std::u16string& text);
  std::u16string GetItemText(int nItem, int nSubItem) const;
  BOOL SetItemState(int nItem, UINT nState, UINT nMask);
  UINT GetItemState(int nItem, UINT nMask) const;
  int GetTopIndex() const;
  int GetCountPerPage() const;
  BOOL GetItemRect(int nItem, RECT* rect, UINT nCode) const;
  BOOL EnsureVisible(int nItem, BOOL bPartialOK);

  // The list's own client coordinates (see above).
  void ScreenToClient(POINT* point) const;

 private:
  CHeaderCtrl m_header;
};
