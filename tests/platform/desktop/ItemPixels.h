#pragma once

// The pixels of an icon as a StatusNotifierItem host takes them.

#include <QByteArray>
#include <QColor>

namespace desktop::test {

// The pixel at x, y of a pixmap as the host takes it (ARGB, alpha first).
inline QColor PixmapPixel(const QByteArray& data, int size, int x, int y) {
  const auto* p = reinterpret_cast<const uchar*>(data.constData()) + (y * size + x) * 4;
  return QColor(p[1], p[2], p[3], p[0]);
}

} // namespace desktop::test
