// The controls the wizard uses, shaped like the class library's control
// classes. Each is a CWnd attached to a control of a dialog (DDX_Control or
// GetDlgItem); an operation on a CWnd whose control is of another kind does
// nothing and returns 0 / -1 / FALSE.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gui/window.h"

// An icon resource of the program: a handle that stays valid for the run.
struct IconResource;
using HICON = const IconResource*;

// Icon `id` of the program's resources (":/ganlet/icons/<id>.svg"), or null
// when it has none.
HICON LoadIconResource(UINT id);

// Push buttons and radio buttons (with or without an icon).
class CButton : public CWnd {
 public:
  int GetCheck() const;  // BST_CHECKED or BST_UNCHECKED
  void SetCheck(int nCheck);
  // Shows the icon; a button made with kIconOnly shows nothing else.
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;
};

// Static text and static icons.
class CStatic : public CWnd {
 public:
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;
};

class CEdit : public CWnd {
 public:
  // At most nChars characters may be typed; 0 for the layer's largest.
  void LimitText(int nChars);
  int GetLimitText() const;
  // Selects from nStart to nEnd (nEnd -1: to the end).
  void SetSel(int nStart, int nEnd);
  void GetSel(int& nStart, int& nEnd) const;
  BOOL GetReadOnly() const;
};

class CComboBox : public CWnd {
 public:
  int AddString(const std::u16string& text);  // the new entry's index
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;       // CB_ERR when none is selected
  int SetCurSel(int nSelect);  // CB_ERR when nSelect is not an entry (-1 clears)
  std::u16string GetLBText(int nIndex) const;
};

// A bar with a 32-bit range. Positions outside the range are taken to the
// nearest end; stepping past the upper end starts again from the lower end.
class CProgressCtrl : public CWnd {
 public:
  void SetRange(short nLower, short nUpper);
  void SetRange32(int nLower, int nUpper);
  void GetRange(int& nLower, int& nUpper) const;
  int SetPos(int nPos);  // the previous position
  int GetPos() const;
  int SetStep(int nStep);  // the previous step
  int StepIt();            // the previous position
};

// Four fields of 0 to 255; the address has the first field in the most
// significant byte.
class CIPAddressCtrl : public CWnd {
 public:
  void SetAddress(DWORD address);
  // The count of fields that are not blank; blank fields read as 0.
  int GetAddress(DWORD& address) const;
  void ClearAddress();
  BOOL IsBlank() const;
};
