#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Exceptions, MessageAndWhatGiveTheProgramsMessage) {
  try {
    throw rtl::EConvertError("Ungültiges Argument zum Codieren des Datums");
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "Ungültiges Argument zum Codieren des Datums");
    EXPECT_STREQ(e.what(), "Ungültiges Argument zum Codieren des Datums");
  }
  EXPECT_THROW(throw rtl::EOutOfResources("x"), std::exception);
  EXPECT_THROW(throw rtl::EInvalidCast("x"), rtl::Exception);
}

struct CutCase {
  std::string text;
  std::size_t limit;
  std::string byChars;
  std::string byBytes;
};

TEST(Utf8, CutsNeverSplitASequence) {
  const CutCase cases[] = {
      {"", 5, "", ""},
      {"abc", 0, "", ""},
      {"abc", 5, "abc", "abc"},
      {"März", 2, "Mä", "M"}, // "ä" is two bytes: two characters, but only 2 bytes
      {"März", 3, "Mär", "Mä"},
      {"€uro", 1, "€", ""}, // a three-byte character does not fit into one byte
      {"€uro", 3, "€ur", "€"},
      {"a\xF0\x9F\x95\x90z", 2, "a\xF0\x9F\x95\x90", "a"}, // four-byte character
      {"a\x80"
       "b",
       2, "a\x80", "a\x80"},          // a stray continuation byte counts alone
      {"a\xC3", 5, "a\xC3", "a\xC3"}, // a truncated sequence at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + std::to_string(c.limit));
    EXPECT_EQ(rtl::Utf8CutChars(c.text, c.limit), c.byChars);
    EXPECT_EQ(rtl::Utf8CutBytes(c.text, c.limit), c.byBytes);
  }
}

TEST(Utf8, LengthCountsCharacters) {
  EXPECT_EQ(rtl::Utf8Length(""), 0u);
  EXPECT_EQ(rtl::Utf8Length("Mär"), 3u);
  EXPECT_EQ(rtl::Utf8Length("\xE2\x82"), 2u); // a truncated sequence: each byte alone
}

} // namespace
