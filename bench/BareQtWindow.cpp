// The yardstick of the desktop benchmarks: a bare Qt Widgets window of the
// main window's size that shows what the clock shows and nothing else: three
// labels (the date line and the time line in Arial 12 points bold where the
// clock draws them, app/UnMainLines.h, and a stopwatch line where the clock
// has its first), one 250 ms timer that sets
// the text of all three and the tip of a tray icon. Hidden, the window
// leaves only the tray icon, and the timer runs once a second. Running, it
// does what the clock does with both stopwatches running: two more labels
// (where the clock has its readings) show an elapsed time in milliseconds,
// set on the same tick.
//
//   bare_qt_window            shown, title "Bare"
//   bare_qt_window --hidden   shown, and after a second hidden into the
//                             tray, as a user hides the clock
//   bare_qt_window --running  shown, with the two running readings

#include "app/UnMainLines.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTime>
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
    // lbStopTime1's and lbStopTime2's places, a line below the first.
    for (QLabel* reading : {&FReading1, &FReading2}) {
      reading->setFont(stopWatchFont);
      reading->hide();
    }
    FReading1.setGeometry(6, 164, 90, 19);
    FReading2.setGeometry(118, 144, 90, 19);
    QPixmap image(16, 16);
    image.fill(Qt::darkBlue);
    FTray.setIcon(QIcon(image));
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
  }

  void Start(bool hide, bool running) {
    FRunning = running;
    if (running) {
      FReading1.show();
      FReading2.show();
      FElapsed.start();
    }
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
    if (FRunning) {
      const QTime elapsed = QTime::fromMSecsSinceStartOfDay(static_cast<int>(FElapsed.elapsed() % 86'400'000));
      FReading1.setText(elapsed.toString("hh:mm:ss.zzz"));
      FReading2.setText(elapsed.addMSecs(1).toString("hh:mm:ss.zzz"));
    }
  }

  QLabel FDate{this};
  QLabel FTime{this};
  QLabel FStopWatch{this};
  QLabel FReading1{this};
  QLabel FReading2{this};
  QElapsedTimer FElapsed;
  bool FRunning = false;
  QTimer FTimer;
  QSystemTrayIcon FTray;
};

} // namespace

int main(int argc, char** argv) {
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  TBareWindow window;
  window.Start(argc > 1 && std::strcmp(argv[1], "--hidden") == 0, argc > 1 && std::strcmp(argv[1], "--running") == 0);
  return application.exec();
}
