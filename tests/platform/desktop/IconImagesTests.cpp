// The image an icon shows at a size, out of the sizes it was drawn at.

#include "platform/desktop/IconImages.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSize>

#include <vector>

namespace desktop {
namespace {

QImage Image(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

TEST(IconImagesTest, TheSizeItselfElseTheSmallestThatCoversItElseTheLargest) {
  // Ascending by width, then height; 32 x 24 is wide but not tall enough
  // for 32, 48 x 48 covers it.
  const std::vector<QImage> images = {Image(16, 16), Image(32, 24), Image(48, 48), Image(64, 64)};
  const struct {
    int Size;
    QSize Shown;
  } cases[] = {
      {16, {16, 16}},                  // that size
      {8, {16, 16}},                   // the smallest that covers it
      {22, {32, 24}},                  // the first one as wide and as tall
      {32, {48, 48}},                  // 32 x 24 is too short
      {64, {64, 64}}, {256, {64, 64}}, // none covers it: the largest
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IconImageForSize(images, c.Size).size(), c.Shown) << c.Size;
  }
}

TEST(IconImagesTest, NoImagesShowANullImage) { EXPECT_TRUE(IconImageForSize({}, 16).isNull()); }

} // namespace
} // namespace desktop
