/*
 * Cuts a property path at its first dot, so nested parts are resolved level by level.
 */
#include "platform/vcl/layout/PropertyTable.h"

namespace vcl {

TPropertyPath SplitPropertyPath(const std::string& path) {
  const std::size_t dot = path.find('.');
  if (dot == std::string::npos) {
    return TPropertyPath{path, std::string()};
  }
  return TPropertyPath{path.substr(0, dot), path.substr(dot + 1)};
}

} // namespace vcl
