#pragma once

#include "platform/vcl/Component.h"
#include "platform/vcl/Geometry.h"
#include "platform/vcl/Set.h"
#include "platform/win32/kernel/Types.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class QColor;
class QFont;
class QImage;
class QPainter;
class QPointF;
class QString;

// Colours, fonts, brushes and the canvas.
namespace vcl {

// a * b / d to the nearest integer, halves away from zero; -1 when d is 0.
int MulDiv(int a, int b, int d);

// A colour: an RGB value 0x00BBGGRR, or a system colour, which carries the
// high bit and the system colour's index and is looked up in the desktop's
// current colour scheme whenever it is resolved (ColorToRGB).
using TColor = std::int32_t;

constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index)); }
constexpr bool IsSystemColor(TColor color) { return color < 0; }

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

inline constexpr TColor clActiveCaption = SystemColor(2);
inline constexpr TColor clInactiveCaption = SystemColor(3);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clCaptionText = SystemColor(9);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clGrayText = SystemColor(17);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clInactiveCaptionText = SystemColor(19);
inline constexpr TColor clBtnHighlight = SystemColor(20);

// The RGB value of color now: a system colour through GetSysColor.
win32::COLORREF ColorToRGB(TColor color);
// The Qt colour of color now.
QColor ToQColor(TColor color);
// The contrast ratio of two colours, 1 to 21: their relative luminances
// (sRGB, as WCAG 2 defines them) plus 0.05, the lighter over the darker.
double ContrastRatio(const QColor& a, const QColor& b);
// The least contrast a text needs against its background to be readable.
inline constexpr double ReadableContrast = 4.5;
// The colour to draw text of colour text in on the given backgrounds: text
// itself where it reaches ReadableContrast against every one of them, so
// that a layout's colours stay as drawn wherever they can be read; else
// black or white, whichever stands out more against the least contrasting
// background. Needs at least one background.
QColor ReadableColor(const QColor& text, std::initializer_list<QColor> backgrounds);

// The colour of a layout identifier ("clBtnFace", "clNavy"); false for a
// name it does not know.
bool IdentToColor(const std::string& name, TColor& color);
// A layout colour: a colour name or an integer; refuses anything else.
TColor ReadColor(const TLayoutValue& value, const std::string& property);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int ANSI_CHARSET = 0;

// A font. Height < 0 is the character height (the em height, without the
// internal leading) in pixels, the layout's usual form; Height > 0 is the
// cell height, which is turned into an em height of the same number of
// pixels. Size is in points at PixelsPerInch (the screen's density when the
// font was created): Height = -MulDiv(Size, PixelsPerInch, 72).
class TFont : public TPersistent {
public:
  TFont();

  const std::string& Name() const { return FName; }
  void SetName(const std::string& name);
  int Height() const { return FHeight; }
  void SetHeight(int height);
  int Size() const;
  void SetSize(int points);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles style);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  int Charset() const { return FCharset; }
  void SetCharset(int charset);
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int pixelsPerInch) { FPixelsPerInch = pixelsPerInch; }

  // Called after every change of a property.
  TNotifyEvent OnChange;

  // Copies name, height, style, colour and character set from another TFont.
  void Assign(const TPersistent* source) override;
  // Name, Height, Size, Style, Color, Charset, Pitch (accepted, not used).
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

  // The Qt font that draws it: the family (fontconfig resolves "MS Sans
  // Serif" and "Arial" to their stand-ins), pixel size and style.
  QFont QtFont() const;

private:
  void Changed();

  std::string FName = "MS Sans Serif";
  int FHeight;
  TFontStyles FStyle;
  TColor FColor = clWindowText;
  int FCharset = DEFAULT_CHARSET;
  int FPixelsPerInch;
};

// The font in which text fits width pixels: font itself where it does; else
// condensed (down to half its width), then smaller, so that no character is
// cut off. The advance is compared unrounded, as the text is laid out at
// fractions of a pixel.
QFont FittedFont(QFont font, const QString& text, int width);

enum TBrushStyle { bsSolid, bsClear };

class TBrush : public TPersistent {
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle style);

  TNotifyEvent OnChange;

  void Assign(const TPersistent* source) override;
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

