#pragma once

#include "platform/vcl/Component.h"
#include "platform/win32/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace vcl {

// An icon image. The platform's icon handle (HICON) is made from the image on
// demand and owned by the TIcon: it stays valid until the image changes or
// the TIcon is destroyed.
class TIcon : public TPersistent {
public:
  TIcon();
  ~TIcon() override;

  bool Empty() const;
  int Width() const;
  int Height() const;

  // The image; a null image when empty.
  QImage Image() const;
  // Takes a copy of image (a null image empties the icon).
  void SetImage(const QImage& image);
  // Reads an image file's bytes (PNG, ICO, BMP, ...). Refuses data that is
  // no image with rtl::EConvertError "Ungültiges Bildformat"; the icon keeps
  // its image then.
  void LoadFromData(const std::vector<std::uint8_t>& data);
  // Reads the Qt resource path (":/MAINICON"). Returns false, leaving the
  // icon empty, when there is no such resource or it is no image.
  bool LoadFromResource(const std::string& path);

  // The icon handle, made on the first call after each change; 0 when empty.
  win32::HICON Handle();
  bool HandleAllocated() const { return FHandle != 0; }

  // Copies another TIcon's image (nullptr empties this icon); the handle of
  // this icon is made anew on demand.
  void Assign(const TPersistent* source) override;
  // Data = {hex}: the image file's bytes.
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

  TNotifyEvent OnChange;

private:
  void ReleaseHandle();
  void Changed();

  std::unique_ptr<QImage> FImage;
  win32::HICON FHandle = 0;
};

} // namespace vcl
