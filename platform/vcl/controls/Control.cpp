/*
 * Ties each control to a Qt widget and keeps the control's own state, such as bounds, colour and
 * caption, beside it. Setters store a value first and then pass it to the widget; bounds and
 * visibility wait until there is a parent. Fonts and colours run down the tree: a changed parent
 * asks its children, and those that follow it take the value and ask their own. Windowed controls
 * add a child list, a tab order and a message handle made on first use. Destruction runs the other
 * way, children before the widget that holds theirs.
 */
#include "platform/vcl/controls/Control.h"

#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/layout/LayoutReader.h"
#include "platform/vcl/layout/PropertyTable.h"
#include "platform/vcl/runtime/EventExceptions.h"
#include "platform/win32/user/User.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace vcl {

namespace {
// The property of a control's widget that leads back to the control.
constexpr const char* ControlProperty = "vclControl";
} // namespace

// The widget of a graphic control: it paints through the control and turns
// a click of the left button into the control's Click.
class TGraphicWidget : public QWidget {
public:
  explicit TGraphicWidget(TGraphicControl* control) : FControl(control) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    FControl->Paint(painter);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt sends the release to the widget that took the press, even when the pointer has left it;
    // letting go outside cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      try {
        FControl->Click();
      } catch (...) {
        HandleEventException(FControl);
      }
    }
  }

private:
  TGraphicControl* FControl;
};

// ---- TControl ----

TControl::TControl(TComponent* owner, QWidget* widget)
    : TComponent(owner), FWidget(widget), FFont(std::make_unique<TFont>()) {
  // A change made on the font itself ends following the parent. ParentFontChanged sets
  // FFollowingParent around its own change so that this one does not count.
  FFont->OnChange = [this](TObject*) {
    if (!FFollowingParent) {
      FParentFont = false;
    }
    FontChanged();
  };
  FWidget->setFont(FFont->QtFont());
  // Stored as a TControl pointer, because FromWidget casts the void pointer back to exactly that
  // type.
  FWidget->setProperty(ControlProperty, QVariant::fromValue(static_cast<void*>(this)));
}

// Gives null for a null widget and for one without the property, whose empty QVariant yields a
// null pointer.
TControl* TControl::FromWidget(const QWidget* widget) {
  if (widget == nullptr) {
    return nullptr;
  }
  return static_cast<TControl*>(widget->property(ControlProperty).value<void*>());
}

namespace {
// Shared by all controls of the process; while null, the two notifying methods below do nothing.
TControl::TAccessibleNotice ShownTextNotice = nullptr;
TControl::TAccessibleNotice CanvasTextsNotice = nullptr;
} // namespace

void TControl::SetAccessibleNotices(TAccessibleNotice shownText, TAccessibleNotice canvasTexts) {
  ShownTextNotice = shownText;
  CanvasTextsNotice = canvasTexts;
}

void TControl::ShownTextChanged() {
  if (ShownTextNotice != nullptr) {
    ShownTextNotice(this);
  }
}

void TControl::CanvasTextsChanged() {
  if (CanvasTextsNotice != nullptr) {
    CanvasTextsNotice(this);
  }
}

std::string TControl::AccessibleDescription() const { return FWidget->accessibleDescription().toStdString(); }

void TControl::SetAccessibleDescription(const std::string& description) {
  FWidget->setAccessibleDescription(QString::fromUtf8(description));
}

// Leaving the parent first takes the control out of the parent's lists and the widget out of its
// Qt parent, so that neither keeps a pointer to what is deleted here.
TControl::~TControl() {
  TControl::SetParent(nullptr);
  delete FWidget;
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) {
    return;
  }
  if (FParent != nullptr) {
    FParent->RemoveControl(this);
    FParent = nullptr;
    // A visible widget without a parent would stand on the desktop as a window of its own.
    FWidget->hide();
    FWidget->setParent(nullptr);
  }
  if (parent != nullptr) {
    FParent = parent;
    FWidget->setParent(parent->FWidget);
    parent->InsertControl(this);
    // Bounds set while there was no parent were stored but not applied, so they reach the widget
    // now.
    ApplyBounds();
    if (FParentFont) {
      ParentFontChanged();
    }
    if (FParentColor) {
      ParentColorChanged();
    }
    // Qt hides a widget when its parent changes, so the stored visibility has to be applied again,
    // after bounds, font and colour are in place.
    FWidget->setVisible(FVisible);
  }
}

void TControl::SetParentComponent(TComponent* parent) {
  // Null leaves the present parent in place; SetParent(nullptr) is what detaches a control.
  if (parent == nullptr) {
    return;
  }
  SetParent(As<TWinControl>(parent));
}

