#pragma once

#include <functional>
#include <string>

// The component classes that stored layouts may name.
namespace vcl {

class TComponent;

using TComponentFactory = std::function<TComponent*(TComponent* owner)>;

// Registers a component class under the name the layout uses for it
// ("TOrbexShellTrayIcon"); names compare without regard to case. Each layer
// registers its classes with one explicit call at start-up (the library's
// own: RegisterStandardClasses, which the application object calls; no
// static initialisers, as a static library drops them). A second
// registration of a name replaces the first.
void RegisterComponentClass(const std::string& className, TComponentFactory factory);
template <typename T>
void RegisterComponentClass(const std::string& className) {
  RegisterComponentClass(className, [](TComponent* owner) -> TComponent* { return new T(owner); });
}
bool IsComponentClassRegistered(const std::string& className);

// A new instance of the class registered as className, owned by owner, or
// nullptr when no class has that name.
TComponent* CreateRegisteredComponent(const std::string& className, TComponent* owner);

} // namespace vcl
