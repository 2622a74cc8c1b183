#pragma once

// The image of an icon to show at a given size, from every size the icon
// was drawn at. Shared by the trays, which take the size they are given, and
// by the icon table of the window layer above.

#include <QImage>

#include <vector>

namespace desktop {

// Of images (ascending by width and then height, one per size), the one to
// show at size x size: that size exactly, else the smallest one that covers
// the size in both directions, else the largest. A null image when images is
// empty.
QImage IconImageForSize(const std::vector<QImage>& images, int size);

} // namespace desktop
