#pragma once

#include "platform/vcl/controls/Control.h"
#include "platform/vcl/controls/Graphics.h"

#include <memory>
#include <string>
#include <vector>

class QImage;

// The header bar: a graphic control that fills its rectangle with a colour
// gradient and draws a one-line caption over it. It is our own stand-in under
// the class name the layout uses, honouring the settings a layout gives it.
namespace vcl {

enum TLMDAlignment {
  agTopLeft,
  agTopCenter,
  agTopRight,
  agCenterLeft,
  agCenter,
  agCenterRight,
  agBottomLeft,
  agBottomCenter,
  agBottomRight,
};
enum TLMDFillStyle { sfNone, sfBrush, sfGradient };
enum TLMDGradientStyle { gstHorizontal, gstVertical };
enum TLMDBevelMode { bmStandard, bmCustom };
enum TLMDBevelStandardStyle { lsNone, lsSingleLowered, lsSingleRaised };

// The caption: text, font and alignment. The text is drawn on one line
// without background; "&" is an ordinary character.
class TLMDFillCaption : public TPersistent {
public:
  TLMDFillCaption();
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  TLMDAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TLMDAlignment alignment);
  TFont* Font() const { return FFont.get(); }

  TNotifyEvent OnChange;
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

private:
  std::string FCaption;
  TLMDAlignment FAlignment = agCenter;
  std::unique_ptr<TFont> FFont;
};

// The gradient. Its colour list is computed whenever a setting changes,
// from the RGB values that Color and EndColor have at that moment: colour i
// of N has, in each channel c, c(start) + MulDiv(i, c(end) - c(start), N - 1).
class TLMDGradient : public TPersistent {
public:
  TLMDGradient();
  TLMDGradientStyle Style() const { return FStyle; }
  void SetStyle(TLMDGradientStyle style);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  TColor EndColor() const { return FEndColor; }
  void SetEndColor(TColor color);
  // From 2 to 236; other values are clamped into that range.
  int ColorCount() const { return FColorCount; }
  void SetColorCount(int count);
  // The computed colours, RGB values 0x00BBGGRR.
  const std::vector<win32::COLORREF>& Colors() const { return FColors; }

  TNotifyEvent OnChange;
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

private:
  void Recompute();

  TLMDGradientStyle FStyle = gstHorizontal;
  TColor FColor = clBlack;
  TColor FEndColor = clWhite;
  int FColorCount = 16;
  std::vector<win32::COLORREF> FColors;
};

// How the rectangle is filled: nothing, the fill colour, or the gradient.
class TLMDFillObject : public TPersistent {
public:
  TLMDFillObject();
  TLMDFillStyle Style() const { return FStyle; }
  void SetStyle(TLMDFillStyle style);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  TLMDGradient* Gradient() const { return FGradient.get(); }

  TNotifyEvent OnChange;
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

private:
  TLMDFillStyle FStyle = sfBrush;
  TColor FColor = clBtnFace;
  std::unique_ptr<TLMDGradient> FGradient;
};

// The frame. In custom mode it has no edges and takes no pixels; in
// standard mode a single lowered or raised line frames the rectangle.
class TLMDBevel : public TPersistent {
public:
  TLMDBevelMode Mode() const { return FMode; }
  void SetMode(TLMDBevelMode mode);
  TLMDBevelStandardStyle StandardStyle() const { return FStandardStyle; }
  void SetStandardStyle(TLMDBevelStandardStyle style);
  // The width of the frame on each side: 0 in custom mode.
  int Width() const;

  TNotifyEvent OnChange;
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

private:
  TLMDBevelMode FMode = bmStandard;
  TLMDBevelStandardStyle FStandardStyle = lsNone;
};

// Painting: the frame, then the fill of the rectangle inside it (a
// horizontal gradient in N stripes of full height, stripe i covering the
// columns MulDiv(i, W, N) up to MulDiv(i + 1, W, N), W the fill width, an
// empty stripe painting nothing; drawn off-screen and copied in one piece),
// then the caption aligned in the fill rectangle. The rendered fill is kept
// and copied again by later paints until the fill's size, style or colours
// change.
class TLMDFill : public TGraphicControl {
public:
  explicit TLMDFill(TComponent* owner);
  ~TLMDFill() override;

  TLMDFillCaption* Caption() const { return FCaption.get(); }
  TLMDFillObject* FillObject() const { return FFillObject.get(); }
  TLMDBevel* Bevel() const { return FBevel.get(); }

  // The rectangle inside the frame, in the control's own coordinates.
  TRect FillRect() const;

  // How many times the fill has been rendered since the bar was made.
  int FillRenders() const { return FFillRenders; }

  void ChangeScale(int m, int d) override;
  // Caption.*, FillObject.*, Bevel.* and the control's properties.
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

protected:
  void Paint(QPainter& painter) override;

private:
  std::unique_ptr<TLMDFillCaption> FCaption;
  std::unique_ptr<TLMDFillObject> FFillObject;
  std::unique_ptr<TLMDBevel> FBevel;

  // What the kept fill was rendered from.
  struct TFillKey {
    int Width = 0;
    int Height = 0;
    TLMDFillStyle Style = sfNone;
    TLMDGradientStyle Direction = gstHorizontal;
    win32::COLORREF Color = 0;
    std::vector<win32::COLORREF> Colors;
    bool operator==(const TFillKey&) const = default;
  };
  const QImage& Fill(const TFillKey& key);

  TFillKey FFillKey;
  std::unique_ptr<QImage> FFillImage;
  int FFillRenders = 0;
};

// Makes TLMDFill known to the layout reader (RegisterStandardClasses calls it).
void RegisterLMDFillComponents();

} // namespace vcl
