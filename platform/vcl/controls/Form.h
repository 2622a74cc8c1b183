#pragma once

#include "platform/vcl/Set.h"
#include "platform/vcl/controls/Control.h"
#include "platform/vcl/controls/Graphics.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QRect>
#include <string>

class QImage;
class QPointF;

// Forms: the top-level windows.
//
// A form is a top-level Qt widget whose size is the client area. Its
// stored layout is read after the form class's constructor has published
// its handlers and fields (CreateFromResource, CreateFromLayout; the
// application's CreateForm does it), then the form scales itself to the
// screen's pixel density and runs OnCreate.
namespace desktop {
class TFrameWatch;
}

namespace vcl {

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter,
};
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

// The pixel densities a stored layout may name.
inline constexpr int MinPixelsPerInch = 24;
inline constexpr int MaxPixelsPerInch = 1200;

class TCustomForm : public TWinControl {
public:
  explicit TCustomForm(TComponent* owner);
  // Marks the form as destroying, hides it, destroys its window handle,
  // its canvas and its controls; the component base then destroys the
  // non-visual components, the last created first.
  ~TCustomForm() override;

  // Reads layoutText (see TLayoutReader), resolves its references, scales
  // the form when the screen's density differs from the layout's
  // PixelsPerInch, then runs OnCreate. An exception from OnCreate goes to the
  // application's handler and the form is still created; a bad layout
  // raises EReadError.
  void CreateFromLayout(const std::string& layoutText);
  // The same with the layout resource named after the form's class
  // (TLayoutReader::ResourceText).
  void CreateFromResource();

  // The outer frame on the screen: Left and Top move the window at once.
  // Before the window manager has given the frame its size, the frame
  // margins of the last window shown are assumed (none at first).
  TRect BoundsRect() const override;
  void SetBounds(int left, int top, int width, int height) override;
  // The client area.
  int ClientWidth() const override;
  int ClientHeight() const override;
  void SetClientWidth(int width);
  void SetClientHeight(int height);

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle style);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons icons);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition position) { FPosition = position; }
  // The layout's pixel density and height of "0" in its font.
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int pixelsPerInch) { FPixelsPerInch = pixelsPerInch; }
  int TextHeight() const { return FTextHeight; }
  bool Scaled() const { return FScaled; }
  void SetScaled(bool scaled) { FScaled = scaled; }
  bool OldCreateOrder() const { return FOldCreateOrder; }

  // The client area's drawing surface, at the window's device pixels. What
  // is drawn on it stays through an uncover, a move, a minimise and restore
  // and a focus change, until the form repaints itself: a change of its
  // size or colour, Invalidate or Repaint of the form, showing it after it
  // was hidden. The repaint fills the client area with the form colour.
  // Nothing is drawn while the form is hidden; while it is minimised the
  // drawing goes on and shows when it is restored. The canvas font follows
  // the form font whenever that changes.
  TCanvas* Canvas() const;

  // Makes the form visible, normal (not minimised, whatever hid it), and
  // brings it to the front. The first showing
  // of a poDesktopCenter form places it first: left = (virtual screen
  // width - outer width) / 2 and top likewise, each at least 0; later
  // showings leave it where it is. Where the window manager frames the
  // window only once it is on the screen (X11), the frame's size is not
  // known before: the placement then assumes the frame of the last window
  // shown and is done once more as soon as the frame is known. When the
  // form has no focused control yet, the first control in keyboard order
  // that can take the focus gets it.
  void Show();
  void SetVisible(bool visible) override;
  void BringToFront();
  // Asks OnCloseQuery; when the close is allowed runs OnClose (default
  // action caHide) and then: the main form terminates the application (and
  // stays visible), another form hides (caHide) or minimises (caMinimize).
  void Close();
  // OnCloseQuery's answer; true without a handler.
  bool CloseQuery();

  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);

  // The form repaints itself: what the canvas drew is erased.
  void Invalidate() override;
  void Repaint() override;

  // Scales the controls on the form and the client size; the form's own
  // font and position stay.
  void ChangeScale(int m, int d) override;

  TNotifyEvent OnCreate;
  // The form's window has become the active one (it has the keyboard
  // focus). Runs from the message loop once the activation has been
  // delivered, so that what it does comes after the focus has settled.
  TNotifyEvent OnActivate;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;

  // Caption, ClientWidth, ClientHeight, BorderStyle, BorderIcons, Position,
  // PixelsPerInch, TextHeight, OldCreateOrder, Scaled, OnCreate,
  // OnCloseQuery and the control's properties.
  bool ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) override;

