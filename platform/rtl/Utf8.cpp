#include "platform/rtl/Utf8.h"

namespace rtl {

namespace {

// The length in bytes of the character that starts at text[pos]: the length
// its lead byte announces when all its continuation bytes are present, and 1
// for anything malformed.
std::size_t CharLength(std::string_view text, std::size_t pos) noexcept {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t len = 1;
  if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
  } else if (lead >= 0xE0) {
    len = lead <= 0xEF ? 3 : 1;
  } else if (lead >= 0xC2) {
    len = 2;
  }
  if (len == 1 || pos + len > text.size()) {
    return 1;
  }
  for (std::size_t i = 1; i < len; ++i) {
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) {
      return 1;
    }
  }
  return len;
}

} // namespace

std::size_t Utf8Length(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) {
    ++count;
  }
  return count;
}

std::string_view Utf8CutChars(std::string_view text, std::size_t maxChars) noexcept {
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < text.size() && count < maxChars; ++count) {
    pos += CharLength(text, pos);
  }
  return text.substr(0, pos);
}

std::string_view Utf8CutBytes(std::string_view text, std::size_t maxBytes) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t next = pos + CharLength(text, pos);
    if (next > maxBytes) {
      break;
    }
    pos = next;
  }
  return text.substr(0, pos);
}

} // namespace rtl