void TControl::SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
void TControl::SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
void TControl::SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
void TControl::SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

TRect TControl::BoundsRect() const { return FBounds; }

// Keeps edges, not sizes: left 10 and width 75 give a right edge of 85. A negative size stays in
// FBounds and is cut to 0 for the widget alone.
void TControl::SetBounds(int left, int top, int width, int height) {
  TRect bounds{left, top, left + width, top + height};
  if (bounds == FBounds) {
    return;
  }
  FBounds = bounds;
  ApplyBounds();
}

void TControl::ApplyBounds() {
  if (FParent == nullptr) {
    return;
  }
  FWidget->setGeometry(FBounds.Left, FBounds.Top, std::max(0, FBounds.Width()), std::max(0, FBounds.Height()));
}

void TControl::SetVisible(bool visible) {
  if (visible == FVisible) {
    return;
  }
  FVisible = visible;
  // Without a parent the wish is kept in FVisible, and SetParent carries it out.
  if (FParent != nullptr) {
    FWidget->setVisible(visible);
  }
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == FEnabled) {
    return;
  }
  FEnabled = enabled;
  FWidget->setEnabled(enabled);
}

void TControl::SetCaption(const std::string& text) {
  if (text == FCaption) {
    return;
  }
  FCaption = text;
  TextChanged();
}

TColor TControl::Color() const { return FColor; }

void TControl::SetColor(TColor color) {
  // Cleared before the comparison: choosing the colour the control already has still ends
  // following the parent.
  FParentColor = false;
  if (color == FColor) {
    return;
  }
  FColor = color;
  ColorChanged();
}

// Turning this off keeps the colour last taken from the parent; turning it on takes the parent's
// colour at once, if there is a parent.
void TControl::SetParentColor(bool parentColor) {
  FParentColor = parentColor;
  if (parentColor) {
    ParentColorChanged();
  }
}

void TControl::SetParentFont(bool parentFont) {
  FParentFont = parentFont;
  if (parentFont) {
    ParentFontChanged();
  }
}

void TControl::ParentFontChanged() {
  if (!FParentFont || FParent == nullptr) {
    return;
  }
  FFollowingParent = true;
  // Resets the flag even if Assign throws; left set, it would keep later changes of the font from
  // ending ParentFont.
  const rtl::TScopeExit followed([this] { FFollowingParent = false; });
  FFont->Assign(FParent->Font());
}

void TControl::ParentColorChanged() {
  if (!FParentColor || FParent == nullptr) {
    return;
  }
  if (FParent->Color() == FColor) {
    return;
  }
  // Written directly, since SetColor would clear FParentColor and the control would stop
  // following.
  FColor = FParent->Color();
  ColorChanged();
}

void TControl::Click() {
  if (OnClick) {
    OnClick(this);
  }
}

// Qt merges several update calls into one later paint event, whereas Repaint paints before it
// returns.
void TControl::Invalidate() { FWidget->update(); }

void TControl::Repaint() { FWidget->repaint(); }

void TControl::TextChanged() { Invalidate(); }

void TControl::FontChanged() {
  FWidget->setFont(FFont->QtFont());
  Invalidate();
}

void TControl::ColorChanged() { Invalidate(); }

void TControl::SafeCall(const TNotifyEvent& handler) {
  try {
    if (handler) {
      handler(this);
    }
  } catch (...) {
    HandleEventException(this);
  }
}

// Scales the edges and takes the size from them, so that neighbours still touch. With m = 4 and d
// = 3, edges 10 and 20 become 13 and 27, a width of 14; scaling the width 10 by itself would give
// 13 and leave a gap before a neighbour at 27.
void TControl::ChangeScale(int m, int d) {
  int left = MulDiv(FBounds.Left, m, d);
  int top = MulDiv(FBounds.Top, m, d);
  int right = MulDiv(FBounds.Right, m, d);
  int bottom = MulDiv(FBounds.Bottom, m, d);
  SetBounds(left, top, right - left, bottom - top);
  // A font that follows the parent gets its scaled size from there; scaling it here too would
  // count the factor twice.
  if (!FParentFont) {
    FFont->SetSize(MulDiv(FFont->Size(), m, d));
  }
}

