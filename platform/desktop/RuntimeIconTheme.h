#pragma once

// A theme folder of the process's own for a tray item's icon, written into
// the user's runtime folder from the renderings the process holds, so that a
// host that draws an item's icon by its name alone can draw it where no
// installed theme holds the icon.

#include <QImage>
#include <QString>

#include <vector>

namespace desktop {

// The folder of icon themes ("$XDG_RUNTIME_DIR/NAME-icons") whose hicolor
// theme holds the icon name as a PNG at every size of ItemIconSizes, each
// with the pixels that ItemPixmapData gives of images at that size; written
// where a file is missing or holds other pixels, left alone where it holds
// these. "" where it cannot be had: no name (or one with a slash or a
// leading dot), no images, no runtime folder, or a folder on the way that is
// not a folder of this user's (a link, another's, one that others may
// write into) or a file that is a link. The folder is made with mode 0700
// (one of this user's of a looser mode is tightened); links are never
// followed, and each file is written under another name first and renamed
// into place, so that a host never reads half of one.
QString RuntimeThemeFolderOfIcon(const QString& name, const std::vector<QImage>& images);

} // namespace desktop
