// Icons read from image files: the formats Qt reads itself by their
// signature, the others through the image plugins, and data that is no
// image refused.

#include "VclFixture.h"

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/controls/Icon.h"
#include "platform/win32/user/Icons.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vcl::test {
namespace {

std::vector<std::uint8_t> Encoded(const char* format) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(QColor(0x20, 0x40, 0x80));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

QByteArray Bytes(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

QImage Filled(int size, const QColor& colour) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

void PutLittleEndian(QByteArray& bytes, qsizetype at, std::uint32_t value, int length) {
  for (int i = 0; i < length; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

// An icon file of the given images' bytes (PNG files or bitmaps), in order.
QByteArray IconFile(const std::vector<QByteArray>& images) {
  QByteArray file(6 + 16 * static_cast<qsizetype>(images.size()), '\0');
  PutLittleEndian(file, 2, 1, 2);
  PutLittleEndian(file, 4, static_cast<std::uint32_t>(images.size()), 2);
  for (std::size_t i = 0; i < images.size(); ++i) {
    const qsizetype entry = 6 + 16 * static_cast<qsizetype>(i);
    PutLittleEndian(file, entry + 4, 1, 2);  // planes
    PutLittleEndian(file, entry + 6, 32, 2); // bits per pixel
    PutLittleEndian(file, entry + 8, static_cast<std::uint32_t>(images[i].size()), 4);
    PutLittleEndian(file, entry + 12, static_cast<std::uint32_t>(file.size()), 4);
    file += images[i];
  }
  return file;
}

// The bitmap of an icon file of one image that Qt's icon plugin writes.
QByteArray Bitmap(const QImage& image) {
  const QByteArray file = Bytes(image, "ICO");
  const auto at = [&](int i) { return static_cast<std::uint32_t>(static_cast<uchar>(file[i])); };
  const std::uint32_t size = at(14) | at(15) << 8 | at(16) << 16 | at(17) << 24;
  const std::uint32_t offset = at(18) | at(19) << 8 | at(20) << 16 | at(21) << 24;
  return file.mid(offset, size);
}

std::vector<std::uint8_t> Data(const QByteArray& bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The sizes of images, "16 32 48" (square ones).
std::string Sizes(const std::vector<QImage>& images) {
  std::string sizes;
  for (const QImage& image : images) sizes += (sizes.empty() ? "" : " ") + std::to_string(image.width());
  return sizes;
}

class IconTest : public VclTest {};

bool ImagePluginLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/imageformats/") != std::string::npos) return true;
  return false;
}

// First in this file: a later test writes and reads images through the
// plugins, which stay loaded.
TEST_F(IconTest, APngIconIsReadWithoutLoadingAnyImagePlugin) {
  // The application has read its icon, the PNG resource ":/MAINICON".
  ASSERT_FALSE(App->Icon()->Empty());
  EXPECT_FALSE(ImagePluginLoaded());
  QFile file(":/MAINICON");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray bytes = file.readAll();
  TIcon icon;
  icon.LoadFromData(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(icon.Width(), 32);
  EXPECT_FALSE(ImagePluginLoaded());
  // Nor is an icon file of PNG images, the form of the program's icon.
  icon.LoadFromData(Data(IconFile({bytes})));
  EXPECT_EQ(Sizes(icon.Images()), "32");
  EXPECT_FALSE(ImagePluginLoaded());
}

TEST_F(IconTest, AnIconFileGivesEverySizeAscendingWithThe32PixelImageStandingForTheIcon) {
  TIcon icon;
  int changes = 0;
  icon.OnChange = [&](TObject*) { ++changes; };
  icon.LoadFromData(Data(IconFile(
      {Bytes(Filled(48, Qt::blue), "PNG"), Bytes(Filled(16, Qt::red), "PNG"), Bytes(Filled(32, Qt::green), "PNG")})));
  EXPECT_EQ(changes, 1);
  const std::vector<QImage> images = icon.Images();
  EXPECT_EQ(Sizes(images), "16 32 48");
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].pixelColor(3, 3), QColor(Qt::red));
  EXPECT_EQ(icon.Image().pixelColor(3, 3), QColor(Qt::green));
  EXPECT_EQ(icon.Width(), 32);
  EXPECT_EQ(icon.Height(), 32);
  // The handle and a copy carry every size.
  EXPECT_EQ(Sizes(win32::IconImages(icon.Handle())), "16 32 48");
  TIcon copy;
  copy.Assign(&icon);
  EXPECT_EQ(Sizes(copy.Images()), "16 32 48");
  EXPECT_EQ(copy.Images()[2].pixelColor(3, 3), QColor(Qt::blue));

  // Bitmaps, as older icon files hold them, go to Qt's icon plugin, which
  // reads every image, PNG ones too. Without a 32-pixel image the next
  // larger one stands for the icon.
  icon.LoadFromData(Data(
      IconFile({Bitmap(Filled(16, Qt::red)), Bytes(Filled(24, Qt::yellow), "PNG"), Bitmap(Filled(48, Qt::blue))})));
  EXPECT_EQ(Sizes(icon.Images()), "16 24 48");
  EXPECT_EQ(icon.Image().pixelColor(3, 3), QColor(Qt::blue));
  EXPECT_EQ(icon.Images()[1].pixelColor(3, 3), QColor(Qt::yellow));

  // Null images and a second image of one size are dropped; one image makes
  // an icon of one size.
  icon.SetImages({QImage(), Filled(32, Qt::green), Filled(32, Qt::red), Filled(20, Qt::red)});
  EXPECT_EQ(Sizes(icon.Images()), "20 32");
  EXPECT_EQ(icon.Image().pixelColor(3, 3), QColor(Qt::green));
  icon.SetImage(Filled(64, Qt::blue));
  EXPECT_EQ(Sizes(icon.Images()), "64");
  icon.SetImages({QImage()});
  EXPECT_TRUE(icon.Empty());
  EXPECT_EQ(icon.Handle(), 0u);
}

TEST_F(IconTest, ABrokenIconFileIsRefusedAndTheIconKeepsEverySize) {
  TIcon icon;
  icon.LoadFromData(Data(IconFile({Bytes(Filled(16, Qt::red), "PNG"), Bytes(Filled(32, Qt::green), "PNG")})));
  const QByteArray good = IconFile({Bytes(Filled(16, Qt::red), "PNG")});
  QByteArray empty = good.left(6);
  PutLittleEndian(empty, 4, 0, 2);
  QByteArray shortDirectory = good.left(6 + 15);
  QByteArray offsetOutside = good;
  PutLittleEndian(offsetOutside, 6 + 12, static_cast<std::uint32_t>(good.size()) + 1, 4);
  QByteArray sizeOutside = good;
  PutLittleEndian(sizeOutside, 6 + 8, static_cast<std::uint32_t>(good.size()), 4);
  QByteArray hugeSize = good;
  PutLittleEndian(hugeSize, 6 + 8, 0xffffffffu, 4);
  const QByteArray brokenPng = IconFile({Bytes(Filled(16, Qt::red), "PNG").left(40)});
  const QByteArray brokenBitmap = IconFile({Bitmap(Filled(16, Qt::red)).left(20)});
  struct TCase {
    const char* Name;
    QByteArray Bytes;
  };
  const TCase cases[] = {{"no images", empty},
                         {"a directory longer than the file", shortDirectory},
                         {"an image after the end", offsetOutside},
                         {"an image past the end", sizeOutside},
                         {"an image of 4 GiB", hugeSize},
                         {"a cut PNG image", brokenPng},
                         {"a cut bitmap", brokenBitmap}};
  for (const TCase& c : cases) {
    try {
      icon.LoadFromData(Data(c.Bytes));
      ADD_FAILURE() << "read " << c.Name;
    } catch (const rtl::EConvertError& e) {
      EXPECT_EQ(e.Message(), "Ungültiges Bildformat") << c.Name;
    }
    EXPECT_EQ(Sizes(icon.Images()), "16 32") << "the icon keeps its images after " << c.Name;
  }
}

TEST_F(IconTest, ReadsEveryImageFormatAndRefusesOtherData) {
  for (const char* format : {"PNG", "BMP", "ICO"}) {
    TIcon icon;
    icon.LoadFromData(Encoded(format));
    ASSERT_FALSE(icon.Empty()) << format;
    EXPECT_EQ(icon.Width(), 32) << format;
    EXPECT_EQ(icon.Image().pixelColor(5, 5), QColor(0x20, 0x40, 0x80)) << format;
  }
  TIcon icon;
  icon.LoadFromData(Encoded("PNG"));
  std::vector<std::uint8_t> broken = Encoded("PNG");
  broken.resize(40);
  for (const std::vector<std::uint8_t>& data :
       {std::vector<std::uint8_t>{}, broken, std::vector<std::uint8_t>{'B', 'M', 0, 1}}) {
    try {
      icon.LoadFromData(data);
      ADD_FAILURE() << "read " << data.size() << " bytes";
    } catch (const rtl::EConvertError& e) {
      EXPECT_EQ(e.Message(), "Ungültiges Bildformat");
    }
    EXPECT_EQ(icon.Width(), 32) << "the icon keeps its image";
  }
}

} // namespace
} // namespace vcl::test