bool TControl::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  using TRow = TPropertyRow<TControl>;
  // Values take effect in the order they are read: Color clears ParentColor, and a later
  // ParentColor of true takes the parent's colour again.
  static const TRow properties[] = {
      {"Left", [](TControl& c,
                  const TPropertyInput& in) { c.SetLeft(in.Value.AsInteger(-MaxCoordinate, MaxCoordinate, in.Name)); }},
      {"Top", [](TControl& c,
                 const TPropertyInput& in) { c.SetTop(in.Value.AsInteger(-MaxCoordinate, MaxCoordinate, in.Name)); }},
      {"Width", [](TControl& c, const TPropertyInput& in) { c.SetWidth(in.Value.AsInteger(0, MaxExtent, in.Name)); }},
      {"Height", [](TControl& c, const TPropertyInput& in) { c.SetHeight(in.Value.AsInteger(0, MaxExtent, in.Name)); }},
      {"Caption", [](TControl& c, const TPropertyInput& in) { c.SetCaption(in.Value.AsString()); }},
      {"Color", [](TControl& c, const TPropertyInput& in) { c.SetColor(ReadColor(in.Value, in.Name)); }},
      {"ParentColor", [](TControl& c, const TPropertyInput& in) { c.SetParentColor(in.Value.AsBoolean()); }},
      {"ParentFont", [](TControl& c, const TPropertyInput& in) { c.SetParentFont(in.Value.AsBoolean()); }},
      TRow::Part<&TControl::Font>("Font"),
      {"Visible", [](TControl& c, const TPropertyInput& in) { c.SetVisible(in.Value.AsBoolean()); }},
      {"Enabled", [](TControl& c, const TPropertyInput& in) { c.SetEnabled(in.Value.AsBoolean()); }},
      {"OnClick", [](TControl& c, const TPropertyInput& in) { c.OnClick = in.Reader.Handler<TNotifyEvent>(in.Value); }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TComponent::ReadProperty(name, value, reader);
}

// ---- TWinControl ----

TWinControl::TWinControl(TComponent* owner) : TWinControl(owner, new QWidget) {}

TWinControl::TWinControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {}

// The children must go while FControls still exists and before ~TControl deletes this widget,
// since Qt would delete their widgets with it and their own destructors would then delete them a
// second time.
TWinControl::~TWinControl() {
  DestroyHandle();
  DestroyControls();
}

void TWinControl::DestroyControls() {
  while (!FControls.empty()) {
    // The child's destructor calls RemoveControl, which shortens FControls; that is what ends the
    // loop, and why it does not iterate over the list.
    delete FControls.back();
  }
}

win32::HWND TWinControl::Handle() {
  if (FHandle == 0) {
    CreateHandle();
  }
  return FHandle;
}

void TWinControl::CreateHandle() {
  if (FHandle != 0) {
    return;
  }
  if (FObjectInstance == 0) {
    // The callback holds this, so DestroyHandle has to release it before the control is gone.
    FObjectInstance = win32::MakeObjectInstance([this](win32::TMessage& message) { MainWndProc(message); });
  }
  FHandle = win32::CreateWindowRecord(ClassName(), Caption(), FObjectInstance, Widget());
}

void TWinControl::DestroyHandle() {
  if (FHandle != 0) {
    // The window goes before the instance it was created with. Both fields return to 0, so a later
    // Handle call builds them anew.
    win32::DestroyWindow(FHandle);
    FHandle = 0;
  }
  if (FObjectInstance != 0) {
    win32::FreeObjectInstance(FObjectInstance);
    FObjectInstance = 0;
  }
}

void TWinControl::MainWndProc(win32::TMessage& message) {
  // No exception may travel back through the platform's dispatch: it goes
  // to the application's handler, as from any event handler.
  try {
    WndProc(message);
  } catch (...) {
    HandleEventException(this);
  }
}

void TWinControl::WndProc(win32::TMessage& message) { DefaultHandler(message); }

void TWinControl::DefaultHandler(win32::TMessage& message) {
  message.Result = win32::DefWindowProcA(FHandle, message.Msg, message.WParam, message.LParam);
}

void TWinControl::InsertControl(TControl* control) {
  FControls.push_back(control);
  // Graphic controls take no focus by keyboard and so stay out of the tab list.
  if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
    FTabList.push_back(windowed);
    UpdateTabChain();
  }
}

void TWinControl::RemoveControl(TControl* control) {
  FControls.erase(std::remove(FControls.begin(), FControls.end(), control), FControls.end());
  // Compared by address, not cast: when ~TControl leads here, the windowed part is already
  // destroyed and a dynamic_cast would fail.
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), control), FTabList.end());
}

int TWinControl::TabOrder() const {
  if (Parent() == nullptr) {
    return -1;
  }
  const auto& list = Parent()->FTabList;
  auto place = std::find(list.begin(), list.end(), this);
  return place == list.end() ? -1 : static_cast<int>(place - list.begin());
}

