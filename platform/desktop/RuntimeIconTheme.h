#pragma once

// A theme folder of the process's own for a tray item's icon, written into
// the user's runtime folder from the renderings the process holds, so that a
// host that draws an item's icon by its name alone can draw it where no
// installed theme holds the icon.

#include <QByteArray>
#include <QString>

#include <vector>

namespace desktop {

// The pixels of one size of an icon, square, as a StatusNotifierItem host
// takes them: 4 bytes a pixel, ARGB (alpha first) in network order, row by
// row.
struct TIconPixels {
  int Size = 0;
  QByteArray Data;
};

// The folder of icon themes ("$XDG_RUNTIME_DIR/NAME-icons") whose hicolor
// theme holds the icon name as a PNG at each size of pixels, with those
// pixels; written where a file is missing or holds other pixels, left alone
// where it holds these. "" where it cannot be had: no name (or one with a
// slash or a leading dot), no pixels (or data of another length than the
// size asks), no runtime folder, or a folder on the way that is not a folder
// of this user's (a link, another's). The folder is made with mode 0700
// (one of this user's of a looser mode is tightened); links are never
// followed, and each file is written under another name first and renamed
// into place, so that a host never reads half of one.
QString RuntimeThemeFolderOfIcon(const QString& name, const std::vector<TIconPixels>& pixels);

} // namespace desktop
