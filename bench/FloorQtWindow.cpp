// The floor of the desktop benchmarks: the least a Qt Widgets window can do
// to show the clock. It is the bare window's size, draws the date line and
// the time line itself (Arial 12 points bold where the clock draws them,
// app/UnMainLines.h) and,
// on each tick of its 250 ms timer, repaints only the rectangle of a line
// whose text changed; the tray icon's tip is set on every tick. Hidden, it
// leaves only the tray icon, and the timer runs once a second.
//
//   floor_qt_window            shown, title "Floor"
//   floor_qt_window --hidden   shown, and after a second hidden into the
//                              tray

#include "app/UnMainLines.h"

#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace {

class TFloorWindow : public QWidget {
public:
  TFloorWindow() {
    setWindowTitle("Floor");
    setFixedSize(217, 330);
    FFont = QFont("Arial");
    FFont.setPointSize(12);
    FFont.setBold(true);
    FLineHeight = QFontMetrics(FFont).height();
    QPixmap image(16, 16);
    image.fill(Qt::darkBlue);
    FTray.setIcon(QIcon(image));
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
  }

  void Start(bool hide) {
    FTimer.start(250);
    Tick();
    show();
    if (hide) {
      QTimer::singleShot(1000, this, [this] {
        this->hide();
        FTray.show();
        FTimer.start(1000);
      });
    }
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(FFont);
    const int ascent = painter.fontMetrics().ascent();
    painter.drawText(TextLineLeft, DateLineTop + ascent, FDate);
    painter.drawText(TextLineLeft, TimeLineTop + ascent, FTime);
  }

private:
  void Tick() {
    const QDateTime now = QDateTime::currentDateTime();
    const QString date = now.toString("dddd dd. MMM. yyyy");
    const QString time = now.toString("hh:mm:ss");
    if (date != FDate) {
      FDate = date;
      update(TextLineLeft, DateLineTop, 200, FLineHeight);
    }
    if (time != FTime) {
      FTime = time;
      update(TextLineLeft, TimeLineTop, 200, FLineHeight);
    }
    FTray.setToolTip(now.toString("dddd dd. MMMM yyyy - hh:mm:ss"));
  }

  QFont FFont;
  int FLineHeight = 0;
  QString FDate;
  QString FTime;
  QTimer FTimer;
  QSystemTrayIcon FTray;
};

} // namespace

int main(int argc, char** argv) {
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  TFloorWindow window;
  window.Start(argc > 1 && std::strcmp(argv[1], "--hidden") == 0);
  return application.exec();
}