void TWinControl::SetTabOrder(int tabOrder) {
  // Siblings may still be missing during loading, so the value is only noted; SortTabList uses it
  // once loading is done.
  if (ComponentState().Contains(csLoading)) {
    FLoadedTabOrder = tabOrder;
    return;
  }
  TWinControl* parent = Parent();
  if (parent == nullptr) {
    return;
  }
  auto& list = parent->FTabList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Counted without this control, so in a list of three the places are 0 to 2. Moving C to 0 turns
  // A, B, C into C, A, B; a negative or too large value puts it last.
  int count = static_cast<int>(list.size());
  int place = tabOrder < 0 || tabOrder > count ? count : tabOrder;
  list.insert(list.begin() + place, this);
  parent->UpdateTabChain();
}

void TWinControl::SetTabStop(bool tabStop) {
  FTabStop = tabStop;
  if (tabStop) {
    Widget()->setFocusPolicy(Qt::StrongFocus);
  } else if (Widget()->focusPolicy() != Qt::NoFocus) {
    // Without a tab stop a click can still give the focus, except to a widget that took none
    // before.
    Widget()->setFocusPolicy(Qt::ClickFocus);
  }
  if (Parent() != nullptr) {
    Parent()->UpdateTabChain();
  }
}

void TWinControl::SortTabList() {
  // The layout's values give each control its place; one without a value
  // keeps its place after those with one.
  auto key = [](const TWinControl* control) {
    return control->FLoadedTabOrder < 0 ? INT_MAX : control->FLoadedTabOrder;
  };
  // Loaded values 2, none and 0 put the third control first, then the first, then the second. A
  // stable sort keeps those with equal keys in their present order.
  std::stable_sort(FTabList.begin(), FTabList.end(),
                   [&key](const TWinControl* a, const TWinControl* b) { return key(a) < key(b); });
  for (TWinControl* control : FTabList) {
    // With the values used up, another sort finds equal keys and leaves the order alone.
    control->FLoadedTabOrder = -1;
  }
  UpdateTabChain();
}

// Links neighbouring tab stops in pairs: for A, B and C where B is no tab stop, the one call made
// puts C after A.
void TWinControl::UpdateTabChain() {
  QWidget* previous = nullptr;
  for (TWinControl* control : FTabList) {
    if (!control->FTabStop) {
      continue;
    }
    if (previous != nullptr) {
      QWidget::setTabOrder(previous, control->Widget());
    }
    previous = control->Widget();
  }
}

void TWinControl::Loaded() {
  TControl::Loaded();
  SortTabList();
}

// One hidden or disabled ancestor is enough to refuse the focus, so the walk goes up to the
// topmost parent.
bool TWinControl::CanFocus() const {
  for (const TWinControl* control = this; control != nullptr; control = control->Parent()) {
    if (!control->Visible() || !control->Enabled()) {
      return false;
    }
  }
  return true;
}

bool TWinControl::Focused() const { return Widget()->hasFocus(); }

// Callers should ask CanFocus first, as a refusal is an exception and not a silent no-op.
void TWinControl::SetFocus() {
  if (!CanFocus()) {
    throw rtl::Exception("Ein deaktiviertes oder unsichtbares Fenster kann nicht den Fokus erhalten");
  }
  Widget()->setFocus(Qt::OtherFocusReason);
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  // Those with a font of their own return at once; a following child with children passes the
  // change on through its own FontChanged.
  for (TControl* control : FControls) {
    control->ParentFontChanged();
  }
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  for (TControl* control : FControls) {
    control->ParentColorChanged();
  }
}

void TWinControl::ChangeScale(int m, int d) {
  // Its own font comes first, so that following children have the new size before their own bounds
  // are scaled.
  TControl::ChangeScale(m, d);
  for (TControl* control : FControls) {
    control->ChangeScale(m, d);
  }
}

bool TWinControl::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TPropertyRow<TWinControl> properties[] = {
      {"TabOrder", [](TWinControl& c, const TPropertyInput& in) { c.SetTabOrder(in.Value.AsInteger()); }},
      {"TabStop", [](TWinControl& c, const TPropertyInput& in) { c.SetTabStop(in.Value.AsBoolean()); }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TControl::ReadProperty(name, value, reader);
}

// ---- TGraphicControl ----

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner, new TGraphicWidget(this)) {}

// Draws nothing by default; TGraphicWidget calls it for each paint event with a painter open on
// the widget.
void TGraphicControl::Paint(QPainter&) {}

} // namespace vcl
