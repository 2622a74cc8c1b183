// FormatClockTime with any pattern and any double, under the built-in names
// or under names of 255 bytes, the longest a locale text can be, made of
// two-byte characters so that every cut can land inside one.
//
// Input: one byte chooses the names, eight bytes are the value, the rest is
// the pattern.

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Utf8.h"
#include "timekeeping/ClockTexts.h"

#include <string>

namespace {

TLocaleTexts GBuiltIn;
TLocaleTexts GLong;

// Whether text is well-formed UTF-8: every character a shortest sequence
// of a code point up to U+10FFFF that is not a surrogate.
bool WellFormed(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (c < 0x80) {
      length = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if (k == 1 ? (d < low || d > high) : (d & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GBuiltIn = LocaleTexts();
  GLong = GBuiltIn;
  std::string name;
  while (name.size() + 2 <= 255) name += "\xC3\xA4"; // ä
  name += 'x';                                       // 255 bytes
  for (std::string& n : GLong.MonthShort) n = name;
  for (std::string& n : GLong.MonthLong) n = name;
  for (std::string& n : GLong.DayLong) n = name;
  GLong.MonthShort[0] = GLong.MonthLong[0] = GLong.DayLong[0] = "";
  GLong.TimeSep = '.';
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  uhr::fuzz::TFuzzInput input(data, size);
  LocaleTexts() = (input.Byte() & 1) ? GLong : GBuiltIn;
  const double value = input.Value<double>();
  const std::string pattern = input.Rest();

  const std::string text = FormatClockTime(pattern, value);
  UHR_FUZZ_CHECK(rtl::Utf8Length(text) <= 256, "the text holds at most 256 characters");
  // Names and separator are well formed; so with a well-formed pattern, a
  // text that is not has been cut inside a character.
  if (WellFormed(pattern)) UHR_FUZZ_CHECK(WellFormed(text), "a cut never splits a UTF-8 sequence");
  // The text depends on the value alone, not on what was formatted before.
  UHR_FUZZ_CHECK(FormatClockTime(pattern, value) == text, "the same value gives the same text");
  if (pattern.empty()) UHR_FUZZ_CHECK(text.empty(), "an empty pattern gives an empty text");
  return 0;
}
