// What a screen reader reads of the main window: the date and time lines as
// texts that follow the canvas, the stopwatch readings, the headings as
// labels and the stopwatch buttons with the stopwatch they work.

#include "UhrFixture.h"

#include "platform/vcl/controls/Button.h"
#include "platform/vcl/controls/Graphics.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <ostream>

#include <string>
#include <vector>

namespace uhr::test {
namespace {

struct TReadable {
  QAccessible::Role Role;
  std::string Name;
  std::string Description;
  // The text interface's whole text, for objects that have one.
  std::string Text;
  bool operator==(const TReadable&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TReadable& r) {
  return out << "{" << r.Role << ", \"" << r.Name << "\", \"" << r.Description << "\", \"" << r.Text << "\"}";
}

class AccessibilityTest : public UhrTest {
protected:
  AccessibilityTest() { ShowWindow(); }

  QAccessibleInterface* Window() const { return QAccessible::queryAccessibleInterface(Form->Widget()); }

  // The window's children as a screen reader gets them.
  std::vector<TReadable> Children() const {
    std::vector<TReadable> children;
    QAccessibleInterface* window = Window();
    for (int i = 0; i < window->childCount(); ++i) {
      QAccessibleInterface* child = window->child(i);
      EXPECT_EQ(child->parent(), window);
      EXPECT_EQ(window->indexOfChild(child), i);
      TReadable readable{child->role(), child->text(QAccessible::Name).toStdString(),
                         child->text(QAccessible::Description).toStdString(), ""};
      if (QAccessibleTextInterface* text = child->textInterface())
        readable.Text = text->text(0, text->characterCount()).toStdString();
      children.push_back(readable);
    }
    return children;
  }

