// The yardstick of the desktop benchmarks: a bare Qt Widgets window of the
// main window's size that does what the clock does and nothing else. A
// timer of 250 ms redraws a date line and a time line (Arial 12 points bold
// where the clock draws them, app/UnMainLines.h) and sets the tip of a tray icon; hidden, the
// window leaves only the tray icon and the timer runs once a second.
//
//   bare_qt_window            shown, title "Bare"
//   bare_qt_window --hidden   shown, and after a second hidden into the
//                             tray, as a user hides the clock

#include "app/UnMainLines.h"

#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace {

class TBareWindow : public QWidget {
public:
  TBareWindow() {
    setWindowTitle("Bare");
    setFixedSize(217, 330);
    FFont = QFont("Arial");
    FFont.setPointSize(12);
    FFont.setBold(true);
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
    FDate = now.toString("dddd dd. MMM. yyyy");
    FTime = now.toString("hh:mm:ss");
    FTray.setToolTip(now.toString("dddd dd. MMMM yyyy - hh:mm:ss"));
    update(TextLineLeft, DateLineTop, 200, TimeLineTop - DateLineTop + 16);
  }

  QFont FFont;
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
  TBareWindow window;
  window.Start(argc > 1 && std::strcmp(argv[1], "--hidden") == 0);
  return application.exec();
}
