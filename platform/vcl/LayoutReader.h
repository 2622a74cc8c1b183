#pragma once

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Component.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The stored-layout reader.
//
// A layout is UTF-8 text. It describes one root object (a form) and, nested
// in it, the components it owns:
//
//   object frmMain: TfrmMain
//     Left = 393
//     Caption = 'Uhr'
//     Font.Name = 'MS Sans Serif'
//     Font.Style = []
//     BorderIcons = [biSystemMenu, biMinimize]
//     OnCreate = FormCreate
//     object LMDFillDateTime: TLMDFill
//       Caption.Caption = ' Heute'
//       Caption.Font.Style = [fsBold]
//     end
//     object PopupMenuShellTray: TPopupMenu
//       object PpMnuShow: TMenuItem
//         Caption = 'Anzeigen'
//         OnClick = PpMnuShowClick
//       end
//     end
//   end
//
// - A block is "object Name: TClass", its property lines, its nested blocks,
//   and "end". Keywords and identifiers ignore case; "//" starts a comment
//   that runs to the end of the line.
// - A property line is "Path = Value", the path being one or more
//   identifiers joined by "." (Font.Height, FillObject.Gradient.EndColor).
// - Values: a string in single quotes ('' stands for one quote; the text is
//   taken as it stands, leading spaces included; #N adds the character with
//   code point N, and pieces may be joined with "+", also across lines); an
//   integer, negative too, within 32 bits; an identifier (True, False,
//   clBtnFace, bsSingle, a handler or a component name); a set of
//   identifiers in brackets ([fsBold], []); binary data as hexadecimal digits
//   in braces, which may span lines ({ 89504E47 ... }).
//
// Reading creates every nested component in order with the root as its
// owner and places it in its enclosing object (SetParentComponent: controls
// on their windowed parent, menu items in their menu), names it (which fills
// the root's published field of that name) and applies its properties right
// after creating it. Handlers are bound by name through the root's published
// handlers. References to components (a component's name as the value) are
// resolved once the whole layout is read, through the setter the property
// gave. Then every created component, the root last, is told that loading
// has ended (Loaded). A form then scales itself (see TCustomForm).
//
// A bad layout is refused with EReadError, whose message names the line and
// what was expected: "Zeile 12: '=' erwartet". The components created before
// the error stay with the root, which the caller destroys.
namespace vcl {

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
  bool AsBoolean() const;  // the identifiers True and False
  const std::vector<std::string>& AsSet() const;
  const std::vector<std::uint8_t>& AsData() const;

  // Refuses the value for property: "Zeile 7: ungültiger Wert für Shape".
  [[noreturn]] void Invalid(const std::string& property) const;

private:
  friend class TLayoutParser;
  [[noreturn]] void Expected(const char* what) const;

  TKind FKind;
  int FLine;
  std::string FText;  // string text or identifier
  std::int32_t FInteger = 0;
  std::vector<std::string> FItems;
  std::vector<std::uint8_t> FData;
};

using TComponentFactory = std::function<TComponent*(TComponent* owner)>;

// Registers a component class under the name the layout uses for it
// ("TOrbexShellTrayIcon"). The library's own classes are registered before
// any layout is read; a program registers its own classes with an explicit
// call at start-up (no static initialisers: a static library drops them).
// A second registration of a name replaces the first.
void RegisterComponentClass(const std::string& className, TComponentFactory factory);
template <typename T>
void RegisterComponentClass(const std::string& className) {
  RegisterComponentClass(className, [](TComponent* owner) -> TComponent* { return new T(owner); });
}
bool IsComponentClassRegistered(const std::string& className);

class TLayoutReader {
public:
  // Reads the layout text into root, which exists already (the form being
  // created). The root block's class must be the root's own ClassName();
  // the root takes the block's name. Raises EReadError on a bad layout, and
  // lets the exceptions of property setters pass.
  static void Read(TComponent* root, const std::string& text);

  // The layout's text for the class className, from the Qt resource
  // ":/" followed by the class name in capitals (":/TFRMMAIN"). Raises
  // rtl::Exception "Ressource TFRMMAIN nicht gefunden" when there is none.
  static std::string ResourceText(const std::string& className);

  TComponent* Root() const { return FRoot; }

  // The root's published handler named by value (an identifier), of the
  // event type T (TNotifyEvent or TCloseQueryEvent). Raises EReadError when
  // there is none of that name or it takes other arguments.
  template <typename T>
  T Handler(const TLayoutValue& value) const {
    const TComponent::THandler* handler = FindHandlerOrFail(value);
    if (const T* typed = std::get_if<T>(handler)) return *typed;
    HandlerTypeError(value);
  }

  // Resolves a component reference once the whole layout has been read:
  // value names a component of the root (or the root itself), and setter
  // receives it. Raises EReadError then when there is no such component.
  void ResolveLater(const TLayoutValue& value, std::function<void(TComponent*)> setter);

private:
  explicit TLayoutReader(TComponent* root) : FRoot(root) {}
  const TComponent::THandler* FindHandlerOrFail(const TLayoutValue& value) const;
  [[noreturn]] void HandlerTypeError(const TLayoutValue& value) const;

  struct TFixup {
    std::string Name;
    int Line;
    std::function<void(TComponent*)> Setter;
  };

  friend class TLayoutParser;
  TComponent* FRoot;
  std::vector<TFixup> FFixups;
  std::vector<TComponent*> FLoaded;
};

} // namespace vcl
