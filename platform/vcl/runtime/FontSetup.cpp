#include "platform/vcl/runtime/FontSetup.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace vcl {

namespace {

struct TDesignedFamily {
  const char* Name;
  QStringList Compatible; // the metric-compatible stand-ins, best first
  // A sample of the texts that must fit, and its width in the design, in
  // ems, regular and bold.
  const char* Sample;
  double SampleEms;
  double BoldSampleEms;
};

// Arial's digits are 1139/2048 em wide in every weight; its colon 569/2048
// (bold 682/2048), its full stop 569/2048. The sample is a stopwatch
// reading, the widest text the layout holds in a place of fixed width.
const TDesignedFamily& Arial() {
  static const TDesignedFamily family{"Arial",
                                      {"Liberation Sans", "Arimo"},
                                      "00:00:00.000",
                                      (9 * 1139 + 3 * 569) / 2048.0,
                                      (9 * 1139 + 2 * 682 + 569) / 2048.0};
  return family;
}

using TFitKey = std::tuple<QString, int, bool, bool>; // served family, pixels, bold, italic

} // namespace

void InstallFontSubstitutes() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  QFont::insertSubstitutions(QString::fromLatin1(Arial().Name), Arial().Compatible);
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
}

void FitToDesignedWidths(QFont& font, const std::string& family) {
  const TDesignedFamily& designed = Arial();
  if (QString::fromUtf8(family).compare(QLatin1String(designed.Name), Qt::CaseInsensitive) != 0) {
    return;
  }
  const QString servedFamily = QFontInfo(font).family();
  for (const QString& compatible : designed.Compatible) {
    if (servedFamily.compare(compatible, Qt::CaseInsensitive) == 0) {
      return;
    }
  }
  // The served family and size decide; measured once for each.
  static std::map<TFitKey, int> stretches;
  const TFitKey key{servedFamily, font.pixelSize(), font.bold(), font.italic()};
  auto found = stretches.find(key);
  if (found == stretches.end()) {
    const double served = QFontMetricsF(font).horizontalAdvance(QLatin1String(designed.Sample));
    const double wanted = (font.bold() ? designed.BoldSampleEms : designed.SampleEms) * font.pixelSize();
    int stretch = served > wanted ? static_cast<int>(std::floor(100.0 * wanted / served)) : 100;
    stretch = std::clamp(stretch, 50, 100);
    // Each glyph's advance is rounded to whole pixels once condensed: narrower
    // still until the sample is no wider than the design's, rounded up.
    QFont condensed = font;
    while (stretch > 50) {
      condensed.setStretch(stretch);
      if (QFontMetrics(condensed).horizontalAdvance(QLatin1String(designed.Sample)) <= std::ceil(wanted)) {
        break;
      }
      --stretch;
    }
    found = stretches.emplace(key, stretch).first;
  }
  if (found->second < 100) {
    font.setStretch(found->second);
  }
}

} // namespace vcl
