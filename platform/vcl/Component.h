#pragma once

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/SameText.h"
#include "platform/vcl/Set.h"

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

// The component model: objects, persistent objects and components.
//
// Ownership rules (they hold for every class of the library and of the
// program):
//
// - A component is created with its owner (or none) and becomes the last of
//   the owner's components at once, in its base constructor. The owner then
//   hands the insertion notice (opInsert) to every component it owns, the new
//   one included.
// - When a component that has an owner is destroyed, or taken out of its
//   owner with RemoveComponent, the owner hands the removal notice (opRemove)
//   to every component it owns. A reference to a component that one does not
//   own is a raw pointer that this notice clears; so a component that holds
//   such a reference shares the referenced component's owner, or registers
//   for it with FreeNotification.
// - When the owner itself is destroyed it first marks itself and everything
//   it owns as destroying (csDestroying); then it detaches its components one
//   by one, the last created first, without any notice, and destroys each. A
//   reference that one of them holds to a component destroyed before it goes
//   stale and must not be touched again: a component's destructor never uses
//   the references it does not own.
// - While an owner is destroying, no notices are handed out at all, not even
//   for components that its controls destroy on their own.
// - The owner's published fields (PublishField) follow the names: giving a
//   component a name fills the owner's field of that name, removing the
//   component from a live owner clears it.
namespace vcl {

class TLayoutReader;
class TLayoutValue;

// The root of every class of the library.
class TObject {
public:
  TObject() = default;
  virtual ~TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  // The name of the object's most derived class without its namespace:
  // "TfrmMain", "TTimer". During construction and destruction it names the
  // class whose constructor or destructor runs, as C++ has it.
  std::string ClassName() const;
};

// Whether object is an instance of T or of a class derived from it.
template <typename T>
bool Is(const TObject* object) {
  return dynamic_cast<const T*>(object) != nullptr;
}

// The checked conversion: nullptr stays nullptr, an instance of T (or of a
// class derived from it) is returned as T, and any other object raises
// rtl::EInvalidCast with the message "Ungültige Typumwandlung".
[[noreturn]] void RaiseInvalidCast();
template <typename T>
T* As(TObject* object) {
  if (object == nullptr) {
    return nullptr;
  }
  T* result = dynamic_cast<T*>(object);
  if (result == nullptr) {
    RaiseInvalidCast();
  }
  return result;
}

// Event types. A handler takes the object that raised the event.
using TNotifyEvent = std::function<void(TObject* sender)>;
// The close query: canClose is true on entry; the handler may clear it.
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

// An object that can copy another one's state and read its properties from
// a stored layout.
class TPersistent : public TObject {
public:
  // Copies source's state into this object. The base accepts no source and
  // raises rtl::EConvertError ("TX kann nicht zu TY zugewiesen werden").
  virtual void Assign(const TPersistent* source);

  // Applies one property of a stored layout. name is the property's path
  // below this object ("Caption", "Font.Height"); value is what the layout
  // gives. Returns false when this object has no such property, so that the
  // reader can reject the line. An override handles its own names and hands
  // every other one to its base class. A wrong kind of value is refused by
  // the TLayoutValue accessors with a layout error naming the line.
  virtual bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader);

protected:
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

enum TComponentStateItem {
  csLoading,    // the component's properties are being read from a layout
  csDestroying, // the component or its owner is being destroyed
  csDesigning,  // the component lives in the form designer, not in a run
};
using TComponentState = TSet<TComponentStateItem>;

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
  // Inserts the new component into owner (when given); see the rules above.
  // A component inserted into a designing owner is designing as well, from
  // its insertion on (so also in the constructors of derived classes).
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  // The owned components in creation (insertion) order.
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const;
  // The owned component of that name (case is ignored), or nullptr.
  TComponent* FindComponent(const std::string& name) const;