protected:
  // WM_CLOSE runs Close; WM_QUERYENDSESSION answers with CloseQuery;
  // WM_ENDSESSION (going on) terminates the application, and so does
  // WM_DESTROY of the main form while it is not being destroyed itself (its
  // window was destroyed from outside).
  void WndProc(win32::TMessage& message) override;
  void TextChanged() override;
  void FontChanged() override;
  void ColorChanged() override;

private:
  friend class TFormWidget;
  friend class TFormCanvas;
  // Another client destroyed the form's window (X11: its DestroyNotify).
  void DestroyedFromOutside();
  void ScaleToScreen();
  TRect FrameMargins() const;
  void PlaceOnFirstShowing();
  void CompletePlacement();
  void EndPlacementWait();
  void CompleteReturn();
  void CheckMove();
  void Activated();
  void Center();
  void FocusFirstControl();
  void ApplyWindowFlags();
  void ApplyClientSize();
  QImage* Layer(const TRect& rect, QPointF& origin);
  QPointF LayerOrigin() const;
  void EraseLayer();

  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TPosition FPosition = poDesigned;
  int FPixelsPerInch;
  int FTextHeight = 0;
  bool FScaled = true;
  bool FOldCreateOrder = false;
  bool FShownBefore = false;
  // While the first placement waits for the window manager's frame: the
  // watch of the frame's arrival, and the tick after which a frame is no
  // longer expected (there may be no window manager at all).
  bool FPlacementPending = false;
  std::unique_ptr<desktop::TFrameWatch> FFrameWatch;
  std::int64_t FPlacementDeadline = 0;
  int FClientWidth;
  int FClientHeight;
  // Where the frame's top-left corner was put, in the desktop's coordinates,
  // for the times the window is not shown.
  TPoint FFramePosition;
  // The window was framed, when it was hidden, by a window manager that
  // announced no frame extents; where its client area stood then, on the
  // desktop; and, once it is shown again, that it waits for its first
  // exposure to be put back there.
  bool FFramedWithoutExtents = false;
  // The window was framed when it was hidden (with extents or without).
  bool FFramedWhenHidden = false;
  TPoint FClientPosition;
  bool FReturnPending = false;
  // A move of the shown, framed window whose outcome is awaited: where the
  // client area stood before the request (the X server's answer), where the
  // frame was asked to stand, and where the client area belongs then.
  struct TMoveCheck {
    TPoint Before;
    TPoint Frame;
    TPoint Client;
    bool SeenInPlace = false;
    // The client area's own place was asked for (FClientAtRequest): where
    // the frame goes there instead, the window manager takes a move for the
    // frame's after all.
    bool ClientAsked = false;
  };
  std::optional<TMoveCheck> FMoveCheck;
  // The window manager was seen to put the client area, not the frame, at
  // the place that a move asked for, whatever the window's gravity
  // (Enlightenment): from then on each move asks for the client area's own
  // place as well, and a window shown again is put back where it stood.
  bool FClientAtRequest = false;
  // The drawings of the canvas over the client area at device pixels,
  // transparent where nothing is drawn: only as large as the drawings since
  // the last erase (none before the first), covering FLayerRect of the
  // client area's device pixels.
  std::unique_ptr<QImage> FLayer;
  QRect FLayerRect;
  std::unique_ptr<TCanvas> FCanvas;
};

class TForm : public TCustomForm {
public:
  explicit TForm(TComponent* owner);
};

// The checked conversion to a form: nullptr stays nullptr, another class
// raises rtl::EInvalidCast.
TCustomForm* AsForm(TObject* object);
// The form that control lies on (the control itself when it is one), or
// nullptr.
TCustomForm* GetParentForm(TControl* control);

} // namespace vcl
