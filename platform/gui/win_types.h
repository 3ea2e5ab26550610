// The window layer's words: the integer types, message and notification
// codes, control ids and flags that the wizard is written against, with the
// values the platform's window system gives them. Shaped like that
// interface; the layer behind it (platform/gui) runs on Qt Widgets.
#pragma once
#include <cstdint>

#include "platform/app.h"
#include "platform/message_box.h"  // IDOK, IDCANCEL

using UINT = unsigned int;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using UINT_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using COLORREF = std::uint32_t;

constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
constexpr unsigned GetRValue(COLORREF c) { return c & 0xFF; }
constexpr unsigned GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr unsigned GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi) {
  return (lo & 0xFFFF) | ((hi & 0xFFFF) << 16);
}

struct POINT {
  int x;
  int y;
};
struct RECT {
  int left;
  int top;
  int right;
  int bottom;
};

// Controls that code never reaches share this id.
constexpr int IDC_STATIC = -1;
constexpr int IDHELP = 9;

// Messages.
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

// Notification codes of WM_COMMAND (high word) and WM_NOTIFY.
constexpr UINT BN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_UPDATE = 0x0400;
constexpr UINT NM_CLICK = 0u - 2u;
constexpr UINT HDN_FIRST = 0u - 300u;
constexpr UINT HDN_ITEMCLICK = HDN_FIRST - 22u;

// ShowWindow.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// Button check states.
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

// Combobox results.
constexpr int CB_ERR = -1;

// System colours.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_BTNFACE = 15;
COLORREF GetSysColor(int index);

// The screen position of the input message being handled (or of the last
// one), in screen coordinates.
POINT GetMessagePos();
