#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace desktop {

// What an icon of the notification area shows.
struct TIconLook {
  QString Id;                 // the application's id (its executable's name)
  QString Title;              // the application's title, which a tray may show as the icon's name
  std::vector<QImage> Images; // every size of the picture, ascending
  QString Tip;
};

} // namespace desktop
