/*
 * Names the numbers that window procedures compare with their msg argument, and the WPARAM values
 * that tell one WM_SYSCOMMAND from another.
 */
#pragma once

// The window messages and system commands, with the original platform's
// numbers.

#include "platform/win32/kernel/Types.h"

namespace win32 {

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
// An answer of 0 refuses the end of the session and stops the asking.
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
// With wParam FALSE it tells a window that had agreed that the session goes on.
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_WININICHANGE = 0x001A; // 26
// Same value as WM_WININICHANGE, so one switch cannot have a case for both.
inline constexpr UINT WM_SETTINGCHANGE = WM_WININICHANGE;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201; // 513
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203; // 515
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;   // 516
inline constexpr UINT WM_RBUTTONUP = 0x0205;     // 517
inline constexpr UINT WM_USER = 0x0400;          // 1024

// On Windows the low four bits of wParam are the system's: mask before comparing, as 0xF063 &
// 0xFFF0 gives 0xF060, SC_CLOSE.
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;

} // namespace win32
