/*
 * Plain value types; a rectangle's Right and Bottom lie one past its last pixel, so {2, 3, 12, 8}
 * is 10 wide and 5 high.
 */
#pragma once

// Points, rectangles and sizes in pixels.
namespace vcl {

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const TSize&) const = default;
};

} // namespace vcl
