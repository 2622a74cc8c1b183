/*
 * Keeps one map from lower-cased class names to factories; registration, lookup and creation all
 * lower the name first, so they meet at the same key.
 */
#include "platform/vcl/layout/ClassRegistry.h"

#include <cctype>
#include <map>
#include <utility>

namespace vcl {

namespace {

std::string Lower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower;
}

// A function-local static is built on the first call, so no registration can come before the map
// exists.
std::map<std::string, TComponentFactory>& Registry() {
  static std::map<std::string, TComponentFactory> registry;
  return registry;
}

} // namespace

void RegisterComponentClass(const std::string& className, TComponentFactory factory) {
  Registry()[Lower(className)] = std::move(factory);
}

bool IsComponentClassRegistered(const std::string& className) { return Registry().count(Lower(className)) != 0; }

TComponent* CreateRegisteredComponent(const std::string& className, TComponent* owner) {
  auto found = Registry().find(Lower(className));
  return found == Registry().end() ? nullptr : found->second(owner);
}

} // namespace vcl
