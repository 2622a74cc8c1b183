#pragma once

// Icon images: a table of images keyed by 32-bit HICON handles.

#include "platform/win32/Types.h"

class QImage;

namespace win32 {

HICON CreateIconFromImage(const QImage& image);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
QImage IconImage(HICON icon); // a null image for a dead or 0 handle
// Frees every icon image; every handle is dead from then on.
void DestroyAllIcons();

} // namespace win32
