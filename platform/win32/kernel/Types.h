#pragma once

#include <cstdint>

// The basic types of the platform. Handles and window-procedure "addresses"
// are 32-bit ids in handle tables, never pointers, so that every record the
// program hands to the platform has its original size and a stale id can be
// detected instead of dereferenced.
namespace win32 {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BOOL = std::int32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using WPARAM = std::uint32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;
using UINT_PTR = std::uint32_t;
using COLORREF = std::uint32_t; // 0x00BBGGRR
using LCID = std::uint32_t;
using LCTYPE = std::uint32_t;

using HWND = std::uint32_t;    // 0 is no window
using HICON = std::uint32_t;   // 0 is no icon
using WNDPROC = std::uint32_t; // 0 is no procedure

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek; // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// The message record of a window procedure that was made from a method: the
// four arguments, 32 bits each, and the result that goes back to the sender.
struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

} // namespace win32
