/*
 * Pairs one image with a platform icon handle that is made from it on demand. Each loader and
 * Assign ends in SetImage, which drops the handle, stores the image and then calls OnChange, so a
 * handle does not outlast its image.
 */
#include "platform/vcl/Icon.h"

#include "platform/vcl/PropertyTable.h"
#include "platform/win32/User.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

namespace vcl {

TIcon::TIcon() : FImage(std::make_unique<QImage>()) {}

TIcon::~TIcon() { ReleaseHandle(); }

bool TIcon::Empty() const { return FImage->isNull(); }
int TIcon::Width() const { return FImage->width(); }
int TIcon::Height() const { return FImage->height(); }

QImage TIcon::Image() const { return *FImage; }

void TIcon::SetImage(const QImage& image) {
  ReleaseHandle();
  *FImage = image;
  // Comes last, so that a listener calling Handle() already gets an icon made from the new image.
  Changed();
}

void TIcon::LoadFromData(const std::vector<std::uint8_t>& data) {
  // Decoding into a local image leaves FImage and the handle untouched when the data is refused.
  QImage image;
  if (data.empty() ||
      !image.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size())))
    throw rtl::EConvertError("Ungültiges Bildformat");
  SetImage(image);
}

bool TIcon::LoadFromResource(const std::string& path) {
  QFile file(QString::fromUtf8(path));
  QImage image;
  if (!file.open(QIODevice::ReadOnly) || !image.loadFromData(file.readAll())) {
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
  // Assigning an icon to itself would only drop a good handle and call OnChange for nothing.
  if (icon != this) SetImage(*icon->FImage);
}

bool TIcon::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TPropertyRow<TIcon> properties[] = {
      {"Data",
       [](TIcon& icon, const TPropertyInput& input) {
         try {
           icon.LoadFromData(input.Value.AsData());
         } catch (const rtl::EConvertError&) {
           // Gives the refusal the layout line. The EReadError AsData throws for another kind of
           // value is no EConvertError and passes through.
           input.Value.Invalid(input.Name);
         }
       }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TPersistent::ReadProperty(name, value, reader);
}

} // namespace vcl
