/*
 * Implements ownership, naming and notices for the component tree. A component enters its owner's
 * list on construction, and SetName keeps the owner's published fields in step with the names.
 * Destruction marks the whole subtree first, then tells the components registered through
 * FreeNotification, destroys the owned ones and finally leaves the owner. The csDestroying flag
 * decides along the way who still gets a notice. Names are compared without regard to case
 * throughout, and handlers and fields are stored under lower-case keys.
 */
#include "platform/vcl/Component.h"

#include "platform/vcl/layout/PropertyTable.h"

#include <cxxabi.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vcl {

namespace {

bool IsIdentifier(const std::string& text) {
  if (text.empty()) {
    return false;
  }
  // The character functions are undefined for negative values, which a plain char can have for
  // bytes above 127.
  auto first = static_cast<unsigned char>(text[0]);
  if (!(std::isalpha(first) || first == '_')) {
    return false;
  }
  return std::all_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || u == '_';
  });
}

} // namespace

// ---- TObject ----

TObject::~TObject() = default;

std::string TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // The demangler allocates its result with malloc, so free has to release it. If demangling
  // fails, the mangled name is used instead.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // The class's own name, without the namespaces it lives in.
  std::string::size_type colon = name.rfind("::");
  // For "vcl::TTimer" the last "::" is at 3, and the text from 5 on is "TTimer".
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

void RaiseInvalidCast() { throw rtl::EInvalidCast("Ungültige Typumwandlung"); }

// ---- TPersistent ----

void TPersistent::Assign(const TPersistent* source) { AssignError(source); }

void TPersistent::AssignError(const TPersistent* source) const {
  std::string sourceName = source == nullptr ? "nil" : source->ClassName();
  throw rtl::EConvertError(sourceName + " kann nicht zu " + ClassName() + " zugewiesen werden");
}

bool TPersistent::ReadProperty(const std::string&, const TLayoutValue&, TLayoutReader&) { return false; }

// ---- TComponent ----

TComponent::TComponent(TComponent* owner) {
  if (owner != nullptr) {
    owner->InsertComponent(this);
  }
}

TComponent::~TComponent() {
  // Marks the owned components too, so that none of them is sent a notice from the loop below.
  Destroying();
  // Those that asked for our removal notice hear of it now, and forget us.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    auto& back = other->FFreeNotifies;
    // Both sides of the registration are gone before the notice goes out, so neither list still
    // names the other when the handler runs.
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    if (!other->FComponentState.Contains(csDestroying)) {
      other->Notification(this, opRemove);
    }
  }
  DestroyComponents();
  if (FOwner != nullptr) {
    // The derived parts are already destroyed here, so a notice that comes back to this object
    // reaches only the base's Notification.
    FOwner->RemoveComponent(this);
  }
}

TComponent* TComponent::Components(int index) const { return FComponents.at(static_cast<size_t>(index)); }

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) {
    return nullptr;
  }
  for (TComponent* component : FComponents) {
    if (SameText(component->FName, name)) {
      return component;
    }
  }
  return nullptr;
}

void TComponent::SetName(const std::string& name) {
  if (name == FName) {
    return;
  }
  if (!name.empty() && !IsIdentifier(name)) {
    throw rtl::Exception("'" + name + "' ist kein gültiger Komponentenname");
  }
  if (FOwner != nullptr && !name.empty()) {
    TComponent* other = FOwner->FindComponent(name);
    // Finding itself is no clash: a change from "Timer" to "timer" is allowed.
    if (other != nullptr && other != this) {
      throw rtl::Exception("Eine Komponente namens " + name + " existiert bereits");
    }
  }
  if (FOwner != nullptr) {
    // The new field is filled first: a component of the wrong class for it
    // keeps its old name and field.
    if (!name.empty()) {
      FOwner->SetField(name, this);
    }
    // A change of case only keeps the same field, which was just filled; clearing it here would
    // lose the pointer.
    if (!FName.empty() && !SameText(FName, name)) {
      FOwner->SetField(FName, nullptr);
    }
  }
  FName = name;
}

// A name without a published field is ignored. The setter raises EInvalidCast when the component
// is not of the field's class.
void TComponent::SetField(const std::string& name, TComponent* component) {
  auto field = FFields.find(Key(name));
  if (field != FFields.end()) {
    field->second(component);
  }
}

void TComponent::InsertComponent(TComponent* component) {
  // A component that already has an owner, even this one, is left where it is.
  if (component == nullptr || component->FOwner != nullptr) {
    return;
  }
  FComponents.push_back(component);
  component->FOwner = this;
  if (FComponentState.Contains(csDesigning)) {
    component->SetDesigning(true);
  }
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (component == nullptr || component->FOwner != this) {
    return;
  }
  if (!FComponentState.Contains(csDestroying)) {
    // Sent while the component is still in the list, so its siblings and the component itself hear
    // of it.
    Notification(component, opRemove);
    if (!component->FName.empty()) {
      SetField(component->FName, nullptr);
    }
  }
  Remove(component);
}

void TComponent::Remove(TComponent* component) {
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), component), FComponents.end());
  component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* component = FComponents.back();
    // Detached before it is deleted: with no owner left, its destructor does not call
    // RemoveComponent, and no removal notice goes round.
    Remove(component);
    delete component;
  }
}

void TComponent::Destroying() {
  // Also ends the walk for a subtree that was marked earlier.
  if (FComponentState.Contains(csDestroying)) {
    return;
  }
  FComponentState.Include(csDestroying);
  for (TComponent* component : FComponents) {
    component->Destroying();
  }
}

void TComponent::SetDesigning(bool designing) {
  if (designing) {
    FComponentState.Include(csDesigning);
  } else {
    FComponentState.Exclude(csDesigning);
  }
  for (TComponent* component : FComponents) {
    component->SetDesigning(designing);
  }
}

void TComponent::SetLoading(bool loading) {
  if (loading) {
    FComponentState.Include(csLoading);
  } else {
    FComponentState.Exclude(csLoading);
  }
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) {
    return;
  }
  // The pair is entered once however often it is asked for, so one removal undoes it.
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(component);
    component->FFreeNotifies.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (component == nullptr) {
    return;
  }
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), component), FFreeNotifies.end());
  auto& back = component->FFreeNotifies;
  back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component != nullptr) {
    // The component is leaving, so the registration between the two is dropped from both lists
    // before the notice is passed down.
    RemoveFreeNotification(component);
  }
  // A notice may destroy or remove components on the way; walk a copy and
  // skip those that have left in the meantime.
  std::vector<TComponent*> components = FComponents;
  for (TComponent* child : components) {
    // Only the pointer is compared, so a child destroyed by an earlier notice is never
    // dereferenced.
    if (std::find(FComponents.begin(), FComponents.end(), child) == FComponents.end()) {
      continue;
    }
    child->Notification(component, operation);
  }
}

const TComponent::THandler* TComponent::FindHandler(const std::string& name) const {
  auto handler = FHandlers.find(Key(name));
  return handler == FHandlers.end() ? nullptr : &handler->second;
}

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

bool TComponent::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TPropertyRow<TComponent> properties[] = {
      {"Tag", [](TComponent& component, const TPropertyInput& input) { component.SetTag(input.Value.AsInteger()); }},
  };
  // The table is tried first; a name it lacks goes to the base, whose false tells the reader that
  // the property is unknown.
  return ReadProperties(*this, properties, name, value, reader) || TPersistent::ReadProperty(name, value, reader);
}

std::string TComponent::Key(const std::string& name) {
  std::string key = name;
  std::transform(key.begin(), key.end(), key.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return key;
}

} // namespace vcl
