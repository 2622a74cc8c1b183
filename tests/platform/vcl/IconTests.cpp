// Icons read from image files: the formats Qt reads itself by their
// signature, the others through the image plugins, and data that is no
// image refused.

#include "VclFixture.h"

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Icon.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>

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
