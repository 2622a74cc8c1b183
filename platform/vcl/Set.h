#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace vcl {

// A small set of enumeration values, as the layout writes them in brackets
// ("[fsBold]", "[biSystemMenu, biMinimize]"). The enumeration's values must
// lie in 0 .. 31.
template <typename E>
class TSet {
  static_assert(std::is_enum_v<E>);

public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E item : items) {
      FBits |= Bit(item);
    }
  }

  constexpr bool Contains(E item) const { return (FBits & Bit(item)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TSet& Include(E item) {
    FBits |= Bit(item);
    return *this;
  }
  constexpr TSet& Exclude(E item) {
    FBits &= ~Bit(item);
    return *this;
  }
  constexpr bool operator==(const TSet&) const = default;

private:
  static constexpr std::uint32_t Bit(E item) { return std::uint32_t{1} << static_cast<unsigned>(item); }
  std::uint32_t FBits = 0;
};

} // namespace vcl
