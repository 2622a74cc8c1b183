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

// Whether text is made of whole UTF-8 sequences: each lead byte followed by
// as many continuation bytes as it announces (overlong forms are not looked
// at; the names and patterns here are taken as they stand).
bool WholeSequences(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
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
  while (name.size() + 2 <= 255) name += "\xC3\xA4";  // ä
  name += 'x';                                          // 255 bytes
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
  // Names and separator are whole sequences; so with a pattern of whole
  // sequences, a text that is not has been cut inside one.
  if (WholeSequences(pattern)) UHR_FUZZ_CHECK(WholeSequences(text), "a cut never splits a UTF-8 sequence");
  // The text depends on the value alone, not on what was formatted before.
  UHR_FUZZ_CHECK(FormatClockTime(pattern, value) == text, "the same value gives the same text");
  if (pattern.empty()) UHR_FUZZ_CHECK(text.empty(), "an empty pattern gives an empty text");
  return 0;
}
