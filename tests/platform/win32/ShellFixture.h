#pragma once

// What the tests of the notification area share: a shell without a tray
// around each test (the user part's reset), and a record of the first
// layout for an icon of a window.

#include "UserFixture.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <string>

namespace win32::test {

inline constexpr UINT WM_TRAYICON = WM_USER + 1;

class ShellTest : public UserTest {
protected:
  ShellTest() { ForceTrayAvailableForTesting(false); }

  NOTIFYICONDATAA Record(HWND hwnd, const std::string& tip = "Uhr", UINT flags = NIF_MESSAGE | NIF_ICON | NIF_TIP) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof(NOTIFYICONDATAA);
    data.hWnd = hwnd;
    data.uID = 1;
    data.uFlags = flags;
    data.uCallbackMessage = WM_TRAYICON;
    data.hIcon = Icon;
    std::memcpy(data.szTip, tip.data(), std::min(tip.size(), sizeof data.szTip - 1));
    return data;
  }

  QImage Image() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
  }

  HICON Icon = CreateIconFromImage(Image());
};

} // namespace win32::test
