// Icon images: a table of image sets keyed by 32-bit HICON handles.
//
// An image is an implicitly shared value, so a copied icon costs no pixels
// until one side changes, and a handle keeps its images alive on its own.

#include "platform/win32/user/Icons.h"
#include "platform/win32/user/HandleCounter.h"
#include "platform/win32/user/testing/UserSeams.h"

#include <QImage>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace win32 {

namespace {

struct TIconTable {
  std::unordered_map<HICON, std::vector<QImage>> Images;
  detail::THandleCounter Counter{0x00800000};
};

// The icon images' whole state; nothing outside this file reaches it.
TIconTable& Table() {
  static TIconTable table;
  return table;
}

bool SmallerSize(const QImage& a, const QImage& b) {
  return std::pair(a.width(), a.height()) < std::pair(b.width(), b.height());
}

// Takes a set that IconImageSet has made.
HICON AddIcon(std::vector<QImage> images) {
  if (images.empty()) {
    return 0;
  }
  TIconTable& table = Table();
  const HICON icon = table.Counter.Next([&](HICON candidate) { return table.Images.contains(candidate); });
  table.Images.emplace(icon, std::move(images));
  return icon;
}

} // namespace

std::vector<QImage> IconImageSet(std::vector<QImage> images) {
  std::erase_if(images, [](const QImage& image) { return image.isNull(); });
  std::stable_sort(images.begin(), images.end(), SmallerSize);
  const auto sameSize = [](const QImage& a, const QImage& b) { return a.size() == b.size(); };
  images.erase(std::unique(images.begin(), images.end(), sameSize), images.end());
  return images;
}

HICON CreateIconFromImage(const QImage& image) { return AddIcon(IconImageSet({image})); }

HICON CreateIconFromImages(const std::vector<QImage>& images) { return AddIcon(IconImageSet(images)); }

BOOL DestroyIcon(HICON icon) { return Table().Images.erase(icon) > 0 ? TRUE : FALSE; }

QImage IconImage(HICON icon) { return IconImageForSize(IconImages(icon), StandardIconSize); }

std::vector<QImage> IconImages(HICON icon) {
  const auto it = Table().Images.find(icon);
  return it == Table().Images.end() ? std::vector<QImage>() : it->second;
}

void DestroyAllIcons() { Table().Images.clear(); }

} // namespace win32
