// Icon images: a table of QImage keyed by 32-bit HICON handles.
//
// An image is an implicitly shared value, so a copied icon costs no pixels
// until one side changes, and a handle keeps its image alive on its own.

#include "platform/win32/Icons.h"
#include "platform/win32/HandleCounter.h"

#include <QImage>

#include <unordered_map>

namespace win32 {

namespace {

struct TIconTable {
  std::unordered_map<HICON, QImage> Images;
  detail::THandleCounter Counter{0x00800000};
};

// The icon images' whole state; nothing outside this file reaches it.
TIconTable& Table() {
  static TIconTable table;
  return table;
}

} // namespace

HICON CreateIconFromImage(const QImage& image) {
  if (image.isNull()) {
    return 0;
  }
  TIconTable& table = Table();
  const HICON icon = table.Counter.Next([&](HICON candidate) { return table.Images.contains(candidate); });
  table.Images.emplace(icon, image);
  return icon;
}

HICON CopyIcon(HICON icon) {
  const auto it = Table().Images.find(icon);
  if (it == Table().Images.end()) {
    return 0;
  }
  const QImage image = it->second; // taken before the table grows
  return CreateIconFromImage(image);
}

BOOL DestroyIcon(HICON icon) { return Table().Images.erase(icon) > 0 ? TRUE : FALSE; }

QImage IconImage(HICON icon) {
  const auto it = Table().Images.find(icon);
  return it == Table().Images.end() ? QImage() : it->second;
}

void DestroyAllIcons() { Table().Images.clear(); }

} // namespace win32
