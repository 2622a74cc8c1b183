#pragma once

#include "platform/vcl/Component.h"
#include "platform/vcl/controls/Graphics.h"
#include "platform/win32/kernel/Types.h"

#include <memory>
#include <string>
#include <vector>

class QPainter;
class QWidget;

// Controls: the visible components. Each control is shown by one Qt widget
// that the control creates and owns; a control's widget is a child of its
// parent's widget. A windowed control (TWinControl) has, besides, a window
// handle of the platform, made on demand, whose procedure chain runs through
// platform/win32. A graphic control has no handle and paints itself.
namespace vcl {

class TWinControl;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A screen's coordinates are 16-bit, and no screen is wider or higher than
// MaxExtent pixels: a stored place beyond -MaxCoordinate .. MaxCoordinate, or
// a size beyond 0 .. MaxExtent, names nothing a screen can show, and a layout
// that gives one is refused. A form's client area never grows beyond
// MaxExtent either, also when it is scaled.
inline constexpr int MaxCoordinate = 32767;
inline constexpr int MaxExtent = 8192;

class TControl : public TComponent {
public:
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  // Puts the control onto parent (nullptr: takes it off). The control's
  // widget follows.
  virtual void SetParent(TWinControl* parent);
  // A layout places a control on the windowed control it is nested in.
  void SetParentComponent(TComponent* parent) override;

  // The control's rectangle in its parent's client area (for a form: its
  // outer frame on the screen).
  int Left() const { return BoundsRect().Left; }
  int Top() const { return BoundsRect().Top; }
  int Width() const { return BoundsRect().Width(); }
  int Height() const { return BoundsRect().Height(); }
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);
  virtual TRect BoundsRect() const;
  virtual void SetBounds(int left, int top, int width, int height);
  virtual int ClientWidth() const { return Width(); }
  virtual int ClientHeight() const { return Height(); }

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool enabled);

  const std::string& Caption() const { return FCaption; }
  // Changes the text and repaints the control, both only when text differs
  // from the current caption.
  void SetCaption(const std::string& text);

  // The background colour; with ParentColor the parent's colour.
  TColor Color() const;
  void SetColor(TColor color);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool parentColor);

  // The control's font. With ParentFont it follows its parent's font; any
  // change of the font itself ends that.
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* font) { FFont->Assign(font); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool parentFont);

  TNotifyEvent OnClick;
  // Runs OnClick.
  virtual void Click();

  // Schedules a repaint / repaints at once.
  virtual void Invalidate();
  virtual void Repaint();

  // Scales the control by m / d: its left and top edges, its right and
  // bottom edges (width and height are the differences of the scaled
  // edges), and its own font (in points) when it does not follow the
  // parent's.
  virtual void ChangeScale(int m, int d);

  // The widget that shows the control; owned by the control.
  QWidget* Widget() const { return FWidget; }
  // The control that widget shows, or nullptr.
  static TControl* FromWidget(const QWidget* widget);

  // Tells an assistive technology, once one is installed (controls/
  // Accessibility), that the control shows another text, or that the texts
  // standing on the control's canvas have changed.
  void ShownTextChanged();
  void CanvasTextsChanged();
  using TAccessibleNotice = void (*)(TControl* control);
  static void SetAccessibleNotices(TAccessibleNotice shownText, TAccessibleNotice canvasTexts);

  // What a screen reader says of the control besides its name, such as what
  // a button works on; empty by default.
  std::string AccessibleDescription() const;
  void SetAccessibleDescription(const std::string& description);

  // Left, Top, Width, Height, Caption, Color, ParentColor, Font.*,
  // ParentFont, Visible, Enabled, OnClick.
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

protected:
  // widget (owned from now on) shows the control.
  TControl(TComponent* owner, QWidget* widget);

  virtual void TextChanged();
  virtual void FontChanged();
  virtual void ColorChanged();
  // The parent's font or colour has changed.
  void ParentFontChanged();
  void ParentColorChanged();
  // Runs handler with sender, handing an escaping exception to the
  // application's handler; for events that Qt delivers.
  void SafeCall(const TNotifyEvent& handler);

private:
  friend class TWinControl;
  friend class TCustomForm;

  void ApplyBounds();

  TWinControl* FParent = nullptr;
  QWidget* FWidget;
  TRect FBounds;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  TColor FColor = clBtnFace;
  bool FParentColor = true;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  bool FFollowingParent = false;
};

class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* owner);
  // Destroys the window handle, then the controls on it (the last put on
  // first), then its widget.
  ~TWinControl() override;

  // The window handle, made when first asked for: a window record of the
  // platform with this control's widget and a window procedure made from
  // this control (MakeObjectInstance). A subclass installed with
  // SetWindowLongA(GWL_WNDPROC) sees every message of the window.
  win32::HWND Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  void HandleNeeded() { Handle(); }

  // The controls placed on this one, in the order they were put on.
  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int index) const { return FControls.at(static_cast<size_t>(index)); }

  // The place among the parent's windowed controls in keyboard order.
  // Setting it moves the control there (clamped to the list) and renumbers
  // the others; while a layout is read the values are kept and the list is
  // sorted by them once it has been read.
  int TabOrder() const;
  void SetTabOrder(int tabOrder);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool tabStop);
  // The windowed controls on this one in keyboard order.
  std::vector<TWinControl*> TabList() const { return FTabList; }

  // Whether the control and every parent up to the form are visible and
  // enabled.
  bool CanFocus() const;
  bool Focused() const;
  // Gives the keyboard focus to this control. Refuses a control that
  // cannot take it (CanFocus false) with rtl::Exception "Ein deaktiviertes
  // oder unsichtbares Fenster kann nicht den Fokus erhalten".
  virtual void SetFocus();

  void ChangeScale(int m, int d) override;
  // TabOrder, TabStop and the control's own properties.
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

protected:
  TWinControl(TComponent* owner, QWidget* widget);

  // The control's own window procedure, at the end of the chain: handles
  // what the control handles and hands the rest to DefWindowProcA.
  virtual void WndProc(win32::TMessage& message);
  void DefaultHandler(win32::TMessage& message);
  virtual void CreateHandle();
  virtual void DestroyHandle();
  // Destroys the controls placed on this one, the last put on first.
  void DestroyControls();

  void FontChanged() override;
  void ColorChanged() override;
  void Loaded() override;

  // Applies the keyboard order of this control's tab list to the widgets.
  void UpdateTabChain();

private:
  friend class TControl;
  void MainWndProc(win32::TMessage& message);
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  void SortTabList();

  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  win32::HWND FHandle = 0;
  win32::WNDPROC FObjectInstance = 0;
  int FLoadedTabOrder = -1;
  bool FTabStop = false;
};

// A control without a window handle that paints itself whenever its
// parent's window is repainted.
class TGraphicControl : public TControl {
public:
  explicit TGraphicControl(TComponent* owner);

protected:
  // Draws the control; (0, 0) is its top-left corner.
  virtual void Paint(QPainter& painter);

private:
  friend class TGraphicWidget;
};

} // namespace vcl