  const std::string& Name() const { return FName; }
  // Refuses a name that is not an identifier ("'1x' ist kein gültiger
  // Komponentenname") and one that a sibling carries already ("Eine
  // Komponente namens X existiert bereits"), both as rtl::Exception; an
  // empty name is allowed. Fills the owner's published field of that name.
  void SetName(const std::string& name);
  int Tag() const { return FTag; }
  void SetTag(int tag) { FTag = tag; }

  TComponentState ComponentState() const { return FComponentState; }

  // Takes component (which must have no owner) as the last owned component
  // and hands out the insertion notice.
  void InsertComponent(TComponent* component);
  // Takes an owned component out: hands out the removal notice (unless this
  // owner is destroying), clears the published field of its name, leaves it
  // without owner. The component lives on.
  void RemoveComponent(TComponent* component);
  // Detaches and destroys every owned component, the last created first,
  // without notice.
  void DestroyComponents();
  // Marks this component and everything it owns as destroying. The
  // destructor does it; an owner that destroys a component of its own
  // accord may do it earlier, before a derived destructor runs.
  void Destroying();

  // Puts this component and everything it owns into (or out of) the
  // designing state; components inserted later follow it. For the form
  // designer's stand-in in tests.
  void SetDesigning(bool designing);

  // Asks for the removal notice of component (which need not share the
  // owner) when it is destroyed; the registration goes both ways, so that
  // neither outlives a pointer to the other.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // The event handlers that a stored layout may bind by name, as the
  // class publishes them (PublishHandler); nullptr when there is none.
  using THandler = std::variant<TNotifyEvent, TCloseQueryEvent>;
  const THandler* FindHandler(const std::string& name) const;

  // The layout reader places a component that it reads inside another
  // object's block here: a control goes onto its windowed parent, a menu
  // item into its menu. The base ignores it.
  virtual void SetParentComponent(TComponent* parent);

  // Name and Tag.
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

protected:
  // The notice that component has been inserted into or removed from the
  // owner. The owner receives it and, in this base, hands it on to all its
  // own components. An override does the base's handling first.
  virtual void Notification(TComponent* component, TOperation operation);

  // Called once the whole layout has been read and its references resolved,
  // for every component the layout created, in creation order; clears
  // csLoading. An override calls the base first.
  virtual void Loaded();

  // Publishes a handler for a stored layout: in the constructor of a form
  // class, PublishHandler("FormCreate", &TfrmMain::FormCreate). The method
  // takes the sender (TNotifyEvent) or the sender and the close flag
  // (TCloseQueryEvent).
  template <typename TSelf>
  void PublishHandler(const std::string& name, void (TSelf::*method)(TObject*)) {
    TSelf* self = static_cast<TSelf*>(this);
    FHandlers[Key(name)] = TNotifyEvent([self, method](TObject* sender) { (self->*method)(sender); });
  }
  template <typename TSelf>
  void PublishHandler(const std::string& name, void (TSelf::*method)(TObject*, bool&)) {
    TSelf* self = static_cast<TSelf*>(this);
    FHandlers[Key(name)] =
        TCloseQueryEvent([self, method](TObject* sender, bool& canClose) { (self->*method)(sender, canClose); });
  }
  // Publishes a component field: PublishField("Timer", Timer). The field is
  // filled when an owned component takes that name and cleared when it is
  // removed. A component of another class raises rtl::EInvalidCast.
  template <typename T>
  void PublishField(const std::string& name, T*& field) {
    field = nullptr;
    FFields[Key(name)] = [&field](TComponent* component) { field = component == nullptr ? nullptr : As<T>(component); };
  }

private:
  friend class TLayoutReader;
  friend class TLayoutParser;

  static std::string Key(const std::string& name);
  void Remove(TComponent* component);
  void SetField(const std::string& name, TComponent* component);
  void SetLoading(bool loading);

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  std::string FName;
  int FTag = 0;
  TComponentState FComponentState;
  std::map<std::string, THandler> FHandlers;
  std::map<std::string, std::function<void(TComponent*)>> FFields;
};

} // namespace vcl
