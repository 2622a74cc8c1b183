#pragma once

// Icon images: a table of images keyed by 32-bit HICON handles. An icon
// holds every size it was drawn at, as an icon resource does, one image per
// size, ascending by size; whoever shows it takes the size it needs.

#include "platform/desktop/IconImages.h"
#include "platform/win32/kernel/Types.h"

#include <vector>

class QImage;

namespace win32 {

// The size of a standard ("large") icon: the image that stands for the icon
// where one image is asked for.
inline constexpr int StandardIconSize = 32;

// An icon of one image; 0 for a null image.
HICON CreateIconFromImage(const QImage& image);
// An icon of every image of images (see IconImageSet); 0 when none is left.
HICON CreateIconFromImages(const std::vector<QImage>& images);
BOOL DestroyIcon(HICON icon);
// The icon's standard image, IconImageForSize(IconImages(icon),
// StandardIconSize): a null image for a dead or 0 handle.
QImage IconImage(HICON icon);
// Every image of the icon, ascending by size; empty for a dead or 0 handle.
std::vector<QImage> IconImages(HICON icon);

// The images as an icon holds them: null images dropped, ascending by width
// and then height, and one image per size (of two of the same size the one
// given first).
std::vector<QImage> IconImageSet(std::vector<QImage> images);
// Of images (as IconImageSet orders them), the one to show at size x size
// (see desktop::IconImageForSize).
using desktop::IconImageForSize;

} // namespace win32
