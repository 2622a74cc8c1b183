#pragma once

#include "platform/vcl/Component.h"
#include "platform/vcl/layout/ClassRegistry.h" // the classes a layout may name
#include "platform/vcl/layout/LayoutValue.h"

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
//
// The work is shared: TLayoutTokenizer cuts the text into tokens,
// TLayoutParser reads blocks and property lines, the class registry
// (ClassRegistry.h) creates the nested components, each class reads its own
// properties from its table (PropertyTable.h), and the reader here binds
// handlers and resolves references once the whole layout is read.
namespace vcl {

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
    if (const T* typed = std::get_if<T>(handler)) {
      return *typed;
    }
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

  TComponent* FRoot;
  std::vector<TFixup> FFixups;
  std::vector<TComponent*> FLoaded;
};

} // namespace vcl
