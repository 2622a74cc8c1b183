// The notification area on a real desktop: run through tools/with-xvfb, which
// starts Xvfb with IceWM and its tray.
//
// An icon added through Shell_NotifyIconA must be embedded in IceWM's tray
// (a 24 x 24 window under IceWM's "SystemTray" window), a real press of the
// right mouse button on it (xdotool) must come back to the window's
// procedure as the callback message with WM_RBUTTONDOWN, and NIM_DELETE must
// take the icon out of the tray again. The X server's state is read with
// xwininfo while the event loop runs; no step waits a fixed time, and each
// wait ends after a real timeout at the latest.

#include "platform/win32/user/User.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace win32::test {
namespace {

constexpr UINT WM_TRAYICON = WM_USER + 1;
constexpr int WaitLimitMs = 20'000;

// Runs a helper program to its end and gives its output; a helper that does
// not end in time is a failure of the test.
QString RunHelper(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(10'000) || process.exitStatus() != QProcess::NormalExit) {
    ADD_FAILURE() << program.toStdString() << " did not finish";
    process.kill();
    process.waitForFinished();
    return {};
  }
  EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The root window's tree as xwininfo lists it. A window destroyed while
// xwininfo walks the tree ends its walk with an X error; the walk is taken
// again then, as the tree a moment later no longer holds that window.
QString WindowTree() {
  constexpr int Walks = 5;
  for (int walk = 1;; ++walk) {
    QProcess process;
    process.start("xwininfo", {"-root", "-tree"});
    const bool ended = process.waitForFinished(10'000) && process.exitStatus() == QProcess::NormalExit;
    if (ended && process.exitCode() == 0) {
      return QString::fromLocal8Bit(process.readAllStandardOutput());
    }
    if (!ended) {
      process.kill();
      process.waitForFinished();
    }
    if (walk == Walks) {
      ADD_FAILURE() << "xwininfo -root -tree failed " << Walks
                    << " times in a row: " << process.readAllStandardError().toStdString();
      return {};
    }
  }
}

// The screen rectangles of this program's 24 x 24 windows (Qt names them
// after the application) that IceWM's tray holds, read from the window tree:
// every window listed below the "SystemTray" line and indented deeper is
// inside the tray.
std::vector<QRect> TrayIconWindows() {
  const QString ownName = '"' + QCoreApplication::applicationName() + "\":";
  const QStringList lines = WindowTree().split('\n');
  static const QRegularExpression geometry(R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
  const auto indentOf = [](const QString& line) {
    qsizetype i = 0;
    while (i < line.size() && line[i] == ' ') {
      ++i;
    }
    return i;
  };
  std::vector<QRect> result;
  qsizetype trayIndent = -1; // -1: not inside the tray's subtree
  for (const QString& line : lines) {
    if (line.contains("\"SystemTray\"")) {
      trayIndent = indentOf(line);
      continue;
    }
    if (trayIndent < 0 || line.trimmed().isEmpty()) {
      continue;
    }
    if (indentOf(line) <= trayIndent) {
      trayIndent = -1;
      continue;
    }
    const QRegularExpressionMatch match = geometry.match(line);
    if (line.contains(ownName) && match.hasMatch() && match.captured(1) == "24" && match.captured(2) == "24") {
      result.emplace_back(match.captured(3).toInt(), match.captured(4).toInt(), 24, 24);
    }
  }
  return result;
}

// Runs Qt's event loop until condition holds, looking every 50 ms; false
// when WaitLimitMs passed first.
bool WaitUntil(const std::function<bool()>& condition) {
  if (condition()) {
    return true;
  }
  QEventLoop loop;
  bool met = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (condition()) {
      met = true;
      loop.quit();
    }
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start(50);
  limit.start(WaitLimitMs);
  loop.exec();
  return met;
}

TEST(TrayE2ETest, RightPressOnTheEmbeddedIconReachesTheWindowProcedure) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run this test through tools/with-xvfb";
  ASSERT_TRUE(WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "no tray on this display";
  ASSERT_TRUE(TrayAvailable());
  ASSERT_TRUE(TrayIconWindows().empty());

  struct TCallback {
    WPARAM WParam;
    LPARAM LParam;
  };
  std::vector<TCallback> callbacks;
  const WNDPROC procedure = RegisterWindowProcedure([&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_TRAYICON) {
      callbacks.push_back({wParam, lParam});
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  });
  const HWND hwnd = CreateWindowRecord("TfrmMain", "Uhr", procedure);

  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(QColor(0, 0, 128));
  const HICON icon = CreateIconFromImage(image);
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd;
  data.uID = 1;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = WM_TRAYICON;
  data.hIcon = icon;
  std::strcpy(data.szTip, "Montag 04. März 2024 - 10:00:00");
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
  // Asked for, not yet shown: the tray has not embedded it.
  EXPECT_EQ(ShellIcons().at(0).TrayKind, "XEmbed");

  // Embedded by IceWM's tray.
  std::vector<QRect> windows;
  ASSERT_TRUE(WaitUntil([&] {
    windows = TrayIconWindows();
    return windows.size() == 1;
  })) << "the icon was not embedded in the tray:\n"
      << WindowTree().toStdString();
  EXPECT_TRUE(WaitUntil([] { return ShellIcons().at(0).ShownInTray; })) << "embedded, yet not shown";
  const QPoint centre = windows[0].center();

  // A real right-button press, through the X server.
  RunHelper("xdotool", {"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y()), "click", "3"});
  ASSERT_TRUE(WaitUntil([&] { return !callbacks.empty(); })) << "no callback for the press";
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_EQ(callbacks[0].WParam, 1u);
  EXPECT_EQ(callbacks[0].LParam, static_cast<LPARAM>(WM_RBUTTONDOWN));

  // Deleted: the tray lets go of it.
  ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
  EXPECT_TRUE(ShellIcons().empty());
  EXPECT_TRUE(WaitUntil([] { return TrayIconWindows().empty(); })) << "the icon stayed in the tray";

  DestroyWindow(hwnd);
  DestroyIcon(icon);
  UnregisterWindowProcedure(procedure);
}

} // namespace
} // namespace win32::test
