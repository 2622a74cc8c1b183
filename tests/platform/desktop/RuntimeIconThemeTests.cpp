// The tray item's own icon theme in the runtime folder: its files are the
// pixels a host takes of the pixmaps, written once and again only when they
// differ, in a folder of mode 0700; a link or another user's folder on the
// way is refused, never followed.

#include "platform/desktop/RuntimeIconTheme.h"
#include "platform/desktop/StatusNotifierItem.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iterator>

namespace desktop::test {
namespace {

std::vector<QImage> Icon(QColor colour) {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  for (int y = 16; y < 48; ++y) {
    for (int x = 16; x < 48; ++x) image.setPixelColor(x, y, colour);
  }
  return {image};
}

// The theme of the icon's pixels at every size an item offers.
QString ThemeOf(const QString& name, const std::vector<QImage>& images) {
  std::vector<TIconPixels> pixels;
  for (const int size : ItemIconSizes) pixels.push_back({size, ItemPixmapData(images, size)});
  return RuntimeThemeFolderOfIcon(name, pixels);
}

class RuntimeIconThemeTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Runtime.isValid());
    Saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", Runtime.path().toLocal8Bit());
    Themes = Runtime.path() + "/uhr-test-icons";
  }
  void TearDown() override {
    if (Saved.isNull()) {
      qunsetenv("XDG_RUNTIME_DIR");
    } else {
      qputenv("XDG_RUNTIME_DIR", Saved);
    }
  }
  QString File(int size) const { return QStringLiteral("%1/hicolor/%2x%2/apps/uhr-test.png").arg(Themes).arg(size); }
  // Whether every size's file holds the pixels a host takes of images.
  bool Holds(const std::vector<QImage>& images) const {
    for (const int size : ItemIconSizes) {
      const QImage file(File(size));
      if (file.size() != QSize(size, size) || ItemPixmapData({file}, size) != ItemPixmapData(images, size)) {
        return false;
      }
    }
    return true;
  }

  QTemporaryDir Runtime;
  QByteArray Saved;
  QString Themes;
};

TEST_F(RuntimeIconThemeTest, EverySizeIsWrittenOnceInAFolderOfTheUsersOwnAndAgainWhenThePictureChanges) {
  const std::vector<QImage> blue = Icon(Qt::blue);
  ASSERT_EQ(ThemeOf("uhr-test", blue), Themes);
  EXPECT_TRUE(Holds(blue));
  EXPECT_TRUE(QFile::exists(Themes + "/hicolor/index.theme"));
  struct stat status = {};
  ASSERT_EQ(::stat(QFile::encodeName(Themes).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  // The same picture again: no file is written anew.
  ASSERT_EQ(::stat(QFile::encodeName(File(32)).constData(), &status), 0);
  const ino_t written = status.st_ino;
  ASSERT_EQ(ThemeOf("uhr-test", blue), Themes);
  ASSERT_EQ(::stat(QFile::encodeName(File(32)).constData(), &status), 0);
  EXPECT_EQ(status.st_ino, written);

  // Another picture, or a file spoilt: written anew, with nothing left over.
  const std::vector<QImage> red = Icon(Qt::red);
  ASSERT_EQ(ThemeOf("uhr-test", red), Themes);
  EXPECT_TRUE(Holds(red));
  QFile spoilt(File(16));
  ASSERT_TRUE(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
  spoilt.write("not a picture");
  spoilt.close();
  ASSERT_EQ(ThemeOf("uhr-test", red), Themes);
  EXPECT_TRUE(Holds(red));
  EXPECT_EQ(QDir(Themes + "/hicolor/16x16/apps").entryList(QDir::Files | QDir::Hidden).size(), 1);

  // A folder of the user's own that others could write into is tightened.
  ASSERT_EQ(::chmod(QFile::encodeName(Themes).constData(), 0755), 0);
  ASSERT_EQ(ThemeOf("uhr-test", red), Themes);
  ASSERT_EQ(::stat(QFile::encodeName(Themes).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// What lies in the way is refused or replaced, never followed: nothing is
// written outside the folder.
TEST_F(RuntimeIconThemeTest, ALinkOnTheWayIsNeverFollowed) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  const auto nothingElsewhere = [&] {
    return QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
  };
  const std::vector<QImage> blue = Icon(Qt::blue);
  struct TCase {
    const char* Name;
    std::function<void()> Lay; // puts the link in place
    bool Refused;
  };
  const TCase cases[] = {
      {"the theme folder a link", [&] { QFile::link(elsewhere.path(), Themes); }, true},
      {"its hicolor folder a link",
       [&] {
         QDir().mkpath(Themes);
         QFile::link(elsewhere.path(), Themes + "/hicolor");
       },
       true},
      {"an icon file a link",
       [&] {
         QDir().mkpath(Themes + "/hicolor/22x22/apps");
         QFile::link(elsewhere.path() + "/stolen.png", File(22));
       },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QDir(Themes).removeRecursively();
    QFile::remove(Themes);
    c.Lay();
    const QString got = ThemeOf("uhr-test", blue);
    EXPECT_TRUE(nothingElsewhere());
    if (c.Refused) {
      EXPECT_EQ(got, QString());
    } else {
      // The link itself is replaced by the file.
      EXPECT_EQ(got, Themes);
      EXPECT_FALSE(QFileInfo(File(22)).isSymLink());
      EXPECT_TRUE(Holds(blue));
    }
  }
  QFile::remove(Themes);
}

TEST_F(RuntimeIconThemeTest, AnotherUsersFolderOrABadNameIsRefused) {
  EXPECT_EQ(ThemeOf("", Icon(Qt::blue)), QString());
  EXPECT_EQ(ThemeOf("../uhr-test", Icon(Qt::blue)), QString());
  EXPECT_EQ(ThemeOf(".uhr-test", Icon(Qt::blue)), QString());
  EXPECT_EQ(RuntimeThemeFolderOfIcon("uhr-test", {}), QString());
  EXPECT_EQ(RuntimeThemeFolderOfIcon("uhr-test", {{16, QByteArray(16 * 16 * 4 - 1, '\0')}}), QString())
      << "pixels short of their size";
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_TRUE(QDir().mkpath(Themes));
  ASSERT_EQ(::chown(QFile::encodeName(Themes).constData(), 65534, 65534), 0);
  EXPECT_EQ(ThemeOf("uhr-test", Icon(Qt::blue)), QString());
  EXPECT_FALSE(QFile::exists(Themes + "/hicolor"));
}

} // namespace
} // namespace desktop::test
