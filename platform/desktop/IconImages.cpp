/*
 * Picks one image from a sorted list in at most two passes, without scaling it.
 */
#include "platform/desktop/IconImages.h"

#include <algorithm>

namespace desktop {

QImage IconImageForSize(const std::vector<QImage>& images, int size) {
  if (images.empty()) {
    return QImage();
  }
  const auto exact = std::find_if(images.begin(), images.end(), [size](const QImage& image) {
    return image.width() == size && image.height() == size;
  });
  if (exact != images.end()) {
    return *exact;
  }
  // Ascending order makes the first match the smallest: of 16, 32 and 48, size 24 gets 32, and
  // size 64 the last, 48.
  const auto covering = std::find_if(images.begin(), images.end(), [size](const QImage& image) {
    return image.width() >= size && image.height() >= size;
  });
  return covering == images.end() ? images.back() : *covering;
}

} // namespace desktop