// A drawing surface with a brush and a font. Text goes onto the surface at
// once. A canvas without a surface measures text but draws nothing.
//
// The canvas remembers the texts that stand on its surface: a TextOut of
// the text that already stands at the same place in the same font and
// colours, with nothing drawn over it since, draws nothing, because the
// surface already shows exactly that. Whoever erases the surface tells the
// canvas (SurfaceErased), and the next TextOut there draws again. The font
// and its metrics are made once per font setting, and the last few
// measurements are kept, so a text is shaped once however often it is
// written and measured.
class TCanvas : public TPersistent {
public:
  // target (not owned) is the image drawn on, or nullptr.
  explicit TCanvas(QImage* target = nullptr);
  ~TCanvas() override;

  TBrush* Brush() const { return FBrush.get(); }
  TFont* Font() const { return FFont.get(); }

  // Writes text with its cell's top-left corner at (x, y). With a solid
  // brush, exactly the text's own cell (TextWidth x TextHeight) is filled
  // with the brush colour first, so the new text hides an older one of at
  // most that width and nothing outside the cell is touched; with a clear
  // brush only the glyphs are drawn. The glyphs are in the font colour.
  void TextOut(int x, int y, const std::string& text);
  // Writes text as TextOut does, whole within room pixels from x: a text
  // wider than that is drawn in FittedFont, on the baseline and in the cell
  // height of the canvas font. Returns the width of the cell it filled (0
  // without a surface). TextWidth still gives the text's own width.
  int TextOutWithin(int x, int y, const std::string& text, int room);
  // Fills rect with the brush colour (a clear brush fills nothing).
  void FillRect(const TRect& rect);

  // The advance width and the cell height of text in the canvas font.
  int TextWidth(const std::string& text) const;
  int TextHeight(const std::string& text) const;
  TSize TextExtent(const std::string& text) const;

  // The surface has been erased within rect, or wholly: what stood there is
  // gone, and the next TextOut over it draws again.
  void SurfaceErased(const TRect& rect);
  void SurfaceErased();

  // A text that stands on the surface: where it was written, what, and the
  // cell it filled.
  struct TTextOnSurface {
    TPoint Place;
    std::string Text;
    TRect Cell;
  };
  // The texts that stand on the surface now, in the order they were
  // written: each as drawn, as long as nothing has been drawn over its cell
  // and its part of the surface has not been erased.
  std::vector<TTextOnSurface> TextsOnSurface() const;

protected:
  // Whether there is a surface to draw on now. The form's canvas has one
  // while the form is shown and not minimised.
  virtual bool HasSurface();
  // The image to draw rect on (in the canvas's coordinates), with the point
  // of the canvas that its top-left pixel shows, or nullptr. The image may
  // have a device pixel ratio: the canvas draws in its own pixels, and the
  // image's device pixels show them at that ratio. The form's canvas gives
  // its layer over the client area, made as large as what has been drawn on
  // it.
  virtual QImage* Surface(const TRect& rect, QPointF& origin);
  // Called after rect of the surface has been drawn on.
  virtual void SurfaceChanged(const TRect& rect);
  // Called after the texts that stand on the surface have changed.
  virtual void TextsChanged();

private:
  struct TFontCache;
  // A text on the surface as it was drawn.
  struct TStandingText {
    TPoint Place;
    std::string Text;
    unsigned FontGeneration = 0;
    int Room = 0;
    win32::COLORREF FontColor = 0;
    TBrushStyle BrushStyle = bsSolid;
    win32::COLORREF BrushColor = 0;
    TRect Cell;
  };
  struct TMeasurement {
    std::string Text;
    int Width = 0;
  };

  // The Qt font and metrics of the canvas font as it is set now.
  const TFontCache& Fonts() const;
  // The advance width of text, from the kept measurements when it is one.
  int Measure(const std::string& text) const;
  void Remember(const std::string& text, int width) const;
  // Forgets the standing texts whose cells meet rect; whether there were any.
  bool Covered(const TRect& rect);

  QImage* FTarget;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TFont> FFont;
  mutable std::unique_ptr<TFontCache> FFontCache;
  mutable std::vector<TMeasurement> FMeasurements;
  mutable std::size_t FNextMeasurement = 0;
  // Counts the fonts the cache has held.
  mutable unsigned FFontGeneration = 0;
  std::vector<TStandingText> FStanding;
};

} // namespace vcl
