#include "platform/vcl/Icon.h"

#include "platform/vcl/PropertyTable.h"
#include "platform/win32/User.h"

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

namespace vcl {

namespace {

// The format of an image that Qt reads itself, from its signature, or
// nullptr. Named, the image is read without asking every image plugin
// whether it knows the data, which loads them all and keeps them loaded.
const char* BuiltInFormat(const uchar* data, std::size_t size) {
  static constexpr uchar Png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= sizeof Png && std::equal(std::begin(Png), std::end(Png), data)) return "PNG";
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return "BMP";
  return nullptr;
}

bool ReadImage(QImage& image, const uchar* data, std::size_t size) {
  if (size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  const char* format = BuiltInFormat(data, size);
  if (format == nullptr) return image.loadFromData(data, static_cast<int>(size));
  // Qt's own reader of the format, without asking the plugins first.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  return reader.read(&image);
}

} // namespace

TIcon::TIcon() : FImage(std::make_unique<QImage>()) {}

TIcon::~TIcon() { ReleaseHandle(); }

bool TIcon::Empty() const { return FImage->isNull(); }
int TIcon::Width() const { return FImage->width(); }
int TIcon::Height() const { return FImage->height(); }

QImage TIcon::Image() const { return *FImage; }

void TIcon::SetImage(const QImage& image) {
  ReleaseHandle();
  *FImage = image;
  Changed();
}

void TIcon::LoadFromData(const std::vector<std::uint8_t>& data) {
  QImage image;
  if (!ReadImage(image, reinterpret_cast<const uchar*>(data.data()), data.size()))
    throw rtl::EConvertError("Ungültiges Bildformat");
  SetImage(image);
}

bool TIcon::LoadFromResource(const std::string& path) {
  QFile file(QString::fromUtf8(path));
  QImage image;
  QByteArray bytes;
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  if (!ReadImage(image, reinterpret_cast<const uchar*>(bytes.constData()), static_cast<std::size_t>(bytes.size()))) {
    SetImage(QImage());
    return false;
  }
  SetImage(image);
  return true;
}

win32::HICON TIcon::Handle() {
  if (FHandle == 0 && !FImage->isNull()) FHandle = win32::CreateIconFromImage(*FImage);
  return FHandle;
}

void TIcon::ReleaseHandle() {
  if (FHandle != 0) {
    win32::DestroyIcon(FHandle);
    FHandle = 0;
  }
}

void TIcon::Changed() {
  if (OnChange) OnChange(this);
}

void TIcon::Assign(const TPersistent* source) {
  if (source == nullptr) {
    SetImage(QImage());
    return;
  }
  const TIcon* icon = dynamic_cast<const TIcon*>(source);
  if (icon == nullptr) AssignError(source);
  if (icon != this) SetImage(*icon->FImage);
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
