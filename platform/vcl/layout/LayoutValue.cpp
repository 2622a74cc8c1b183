/*
 * Guards access to a parsed value: each accessor checks the kind before handing out the matching
 * field, and otherwise throws EReadError with the value's line. Expected reports a wrong kind,
 * Invalid a value that does not suit the property. Neither returns, so no accessor needs a
 * fallback result.
 */
#include "platform/vcl/layout/LayoutValue.h"

#include "platform/vcl/SameText.h"

namespace vcl {

EReadError::EReadError(int line, const std::string& what)
    : rtl::Exception("Zeile " + std::to_string(line) + ": " + what), FLine(line) {}

void TLayoutValue::Expected(const char* what) const { throw EReadError(FLine, std::string(what) + " erwartet"); }

// The reference points into this value, so it must not outlive it.
const std::string& TLayoutValue::AsString() const {
  if (FKind != vkString) {
    Expected("Zeichenkette");
  }
  return FText;
}

std::int32_t TLayoutValue::AsInteger() const {
  if (FKind != vkInteger) {
    Expected("Ganzzahl");
  }
  return FInteger;
}

std::int32_t TLayoutValue::AsInteger(std::int32_t minimum, std::int32_t maximum, const std::string& property) const {
  const std::int32_t value = AsInteger();
  // Both bounds are allowed values; a wrong kind has already been refused by AsInteger().
  if (value < minimum || value > maximum) {
    Invalid(property);
  }
  return value;
}

const std::string& TLayoutValue::AsIdentifier() const {
  if (FKind != vkIdentifier) {
    Expected("Bezeichner");
  }
  return FText;
}

bool TLayoutValue::AsBoolean() const {
  if (FKind == vkIdentifier) {
    if (SameText(FText, "True")) {
      return true;
    }
    if (SameText(FText, "False")) {
      return false;
    }
  }
  // Reached by other kinds and by identifiers other than the two names, such as Yes.
  Expected("True oder False");
}

const std::vector<std::string>& TLayoutValue::AsSet() const {
  if (FKind != vkSet) {
    Expected("Menge");
  }
  return FItems;
}

const std::vector<std::uint8_t>& TLayoutValue::AsData() const {
  if (FKind != vkData) {
    Expected("Binärdaten");
  }
  return FData;
}

void TLayoutValue::Invalid(const std::string& property) const {
  throw EReadError(FLine, "ungültiger Wert für " + property);
}

} // namespace vcl
