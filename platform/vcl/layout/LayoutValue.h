#pragma once

#include "platform/rtl/Exceptions.h"

#include <cstdint>
#include <string>
#include <vector>

// The values of stored layouts and the error that refuses a layout.
namespace vcl {

// A bad layout: the message names the line and what was expected there
// ("Zeile 12: '=' erwartet").
class EReadError : public rtl::Exception {
public:
  EReadError(int line, const std::string& what);
  int Line() const { return FLine; }

private:
  int FLine;
};

// One value of a property line. The accessors refuse a value of another kind
// with EReadError naming the line ("Zeile 4: Ganzzahl erwartet").
class TLayoutValue {
public:
  enum TKind { vkString, vkInteger, vkIdentifier, vkSet, vkData };

  TLayoutValue(TKind kind, int line) : FKind(kind), FLine(line) {}

  TKind Kind() const { return FKind; }
  int Line() const { return FLine; }

  const std::string& AsString() const;
  std::int32_t AsInteger() const;
  // An integer within minimum .. maximum; another one is refused for
  // property ("Zeile 3: ungültiger Wert für Width").
  std::int32_t AsInteger(std::int32_t minimum, std::int32_t maximum, const std::string& property) const;
  const std::string& AsIdentifier() const;
  bool AsBoolean() const; // the identifiers True and False
  const std::vector<std::string>& AsSet() const;
  const std::vector<std::uint8_t>& AsData() const;

  // Refuses the value for property: "Zeile 7: ungültiger Wert für Shape".
  [[noreturn]] void Invalid(const std::string& property) const;

private:
  friend class TLayoutParser;
  [[noreturn]] void Expected(const char* what) const;

  TKind FKind;
  int FLine;
  std::string FText; // string text or identifier
  std::int32_t FInteger = 0;
  std::vector<std::string> FItems;
  std::vector<std::uint8_t> FData;
};

} // namespace vcl
