// The XEmbed icon's window, shown without a tray (the offscreen platform has
// no X server): its tip, the picture of its size drawn into whatever size it
// is given, what costs a repaint, and the presses on it.

#include "platform/desktop/XEmbedTrayIcon.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace desktop::test {
namespace {

QImage Filled(int size, Qt::GlobalColor colour) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

QColor MiddleColour(QWidget* icon) {
  const QImage shown = icon->grab().toImage();
  return shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

// Counts the paint events of a widget.
class TPaintCounter final : public QObject {
public:
  explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int Paints = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

class XEmbedTrayIconTest : public ::testing::Test {
protected:
  // The icon with images, shown without a tray, its clicks recorded.
  QWidget* Show(const std::vector<QImage>& images) {
    Icon.emplace(TXEmbedCallbacks{[this](TTrayClick click, QPoint at) { Clicks.emplace_back(click, at); }, nullptr});
    Icon->SetImages(images);
    EXPECT_FALSE(Icon->Dock()) << "a tray manager where no X server is";
    Icon->ShowWithoutTray();
    return Icon->Window();
  }

  std::optional<TXEmbedTrayIcon> Icon;
  std::vector<std::pair<TTrayClick, QPoint>> Clicks;
};

TEST_F(XEmbedTrayIconTest, TheWindowShowsTheTipFillsItsSizeAndRepaintsOnlyForAnotherPicture) {
  QWidget* icon = Show({Filled(32, Qt::red)});
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(Icon->Docked());
  EXPECT_TRUE(icon->isVisible());
  Icon->SetToolTip(QString::fromUtf8("Sonntag 03. März 2024 - 08:15:00"));
  EXPECT_EQ(icon->toolTip(), QString::fromUtf8("Sonntag 03. März 2024 - 08:15:00"));
  EXPECT_EQ(MiddleColour(icon), QColor(Qt::red));
  // The picture fills the window the tray gives it, whatever its size.
  icon->resize(16, 16);
  EXPECT_EQ(MiddleColour(icon), QColor(Qt::red));
  EXPECT_EQ(icon->grab().toImage().pixelColor(0, 0), QColor(Qt::red));

  // A new tip and the same image again cost no repaint (the tip follows the
  // clock once a second); another image is painted.
  QCoreApplication::processEvents();
  TPaintCounter counter(icon);
  Icon->SetToolTip("anders");
  Icon->SetImages({Filled(32, Qt::red)});
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.Paints, 0);
  EXPECT_EQ(icon->toolTip(), "anders");
  Icon->SetImages({Filled(32, Qt::blue)});
  QCoreApplication::processEvents();
  EXPECT_GT(counter.Paints, 0);
  EXPECT_EQ(MiddleColour(icon), QColor(Qt::blue));
}

TEST_F(XEmbedTrayIconTest, TheWindowDrawsTheImageOfItsSizeElseTheNearestLarger) {
  QWidget* icon = Show({Filled(16, Qt::red), Filled(24, Qt::green), Filled(32, Qt::blue)});
  ASSERT_NE(icon, nullptr);
  const struct {
    int Side;
    QColor Shown;
  } cases[] = {{16, Qt::red}, {22, Qt::green}, {24, Qt::green}, {32, Qt::blue}, {48, Qt::blue}};
  for (const auto& c : cases) {
    icon->setMinimumSize(1, 1);
    icon->resize(c.Side, c.Side);
    EXPECT_EQ(MiddleColour(icon), c.Shown) << c.Side;
  }
}

TEST_F(XEmbedTrayIconTest, APressIsReportedOnThePressWithThePointersPlaceOnTheDesktop) {
  QWidget* icon = Show({Filled(32, Qt::red)});
  ASSERT_NE(icon, nullptr);
  struct TCase {
    QEvent::Type Type;
    Qt::MouseButton Button;
    std::optional<TTrayClick> Click; // none: nothing reported
  };
  const TCase cases[] = {
      {QEvent::MouseButtonPress, Qt::RightButton, TTrayClick::RightDown},
      {QEvent::MouseButtonPress, Qt::LeftButton, TTrayClick::LeftDown},
      {QEvent::MouseButtonDblClick, Qt::LeftButton, TTrayClick::LeftDoubleClick},
      {QEvent::MouseButtonDblClick, Qt::RightButton, TTrayClick::RightDown},
      {QEvent::MouseButtonPress, Qt::MiddleButton, std::nullopt},
      {QEvent::MouseButtonRelease, Qt::RightButton, std::nullopt},
      {QEvent::MouseButtonRelease, Qt::LeftButton, std::nullopt},
  };
  for (const TCase& c : cases) {
    Clicks.clear();
    const QPointF global(300.0 + static_cast<int>(c.Button), 740.0);
    QMouseEvent event(c.Type, QPointF(5, 7), global, c.Button,
                      c.Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(c.Button), Qt::NoModifier);
    QCoreApplication::sendEvent(icon, &event);
    if (!c.Click) {
      EXPECT_TRUE(Clicks.empty()) << c.Type << " " << c.Button;
    } else {
      EXPECT_EQ(Clicks, (std::vector<std::pair<TTrayClick, QPoint>>{{*c.Click, global.toPoint()}}))
          << c.Type << " " << c.Button;
    }
  }
}

} // namespace
} // namespace desktop::test
