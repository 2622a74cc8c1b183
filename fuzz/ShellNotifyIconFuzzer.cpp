// Shell_NotifyIconA with any 88 bytes as the record, in sequences, so that
// adds, modifies and deletes meet each other's icons.
//
// Input: a series of chunks, each one control byte and the 88 bytes of a
// record (a short last record is filled with zeros). The control byte:
//   bits 0-1  NIM_ADD, NIM_MODIFY, NIM_DELETE, or a message the shell does
//             not know
//   bit 2     hWnd becomes a live window (else the record's own bytes: a
//             dead window, or no window at all)
//   bit 3     hIcon becomes a live icon image
//   bit 4     the desktop has a tray (Qt tray icons are made)
//   bit 5     afterwards the icon gets a right press and the queue runs
// After the last chunk every icon left is deleted again.

#include "fuzz/FuzzSupport.h"
#include "platform/win32/user/User.h"
#include "platform/win32/user/testing/Win32Testing.h"

#include <QImage>

#include <cstring>
#include <memory>
#include <set>
#include <utility>

namespace {

win32::HWND GWindow = 0;
win32::HICON GIcon = 0;

void EnsureWindow() {
  // A callback message may be WM_CLOSE, which destroys the window.
  if (!win32::IsWindow(GWindow)) GWindow = win32::CreateWindowRecord("TFuzzWindow", "", 0);
}

// What the shell keeps of a tip: up to its zero, or without one, at most 63
// bytes ending where a character ends (at most three bytes before).
void CheckTip(const std::string& tip, const char (&field)[64]) {
  UHR_FUZZ_CHECK(std::memcmp(tip.data(), field, tip.size()) == 0, "the tip is the start of the field");
  const void* zero = std::memchr(field, 0, sizeof field);
  if (zero != nullptr) {
    UHR_FUZZ_CHECK(tip.size() == static_cast<std::size_t>(static_cast<const char*>(zero) - field),
                   "a terminated tip is taken whole");
  } else {
    UHR_FUZZ_CHECK(tip.size() <= 63 && tip.size() >= 60, "an unterminated tip keeps 60 to 63 bytes");
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  uhr::fuzz::StartQtOffscreen();
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::red);
  GIcon = win32::CreateIconFromImage(image);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EnsureWindow();
  uhr::fuzz::TFuzzInput input(data, size);
  constexpr win32::DWORD Messages[] = {win32::NIM_ADD, win32::NIM_MODIFY, win32::NIM_DELETE, 3};
  while (input.Remaining() > 0) {
    const std::uint8_t control = input.Byte();
    // Exactly 88 bytes on the heap: a read past the record is caught.
    auto record = std::make_unique<win32::NOTIFYICONDATAA>();
    const std::string bytes = input.Text(sizeof(win32::NOTIFYICONDATAA));
    std::memcpy(record.get(), bytes.data(), bytes.size());
    if (control & 4) record->hWnd = GWindow;
    if (control & 8) record->hIcon = GIcon;
    win32::ForceTrayAvailableForTesting((control & 16) != 0);
    const win32::DWORD message = Messages[control & 3];

    const auto before = win32::ShellIcons();
    const win32::BOOL done = win32::Shell_NotifyIconA(message, record.get());
    const auto after = win32::ShellIcons();

    if (record->cbSize != 88 || message == 3) {
      UHR_FUZZ_CHECK(!done, "a bad size or an unknown message is refused");
    }
    if (!done) UHR_FUZZ_CHECK(after.size() == before.size(), "a refused request changes nothing");
    std::set<std::pair<win32::HWND, win32::UINT>> keys;
    for (const win32::TShellIcon& icon : after) {
      UHR_FUZZ_CHECK(keys.insert({icon.hWnd, icon.uID}).second, "one icon per key");
      UHR_FUZZ_CHECK(icon.Tip.size() <= 63, "a tip fits its field with its zero");
    }
    if (done && message != win32::NIM_DELETE && (record->uFlags & win32::NIF_TIP)) {
      for (const win32::TShellIcon& icon : after) {
        if (icon.hWnd == record->hWnd && icon.uID == record->uID) CheckTip(icon.Tip, record->szTip);
      }
    }
    if (done && message == win32::NIM_DELETE) UHR_FUZZ_CHECK(after.size() + 1 == before.size(), "delete removes one");
    if (done && message == win32::NIM_ADD) UHR_FUZZ_CHECK(after.size() == before.size() + 1, "add adds one");

    if (control & 32) {
      win32::SimulateTrayMouseForTesting(record->hWnd, record->uID, win32::WM_RBUTTONDOWN);
      win32::ProcessPendingMessages();
      EnsureWindow();
    }
  }
  for (const win32::TShellIcon& icon : win32::ShellIcons()) {
    auto record = std::make_unique<win32::NOTIFYICONDATAA>();
    record->cbSize = sizeof(win32::NOTIFYICONDATAA);
    record->hWnd = icon.hWnd;
    record->uID = icon.uID;
    UHR_FUZZ_CHECK(win32::Shell_NotifyIconA(win32::NIM_DELETE, record.get()), "every icon can be deleted");
  }
  UHR_FUZZ_CHECK(win32::ShellIcons().empty(), "nothing is left");
  win32::ForceTrayAvailableForTesting(std::nullopt);
  return 0;
}
