#pragma once

#include <cstddef>
#include <string_view>

namespace rtl {

// Texts are UTF-8. These helpers shorten a text without ever splitting a
// multi-byte sequence. A malformed byte (a stray continuation byte or a
// truncated sequence) counts as one character of its own, so any input has a
// defined result and no read goes past the end of the text.

// The number of characters in text.
std::size_t Utf8Length(std::string_view text) noexcept;

// The longest prefix of text that holds at most maxChars characters.
std::string_view Utf8CutChars(std::string_view text, std::size_t maxChars) noexcept;

// The longest prefix of text that takes at most maxBytes bytes and ends on a
// character boundary.
std::string_view Utf8CutBytes(std::string_view text, std::size_t maxBytes) noexcept;

} // namespace rtl
