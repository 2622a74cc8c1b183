#pragma once

#include "platform/vcl/SameText.h"
#include "platform/vcl/Set.h"
#include "platform/vcl/layout/LayoutValue.h"

#include <cstddef>
#include <string>

// How a class reads its properties from a stored layout: one table per
// class, each row a property name and what to do with its value, read by
// ReadProperties. A row either reads a value ("Left = 3") or hands the rest
// of the path to a part of the object ("Font.Height = -11" goes to the
// font as "Height = -11"). Names compare without regard to case.
//
//   bool TBevel::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
//     static const TPropertyRow<TBevel> properties[] = {
//         {"Shape", [](TBevel& bevel, const TPropertyInput& input) { bevel.SetShape(input.Enum(BevelShapes)); }},
//     };
//     return ReadProperties(*this, properties, name, value, reader) || TGraphicControl::ReadProperty(name, value,
//     reader);
//   }
namespace vcl {

class TLayoutReader;

// The layout's name of one enumeration value. Each enumeration has one table
// of these; the order of the rows does not matter.
template <typename E>
struct TEnumName {
  E Value;
  const char* Name;
};

// The value whose name the identifier is, or refuses the line for property
// ("Zeile 7: ungültiger Wert für Shape"); a value of another kind is refused
// by AsIdentifier.
template <typename E, std::size_t N>
E ReadEnum(const TLayoutValue& value, const TEnumName<E> (&names)[N], const std::string& property) {
  const std::string& identifier = value.AsIdentifier();
  for (const TEnumName<E>& entry : names) {
    if (SameText(identifier, entry.Name)) {
      return entry.Value;
    }
  }
  value.Invalid(property);
}

// A set of such values ("[fsBold, fsItalic]", "[]"); one unknown name
// refuses the whole line.
template <typename E, std::size_t N>
TSet<E> ReadEnumSet(const TLayoutValue& value, const TEnumName<E> (&names)[N], const std::string& property) {
  TSet<E> set;
  for (const std::string& item : value.AsSet()) {
    bool found = false;
    for (const TEnumName<E>& entry : names) {
      if (SameText(item, entry.Name)) {
        set.Include(entry.Value);
        found = true;
        break;
      }
    }
    if (!found) {
      value.Invalid(property);
    }
  }
  return set;
}

// A property path cut at its first dot: "FillObject.Gradient.Color" gives
// the head "FillObject" and the rest "Gradient.Color"; "Left" gives "Left"
// and an empty rest.
struct TPropertyPath {
  std::string Head;
  std::string Rest;
};
TPropertyPath SplitPropertyPath(const std::string& path);

// What a row that reads a value receives: the property's name as the layout
// wrote it (for messages), its value, and the reader (for handlers and
// references to components).
struct TPropertyInput {
  const std::string& Name;
  const TLayoutValue& Value;
  TLayoutReader& Reader;

  template <typename E, std::size_t N>
  E Enum(const TEnumName<E> (&names)[N]) const {
    return ReadEnum(Value, names, Name);
  }
  template <typename E, std::size_t N>
  TSet<E> EnumSet(const TEnumName<E> (&names)[N]) const {
    return ReadEnumSet(Value, names, Name);
  }
};

template <typename T>
struct TPropertyRow {
  using TRead = void (*)(T& object, const TPropertyInput& input);
  using TReadPart = bool (*)(T& object, const std::string& rest, const TLayoutValue& value, TLayoutReader& reader);

  const char* Name;
  TRead Read = nullptr;
  TReadPart ReadPart = nullptr;

  // A row for the part that the getter Get returns ("Font" with
  // &TControl::Font): the part reads the rest of the path itself.
  template <auto Get>
  static constexpr TPropertyRow Part(const char* name) {
    return TPropertyRow{name, nullptr,
                        [](T& object, const std::string& rest, const TLayoutValue& value, TLayoutReader& reader) {
                          return (object.*Get)()->ReadProperty(rest, value, reader);
                        }};
  }
};

// Reads the property path into object through its table. Returns false when
// no row takes the path (the caller asks its base class then), true when a
// row read it; the row's refusals pass as EReadError.
template <typename T, std::size_t N>
bool ReadProperties(T& object, const TPropertyRow<T> (&rows)[N], const std::string& path, const TLayoutValue& value,
                    TLayoutReader& reader) {
  const TPropertyPath split = SplitPropertyPath(path);
  for (const TPropertyRow<T>& row : rows) {
    if (!SameText(split.Head, row.Name)) {
      continue;
    }
    if (split.Rest.empty() && row.Read != nullptr) {
      row.Read(object, TPropertyInput{path, value, reader});
      return true;
    }
    if (!split.Rest.empty() && row.ReadPart != nullptr) {
      return row.ReadPart(object, split.Rest, value, reader);
    }
  }
  return false;
}

} // namespace vcl
