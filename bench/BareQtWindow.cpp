// The yardstick of the desktop benchmarks: a bare Qt Widgets window of the
// main window's size that shows what the clock shows and nothing else: three
// labels (the date line and the time line in Arial 12 points bold where the
// clock draws them, app/UnMainLines.h, and a stopwatch line where the clock
// has its first), one 250 ms timer that sets
// the text of all three and the tip of a tray icon. Hidden, the window
// leaves only the tray icon, and the timer runs once a second.
//
//   bare_qt_window            shown, title "Bare"
//   bare_qt_window --hidden   shown, and after a second hidden into the
//                             tray, as a user hides the clock

#include "app/UnMainLines.h"

#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QLabel>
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
    QFont font("Arial");
    font.setPointSize(12);
    font.setBold(true);
    FDate.setFont(font);
    FTime.setFont(font);
    FDate.setGeometry(TextLineLeft, DateLineTop, 200, 20);
    FTime.setGeometry(TextLineLeft, TimeLineTop, 200, 20);
    QFont stopWatchFont("Arial");
    stopWatchFont.setPixelSize(15);
    stopWatchFont.setBold(true);
    FStopWatch.setFont(stopWatchFont);
    // lbStopTime1's place in the stored layout.
    FStopWatch.setGeometry(6, 144, 90, 19);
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

private:
  void Tick() {
    const QDateTime now = QDateTime::currentDateTime();
    FDate.setText(now.toString("dddd dd. MMM. yyyy"));
    FTime.setText(now.toString("hh:mm:ss"));
    FStopWatch.setText("00:00:00,000");
    FTray.setToolTip(now.toString("dddd dd. MMMM yyyy - hh:mm:ss"));
  }

  QLabel FDate{this};
  QLabel FTime{this};
  QLabel FStopWatch{this};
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
