#pragma once

#include "platform/vcl/Component.h"
#include "platform/win32/kernel/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class QImage;

namespace vcl {

// An icon: every size it was drawn at, as an icon resource holds them, one
// image per size, ascending. The platform's icon handle (HICON) is made from
// the images on demand and owned by the TIcon: it stays valid until the
// images change or the TIcon is destroyed.
class TIcon : public TPersistent {
public:
  TIcon();
  ~TIcon() override;

  bool Empty() const;
  // The size of Image().
  int Width() const;
  int Height() const;

  // The icon's standard image, the one that stands for it where one image is
  // asked for: the 32-pixel image, else the nearest larger one, else the
  // largest (win32::IconImageForSize); a null image when empty.
  QImage Image() const;
  // Every image, ascending by size; empty when the icon is empty.
  std::vector<QImage> Images() const;
  // Takes a copy of image as the icon's only image (a null image empties the
  // icon).
  void SetImage(const QImage& image);
  // Takes copies of images as the icon's sizes (see win32::IconImageSet:
  // null ones are dropped, one per size); none empties the icon.
  void SetImages(const std::vector<QImage>& images);
  // Reads an image file's bytes: PNG or BMP (one image), an icon file (ICO,
  // every image it holds), or any other format that Qt's image plugins read.
  // Refuses data that is no image, and an icon file of which any image cannot
  // be read, with rtl::EConvertError "Ungültiges Bildformat"; the icon keeps
  // its images then.
  void LoadFromData(const std::vector<std::uint8_t>& data);
  // Reads the Qt resource path (":/MAINICON") as LoadFromData does. Returns
  // false, leaving the icon empty, when there is no such resource or it is
  // no image.
  bool LoadFromResource(const std::string& path);

  // The icon handle, made on the first call after each change; 0 when empty.
  win32::HICON Handle();
  bool HandleAllocated() const { return FHandle != 0; }

  // Copies another TIcon's images (nullptr empties this icon); the handle of
  // this icon is made anew on demand.
  void Assign(const TPersistent* source) override;
  // Data = {hex}: the image file's bytes.
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

  TNotifyEvent OnChange;

private:
  void ReleaseHandle();
  void Changed();

  std::vector<QImage> FImages;
  win32::HICON FHandle = 0;
};

} // namespace vcl