  static bool Has(const std::vector<TReadable>& children, const TReadable& wanted) {
    for (const TReadable& child : children)
      if (child == wanted) return true;
    return false;
  }
};

TEST_F(AccessibilityTest, EveryTextOfTheWindowIsReadableWithWhatItBelongsTo) {
  Clock.Advance(250);
  ProcessEvents();
  const std::vector<TReadable> children = Children();
  const auto text = QAccessible::StaticText;
  const std::vector<TReadable> wanted = {
      {text, "Heute", "", "Heute"},
      {text, "Stoppuhr", "", "Stoppuhr"},
      {text, "Zeit 1", "", "Zeit 1"},
      {text, "Zeit 2", "", "Zeit 2"},
      {text, "Donnerstag 29. Feb. 2024", "", "Donnerstag 29. Feb. 2024"},
      {text, "23:59:58", "", "23:59:58"},
      {text, "00:00:00.000", "Zeit 1", "00:00:00.000"},
      {text, "00:00:00.000", "Zeit 2", "00:00:00.000"},
      {QAccessible::Button, "Start", "Zeit 1", ""},
      {QAccessible::Button, "Stopp", "Zeit 1", ""},
      {QAccessible::Button, "Reset", "Zeit 1", ""},
      {QAccessible::Button, "Start", "Zeit 2", ""},
      {QAccessible::Button, "Stopp", "Zeit 2", ""},
      {QAccessible::Button, "Reset", "Zeit 2", ""},
      {QAccessible::Button, "Ausblenden", "", ""},
      {QAccessible::Button, "In Ecke setzen", "", ""},
      {QAccessible::Separator, "", "", ""},
  };
  for (const TReadable& w : wanted) EXPECT_TRUE(Has(children, w)) << w;
  // The date line is read before the time line, as they stand.
  std::vector<std::string> names;
  for (const TReadable& child : children) names.push_back(child.Name);
  const auto date = std::find(names.begin(), names.end(), "Donnerstag 29. Feb. 2024");
  const auto time = std::find(names.begin(), names.end(), "23:59:58");
  EXPECT_LT(date, time);
}

TEST_F(AccessibilityTest, TheLineObjectsFollowTheCanvasAndGoWithWhatErasesIt) {
  // Nothing stands on the canvas before the first tick.
  const int controls = Window()->childCount();
  Clock.Advance(250);
  ASSERT_EQ(Window()->childCount(), controls + 2);
  QAccessibleInterface* timeLine = Window()->child(controls + 1);
  ASSERT_EQ(timeLine->text(QAccessible::Name), "23:59:58");
  // The same object reads the next second and the next day.
  Clock.Advance(2000);
  EXPECT_EQ(Window()->child(controls + 1), timeLine);
  EXPECT_EQ(timeLine->text(QAccessible::Name), "00:00:00");
  EXPECT_EQ(timeLine->textInterface()->text(0, 2), "00");
  EXPECT_EQ(Window()->child(controls)->text(QAccessible::Name), "Freitag 01. Mär. 2024");
  // Its place on the screen is the line's cell.
  const QRect cell = timeLine->rect();
  EXPECT_EQ(cell.topLeft(), Form->Widget()->mapToGlobal(QPoint(10, 56)));
  EXPECT_EQ(cell.height(), Form->Canvas()->TextHeight("00:00:00"));
  // Hidden, the window is erased: the lines are gone until the next tick
  // after it is shown again.
  Form->Hide();
  EXPECT_EQ(Window()->childCount(), controls);
  Form->Show();
  Clock.Advance(250);
  EXPECT_EQ(Window()->childCount(), controls + 2);
}

// What a screen reader is told without asking: the window's notification,
// which takes each announcement as its name. An announcement per tick would
// show as a later time in it.
class AnnouncementTest : public UhrTest {
protected:
  QAccessibleInterface* Announcement() const {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Form->Widget());
    for (int i = 0; i < window->childCount(); ++i)
      if (window->child(i)->role() == QAccessible::Notification) return window->child(i);
    return nullptr;
  }
  std::string Announced() const { return Announcement()->text(QAccessible::Name).toStdString(); }
};

TEST_F(AnnouncementTest, TheFocusBringsTheDateAndTimeOnceAndStoppTheFrozenReading) {
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Form->Widget());
  QAccessibleInterface* announcement = Announcement();
  ASSERT_NE(announcement, nullptr);
  EXPECT_EQ(announcement->parent(), window);
  EXPECT_GE(window->indexOfChild(announcement), 0);
  // Hidden until there is something to say.
  EXPECT_TRUE(announcement->state().invisible);
  EXPECT_EQ(Announced(), "");

  ShowWindow(); // the first showing activates the window
  ASSERT_TRUE(Form->Widget()->isActiveWindow());
  EXPECT_FALSE(announcement->state().invisible);
  EXPECT_EQ(Announced(), "Donnerstag 29. Februar 2024 - 23:59:58");
  Clock.Advance(3000); // ticks, and a new day: nothing more is said
  EXPECT_EQ(Announced(), "Donnerstag 29. Februar 2024 - 23:59:58");

  Form->BtnStartTimer1->Click();
  Form->BtnStartTimer2->Click();
  Clock.Advance(1250);
  Form->BtnStopTimer1->Click();
  EXPECT_TRUE(Form->BtnStartTimer1->Focused());
  EXPECT_EQ(Announced(), "Zeit 1: 00:00:01.250");
  Clock.Advance(2000);
  Form->BtnStopTimer2->Click();
  EXPECT_EQ(Announced(), "Zeit 2: 00:00:03.250");
  Clock.Advance(5000);
  EXPECT_EQ(Announced(), "Zeit 2: 00:00:03.250");

  // The window loses the focus and gets it back: the date and time again.
  QWidget other;
  other.show();
  other.activateWindow();
  ProcessEvents();
  ASSERT_FALSE(Form->Widget()->isActiveWindow());
  EXPECT_EQ(Announced(), "Zeit 2: 00:00:03.250");
  Form->BringToFront();
  ProcessEvents();
  ASSERT_TRUE(Form->Widget()->isActiveWindow());
  EXPECT_EQ(Announced(), "Freitag 01. März 2024 - 00:00:09");
}

} // namespace
} // namespace uhr::test
