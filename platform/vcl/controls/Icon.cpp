#include "platform/vcl/controls/Icon.h"

#include "platform/vcl/layout/PropertyTable.h"
#include "platform/win32/user/Icons.h"
#include "platform/win32/user/User.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <utility>

namespace vcl {

namespace {

constexpr uchar PngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(const uchar* data, std::size_t size) {
  return size >= sizeof PngSignature && std::equal(std::begin(PngSignature), std::end(PngSignature), data);
}

// The format of an image that Qt reads itself, from its signature, or
// nullptr. Named, the image is read without asking every image plugin
// whether it knows the data, which loads them all and keeps them loaded.
const char* BuiltInFormat(const uchar* data, std::size_t size) {
  if (IsPng(data, size)) {
    return "PNG";
  }
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    return "BMP";
  }
  return nullptr;
}

// Calls read with Qt's reader of format alone (no other format is tried),
// over the bytes in place.
template <class TRead>
bool ReadAs(const char* format, const uchar* data, std::size_t size, TRead read) {
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  return read(reader);
}

// size is at most the largest int (ReadImages checks it).
bool ReadImage(QImage& image, const uchar* data, std::size_t size) {
  const char* format = BuiltInFormat(data, size);
  if (format == nullptr) {
    return image.loadFromData(data, static_cast<int>(size));
  }
  // Qt's own reader of the format, without asking the plugins first.
  return ReadAs(format, data, size, [&](QImageReader& reader) { return reader.read(&image); });
}

std::uint32_t LittleEndian(const uchar* at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = value << 8 | at[i];
  }
  return value;
}

// An icon file begins with the 16-bit words 0 and 1 (an icon, not a cursor).
bool IsIconFile(const uchar* data, std::size_t size) {
  return size >= 6 && LittleEndian(data, 2) == 0 && LittleEndian(data + 2, 2) == 1;
}

// Every image of an icon file: after its header (0, 1, the number of images,
// 16 bits each) a directory of 16 bytes per image, each ending in the size
// and the offset of the image's bytes (32 bits each). An image is a PNG
// file, which Qt reads itself, or a bitmap without its file header, which
// only Qt's icon plugin reads; a file holding any of those is read whole by
// the plugin. Refuses a file without images and one whose directory points
// outside it.
bool ReadIconFile(std::vector<QImage>& images, const uchar* data, std::size_t size) {
  constexpr std::size_t HeaderSize = 6;
  constexpr std::size_t EntrySize = 16;
  const std::size_t count = LittleEndian(data + 4, 2);
  if (count == 0 || size < HeaderSize + EntrySize * count) {
    return false;
  }
  bool bitmaps = false;
  for (std::size_t i = 0; i < count; ++i) {
    const uchar* entry = data + HeaderSize + EntrySize * i;
    const std::size_t bytes = LittleEndian(entry + 8, 4);
    const std::size_t offset = LittleEndian(entry + 12, 4);
    if (offset > size || bytes > size - offset) {
      return false;
    }
    if (!IsPng(data + offset, bytes)) {
      bitmaps = true;
    }
  }
  std::vector<QImage> read;
  if (bitmaps) {
    const bool whole = ReadAs("ico", data, size, [&](QImageReader& reader) {
      const int images = reader.imageCount();
      for (int i = 0; i < images; ++i) {
        QImage image;
        if (!reader.jumpToImage(i) || !reader.read(&image)) {
          return false;
        }
        read.push_back(image);
      }
      return images > 0;
    });
    if (!whole) {
      return false;
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      const uchar* entry = data + HeaderSize + EntrySize * i;
      QImage image;
      if (!ReadImage(image, data + LittleEndian(entry + 12, 4), LittleEndian(entry + 8, 4))) {
        return false;
      }
      read.push_back(image);
    }
  }
  images = std::move(read);
  return true;
}

// The images of an image file's bytes; false for data that is no image.
bool ReadImages(std::vector<QImage>& images, const uchar* data, std::size_t size) {
  if (size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return false;
  }
  if (IsIconFile(data, size)) {
    return ReadIconFile(images, data, size);
  }
  QImage image;
  if (!ReadImage(image, data, size)) {
    return false;
  }
  images = {image};
  return true;
}

} // namespace

TIcon::TIcon() = default;

TIcon::~TIcon() { ReleaseHandle(); }

bool TIcon::Empty() const { return FImages.empty(); }
int TIcon::Width() const { return Image().width(); }
int TIcon::Height() const { return Image().height(); }

QImage TIcon::Image() const { return win32::IconImageForSize(FImages, win32::StandardIconSize); }

std::vector<QImage> TIcon::Images() const { return FImages; }

void TIcon::SetImage(const QImage& image) { SetImages({image}); }

void TIcon::SetImages(const std::vector<QImage>& images) {
  ReleaseHandle();
  FImages = win32::IconImageSet(images);
  Changed();
}

void TIcon::LoadFromData(const std::vector<std::uint8_t>& data) {
  std::vector<QImage> images;
  if (!ReadImages(images, reinterpret_cast<const uchar*>(data.data()), data.size())) {
    throw rtl::EConvertError("Ungültiges Bildformat");
  }
  SetImages(images);
}

bool TIcon::LoadFromResource(const std::string& path) {
  QFile file(QString::fromUtf8(path));
  std::vector<QImage> images;
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly)) {
    bytes = file.readAll();
  }
  if (!ReadImages(images, reinterpret_cast<const uchar*>(bytes.constData()), static_cast<std::size_t>(bytes.size()))) {
    SetImages({});
    return false;
  }
  SetImages(images);
  return true;
}

win32::HICON TIcon::Handle() {
  if (FHandle == 0 && !FImages.empty()) {
    FHandle = win32::CreateIconFromImages(FImages);
  }
  return FHandle;
}

void TIcon::ReleaseHandle() {
  if (FHandle != 0) {
    win32::DestroyIcon(FHandle);
    FHandle = 0;
  }
}

void TIcon::Changed() {
  if (OnChange) {
    OnChange(this);
  }
}

void TIcon::Assign(const TPersistent* source) {
  if (source == nullptr) {
    SetImages({});
    return;
  }
  const TIcon* icon = dynamic_cast<const TIcon*>(source);
  if (icon == nullptr) {
    AssignError(source);
  }
  if (icon != this) {
    SetImages(icon->FImages);
  }
}

bool TIcon::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TPropertyRow<TIcon> properties[] = {
      {"Data",
       [](TIcon& icon, const TPropertyInput& input) {
         try {
           icon.LoadFromData(input.Value.AsData());
         } catch (const rtl::EConvertError&) {
           input.Value.Invalid(input.Name);
         }
       }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TPersistent::ReadProperty(name, value, reader);
}

} // namespace vcl
