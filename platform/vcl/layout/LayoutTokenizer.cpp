/*
 * Scans layout text on demand, holding one current token that each Next replaces. Next skips
 * blanks and comments, then picks a reader by the first character; the readers fill FToken and
 * leave FPos just behind what they took. FPos and FLine move together, so code that passes a line
 * end must count it. Errors leave through Fail, which throws.
 */
#include "platform/vcl/layout/LayoutTokenizer.h"

#include "platform/vcl/layout/LayoutValue.h"

#include <cctype>
#include <limits>

namespace vcl {

namespace {

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)); }

// Valid only for hexadecimal digits, which callers check first: 'F' becomes 'f' - 'a' + 10 = 15.
int HexDigit(char c) { return IsDigit(c) ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10; }

// Encodes one code point in one to four bytes. #228 is 0xE4: the lead byte is 0xC0 | 3 = 0xC3, the
// second 0x80 | 0x24 = 0xA4.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

} // namespace

TLayoutTokenizer::TLayoutTokenizer(const std::string& text) : FText(text) { Next(); }

void TLayoutTokenizer::Fail(int line, const std::string& what) { throw EReadError(line, what); }

char TLayoutTokenizer::Peek(std::size_t ahead) const {
  // Past the end this yields a zero character, so callers can look ahead without a bounds check.
  return FPos + ahead < FText.size() ? FText[FPos + ahead] : '\0';
}

void TLayoutTokenizer::SkipBlanks() {
  while (FPos < FText.size()) {
    char c = FText[FPos];
    if (c == '\n') {
      ++FLine;
      ++FPos;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++FPos;
    } else if (c == '/' && Peek(1) == '/') {
      // Stops in front of the line end, so that the outer loop counts it.
      while (FPos < FText.size() && FText[FPos] != '\n') {
        ++FPos;
      }
    } else {
      break;
    }
  }
}

// Digits of the given base at the current position, as a value within
// [0, limit]; refuses a longer number.
std::uint64_t TLayoutTokenizer::ReadDigits(int base, std::uint64_t limit) {
  std::uint64_t value = 0;
  bool any = false;
  while (FPos < FText.size()) {
    char c = FText[FPos];
    if (!(IsDigit(c) || (base == 16 && std::isxdigit(static_cast<unsigned char>(c))))) {
      break;
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(HexDigit(c));
    // Checking after each digit keeps value at or below limit before the next multiplication. With
    // limits of at most 32 bits, the 64-bit arithmetic cannot overflow.
    if (value > limit) {
      Fail(FLine, "Zahl außerhalb des Bereichs");
    }
    any = true;
    ++FPos;
  }
  if (!any) {
    Fail(FLine, "Ziffer erwartet");
  }
  return value;
}

void TLayoutTokenizer::Next() {
  // Must be taken before SkipBlanks, which may advance FLine past the line where the old token
  // ended.
  FPreviousEndLine = FLine;
  SkipBlanks();
  // A fresh token drops the old text and data, which the readers append to. Its default kind is
  // tkEnd, so at the end of the text every further call yields tkEnd again.
  FToken = TLayoutToken{};
  FToken.Line = FLine;
  if (FPos >= FText.size()) {
    return;
  }
  char c = FText[FPos];
  if (IsIdentStart(c)) {
    std::size_t start = FPos;
    while (FPos < FText.size() && IsIdentPart(FText[FPos])) {
      ++FPos;
    }
    FToken.Kind = tkIdentifier;
    FToken.Text = FText.substr(start, FPos - start);
  } else if (IsDigit(c) || c == '$' || (c == '-' && (IsDigit(Peek(1)) || Peek(1) == '$'))) {
    ReadNumber();
  } else if (c == '\'' || c == '#') {
    ReadString();
  } else if (c == '{') {
    ReadData();
  } else {
    // Any other character becomes a symbol of its own, so Font.Height arrives as identifier, ".",
    // identifier. A "-" without a digit or "$" behind it also ends up here.
    ++FPos;
    FToken.Kind = tkSymbol;
    FToken.Text = std::string(1, c);
  }
}

// A decimal number within 32 bits, negative too, or "$" and a hexadecimal
// bit pattern of 32 bits (a colour).
void TLayoutTokenizer::ReadNumber() {
  bool negative = Peek() == '-';
  if (negative) {
    ++FPos;
  }
  // The negative range reaches one further: 2147483648 is accepted after a minus sign, but only
  // 2147483647 without one.
  std::uint64_t limit = negative ? std::uint64_t{1} << 31 : std::numeric_limits<std::int32_t>::max();
  std::uint64_t magnitude;
  if (Peek() == '$') {
    ++FPos;
    magnitude = ReadDigits(16, negative ? limit : std::numeric_limits<std::uint32_t>::max());
  } else {
    magnitude = ReadDigits(10, limit);
  }
  // Refuses input such as 12ab, which would otherwise split into a number and an identifier.
  if (IsIdentPart(Peek())) {
    Fail(FLine, "Zahl erwartet");
  }
  FToken.Kind = tkInteger;
  std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  // Going through the unsigned type keeps the low 32 bits, so $FFFFFFFF is stored as -1.
  FToken.Integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Quoted pieces and #N characters, written next to each other.
void TLayoutTokenizer::ReadString() {
  FToken.Kind = tkString;
  // Adjacent pieces join into one token: 'a'#10'b' gives three characters, the middle one a line
  // feed.
  for (;;) {
    char c = Peek();
    if (c == '\'') {
      ++FPos;
      for (;;) {
        // A quoted piece must close on its own line.
        if (FPos >= FText.size() || FText[FPos] == '\n') {
          Fail(FToken.Line, "Zeichenkette nicht abgeschlossen");
        }
        char d = FText[FPos++];
        if (d == '\'') {
          // A doubled quote stands for one and the piece goes on; a single quote ends it.
          if (Peek() == '\'') {
            FToken.Text += '\'';
            ++FPos;
          } else {
            break;
          }
        } else {
          FToken.Text += d;
        }
      }
    } else if (c == '#') {
      ++FPos;
      std::uint64_t code = Peek() == '$' ? (++FPos, ReadDigits(16, 0x10FFFF)) : ReadDigits(10, 0x10FFFF);
      AppendUtf8(FToken.Text, static_cast<std::uint32_t>(code));
    } else {
      break;
    }
  }
}

void TLayoutTokenizer::ReadData() {
  FToken.Kind = tkData;
  ++FPos;
  // Holds the first digit of a pair, or -1 when none is pending. Blanks and line ends may split a
  // pair: "8 9" still gives 8 * 16 + 9 = 137.
  int high = -1;
  for (;;) {
    if (FPos >= FText.size()) {
      Fail(FToken.Line, "'}' erwartet");
    }
    char c = FText[FPos++];
    if (c == '}') {
      break;
    }
    if (c == '\n') {
      // SkipBlanks does not run inside the braces, so lines are counted here.
      ++FLine;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      Fail(FLine, "Hexadezimalziffer erwartet");
    }
    int digit = HexDigit(c);
    if (high < 0) {
      high = digit;
    } else {
      FToken.Data.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  // A digit left without its partner would be half a byte.
  if (high >= 0) {
    Fail(FLine, "gerade Anzahl Hexadezimalziffern erwartet");
  }
}

} // namespace vcl
