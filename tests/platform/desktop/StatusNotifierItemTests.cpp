// The StatusNotifierItem's icon: which image each size of the host's
// pixmaps comes from, and how it is scaled.

#include "ItemPixels.h"
#include "platform/desktop/StatusNotifierItem.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>

#include <vector>

namespace desktop::test {
namespace {

// A square image whose pixel at x, y is a where (x + y) / cell is even, else b.
QImage Checked(int size, int cell, const QColor& a, const QColor& b) {
  QImage image(size, size, QImage::Format_ARGB32);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) image.setPixelColor(x, y, (x / cell + y / cell) % 2 == 0 ? a : b);
  return image;
}

QImage Solid(int size, const QColor& colour) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

TEST(ItemPixmapTest, EachSizeComesFromThatSizeElseTheNearestLargerElseTheLargest) {
  // Each image in a colour of its own tells which one a pixmap came from.
  const std::vector<QImage> icon = {Solid(16, Qt::red), Solid(32, Qt::green), Solid(64, Qt::blue)};
  const std::vector<QImage> small = {Solid(16, Qt::red)};
  struct TCase {
    const std::vector<QImage>* Images;
    int Size;
    QColor Expected;
  };
  const TCase cases[] = {
      {&icon, 16, Qt::red},  {&icon, 22, Qt::green}, {&icon, 24, Qt::green}, {&icon, 32, Qt::green},
      {&icon, 48, Qt::blue}, {&icon, 64, Qt::blue},  {&small, 22, Qt::red},  {&small, 64, Qt::red},
  };
  for (const TCase& c : cases) {
    const QByteArray data = desktop::ItemPixmapData(*c.Images, c.Size);
    ASSERT_EQ(data.size(), c.Size * c.Size * 4);
    for (const QPoint at : {QPoint(0, 0), QPoint(c.Size / 2, c.Size / 3), QPoint(c.Size - 1, c.Size - 1)}) {
      EXPECT_EQ(PixmapPixel(data, c.Size, at.x(), at.y()), c.Expected)
          << c.Images->size() << " images, size " << c.Size << " at " << at.x() << "," << at.y();
    }
  }
  // No image at all: transparent pixels of every size.
  for (const int size : desktop::ItemIconSizes) {
    EXPECT_EQ(desktop::ItemPixmapData({}, size), QByteArray(size * size * 4, '\0')) << size;
  }
}

TEST(ItemPixmapTest, ScalingDownAveragesWithPremultipliedAlphaAndScalingUpByWholeStepsStaysCrisp) {
  struct TCase {
    QImage Source;
    int Size;
    QColor Mean; // every pixel of the result, to within 2 in each channel
  };
  const TCase cases[] = {
      // Pixels of black and white average to grey, not to one of them.
      {Checked(64, 1, Qt::black, Qt::white), 16, QColor(128, 128, 128)},
      {Checked(32, 1, Qt::black, Qt::white), 16, QColor(128, 128, 128)},
      // Opaque red beside clear pixels is half-transparent red, not dark red.
      {Checked(64, 1, Qt::red, Qt::transparent), 32, QColor(255, 0, 0, 128)},
      {Checked(48, 1, Qt::red, Qt::transparent), 24, QColor(255, 0, 0, 128)},
  };
  for (const TCase& c : cases) {
    const QByteArray data = desktop::ItemPixmapData({c.Source}, c.Size);
    int off = 0;
    for (int y = 0; y < c.Size; ++y) {
      for (int x = 0; x < c.Size; ++x) {
        const QColor pixel = PixmapPixel(data, c.Size, x, y);
        if (std::abs(pixel.alpha() - c.Mean.alpha()) > 2 ||
            (pixel.alpha() > 0 &&
             (std::abs(pixel.red() - c.Mean.red()) > 2 || std::abs(pixel.green() - c.Mean.green()) > 2 ||
              std::abs(pixel.blue() - c.Mean.blue()) > 2))) {
          ++off;
        }
      }
    }
    EXPECT_EQ(off, 0) << c.Source.width() << " to " << c.Size << ", e.g. "
                      << PixmapPixel(data, c.Size, 0, 0).name(QColor::HexArgb).toStdString();
  }

  // A 16-pixel checkerboard at 32 and 48: every pixel a whole block of 2 x 2
  // or 3 x 3, in the very colours.
  const QImage board = Checked(16, 1, Qt::black, QColor(255, 255, 255, 200));
  for (const int size : {32, 48}) {
    const int step = size / 16;
    const QByteArray data = desktop::ItemPixmapData({board}, size);
    int off = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if (PixmapPixel(data, size, x, y) != board.pixelColor(x / step, y / step)) ++off;
    EXPECT_EQ(off, 0) << size;
  }
}

} // namespace
} // namespace desktop::test
