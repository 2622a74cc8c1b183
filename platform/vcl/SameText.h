#pragma once

#include <string>

namespace vcl {

// Whether a and b are equal when case is ignored (ASCII letters), as names
// and identifiers of a layout compare.
bool SameText(const std::string& a, const std::string& b);

} // namespace vcl
