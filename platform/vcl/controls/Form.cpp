#include "platform/vcl/controls/Form.h"

#include "platform/desktop/FixedWindowStates.h"
#include "platform/desktop/FrameWatch.h"
#include "platform/desktop/NativeWindow.h"
#include "platform/vcl/controls/Screen.h"
#include "platform/vcl/layout/LayoutReader.h"
#include "platform/vcl/layout/PropertyTable.h"
#include "platform/vcl/runtime/EventExceptions.h"
#include "platform/vcl/runtime/FormHost.h"
#include "platform/win32/kernel/TimeSource.h"
#include "platform/win32/user/User.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMargins>
#include <QMetaObject>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPointF>
#include <QRectF>
#include <QResizeEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vcl {

// The form's top-level widget. Its size is the client area. It paints the
// form colour and over it the canvas layer. The desktop keeps what a window
// showed (a compositing one does, and Qt's copy of the window does): an
// uncover, a move, a minimise and restore or a focus change show the layer
// as it stands. Only the form's own repaints erase it: a change of its size
// or colour, an invalidation that the program asks for, and showing it after
// it was hidden.
class TFormWidget : public QWidget {
public:
  explicit TFormWidget(TCustomForm* form) : QWidget(nullptr, Qt::Window), FForm(form) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The client area looks the same whether the window is active or not,
    // so activation repaints nothing. Qt repaints a window on a focus change
    // unless both groups compare equal brush by brush, so each brush is
    // copied as it is; NoRole has no brush and must keep none.
    QPalette samePalette = palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      auto colorRole = static_cast<QPalette::ColorRole>(role);
      if (colorRole == QPalette::NoRole) {
        continue;
      }
      samePalette.setBrush(QPalette::Inactive, colorRole, samePalette.brush(QPalette::Active, colorRole));
    }
    setPalette(samePalette);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The window manager's framing moves the window; the frame may be known
    // then, also where it comes without a property change.
    if (FForm->FPlacementPending && watched == windowHandle() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Expose)) {
      QMetaObject::invokeMethod(this, [this] { FForm->CompletePlacement(); }, Qt::QueuedConnection);
    }
    if (FForm->FReturnPending && watched == windowHandle() && event->type() == QEvent::Expose) {
      QMetaObject::invokeMethod(this, [this] { FForm->CompleteReturn(); }, Qt::QueuedConnection);
    }
    if (FForm->FMoveCheck && watched == windowHandle() && event->type() == QEvent::Move) {
      QMetaObject::invokeMethod(this, [this] { FForm->CheckMove(); }, Qt::QueuedConnection);
    }
    return false;
  }

  void CanvasChanged(const QRect& rect) { update(rect); }

protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::WindowActivate) {
      QMetaObject::invokeMethod(this, [this] { FForm->Activated(); }, Qt::QueuedConnection);
    }
    return QWidget::event(event);
  }

  void paintEvent(QPaintEvent* event) override {
    // The window is on the screen now, framed by the window manager; the
    // placement may be completed, outside this paint event.
    if (FForm->FPlacementPending) {
      QMetaObject::invokeMethod(this, [this] { FForm->CompletePlacement(); }, Qt::QueuedConnection);
    }
    QPainter painter(this);
    QColor background = ToQColor(FForm->Color());
    for (const QRect& rect : event->region()) {
      painter.fillRect(rect, background);
    }
    if (FForm->FLayer) {
      painter.setClipRegion(event->region());
      painter.drawImage(FForm->LayerOrigin(), *FForm->FLayer);
    }
  }

  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    // A hide of the window system (minimised, another virtual desktop)
    // keeps the window's contents; the form hidden by the program is
    // repainted when it is shown again.
    if (!event->spontaneous()) {
      FForm->EraseLayer();
    }
  }

  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    FForm->CompletePlacement();
  }

  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // A window of another size is repainted whole.
    if (event->oldSize() != event->size()) {
      FForm->EraseLayer();
    }
    FForm->CompletePlacement();
  }

  void closeEvent(QCloseEvent* event) override {
    // With a window handle, the platform has turned the request into
    // WM_CLOSE already; the form's Close decides what happens.
    event->ignore();
    if (!FForm->HandleAllocated()) {
      try {
        FForm->Close();
      } catch (...) {
        HandleEventException(FForm);
      }
    }
  }

private:
  TCustomForm* FForm;
};

// The canvas of the client area: it draws on the form's layer while the
// form is shown (also while it is minimised or covered, so that it shows
// the latest drawing when it comes back), and on nothing while it is hidden.
class TFormCanvas : public TCanvas {
public:
  explicit TFormCanvas(TCustomForm* form) : FForm(form) {}

protected:
  bool HasSurface() override { return FForm->Widget()->isVisible(); }
  QImage* Surface(const TRect& rect, QPointF& origin) override {
    return HasSurface() ? FForm->Layer(rect, origin) : nullptr;
  }
  void SurfaceChanged(const TRect& rect) override {
    static_cast<TFormWidget*>(FForm->Widget())->CanvasChanged(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()));
  }
  void TextsChanged() override { FForm->CanvasTextsChanged(); }

private:
  TCustomForm* FForm;
};

// ---- TCustomForm ----

TCustomForm::TCustomForm(TComponent* owner)
    : TWinControl(owner, new TFormWidget(this)),
      FPixelsPerInch(Screen->PixelsPerInch()),
      FClientWidth(300),
      FClientHeight(200),
      FCanvas(std::make_unique<TFormCanvas>(this)) {
  FVisible = false;
  FParentColor = false;
  FParentFont = false;
  FTextHeight = TCanvas().TextHeight("0");
  FCanvas->Font()->Assign(Font());
  ApplyWindowFlags();
  ApplyClientSize();
}

TCustomForm::~TCustomForm() {
  Destroying();
  desktop::ForgetOutsideDestruction(Widget());
  Widget()->hide();
  DestroyHandle();
  FCanvas.reset();
  // The controls go while the form is whole, so that nothing their end
  // sets off reaches a form without its layer.
  DestroyControls();
}

void TCustomForm::CreateFromLayout(const std::string& layoutText) {
  TLayoutReader::Read(this, layoutText);
  ScaleToScreen();
  try {
    if (OnCreate) {
      OnCreate(this);
    }
  } catch (...) {
    HandleEventException(this);
  }
}

void TCustomForm::Activated() {
  // Gone inactive again before the loop came here: nothing to tell.
  if (!OnActivate || !Widget()->isActiveWindow() || ComponentState().Contains(csDestroying)) {
    return;
  }
  try {
    OnActivate(this);
  } catch (...) {
    HandleEventException(this);
  }
}

void TCustomForm::CreateFromResource() { CreateFromLayout(TLayoutReader::ResourceText(ClassName())); }

void TCustomForm::ScaleToScreen() {
  int screenDensity = Screen->PixelsPerInch();
  if (!FScaled || FPixelsPerInch <= 0 || screenDensity == FPixelsPerInch) {
    return;
  }
  Font()->SetHeight(MulDiv(Font()->Height(), screenDensity, FPixelsPerInch));
  int measured = QFontMetrics(Font()->QtFont()).height();
  if (FTextHeight > 0 && measured != FTextHeight) {
    ChangeScale(measured, FTextHeight);
  }
  FTextHeight = measured;
  FPixelsPerInch = screenDensity;
}

void TCustomForm::ChangeScale(int m, int d) {
  for (int i = 0; i < ControlCount(); ++i) {
    Controls(i)->ChangeScale(m, d);
  }
  FClientWidth = MulDiv(FClientWidth, m, d);
  FClientHeight = MulDiv(FClientHeight, m, d);
  ApplyClientSize();
}

TRect TCustomForm::FrameMargins() const {
  QWidget* widget = Widget();
  QMargins margins;
  if (QWindow* window = widget->windowHandle()) {
    margins = window->frameMargins();
  }
  if (margins.isNull() && widget->isVisible()) {
    QRect frame = widget->frameGeometry();
    QRect client = widget->geometry();
    margins = QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                       frame.bottom() - client.bottom());
  }
  if (margins.isNull()) {
    return Screen->LastFrameMargins();
  }
  const TRect known{margins.left(), margins.top(), margins.right(), margins.bottom()};
  Screen->SetLastFrameMargins(known);
  return known;
}

TRect TCustomForm::BoundsRect() const {
  TRect margins = FrameMargins();
  // While the window is shown, the window manager may move it; otherwise
  // it stands where it was put last. Either is a place on the desktop, given
  // in screen coordinates as the display layout stands now.
  TPoint desktop = Widget()->isVisible() ? TPoint{Widget()->x(), Widget()->y()} : FFramePosition;
  win32::POINT place = win32::DesktopToScreen(win32::POINT{desktop.X, desktop.Y});
  return TRect{place.x, place.y, place.x + margins.Left + ClientWidth() + margins.Right,
               place.y + margins.Top + ClientHeight() + margins.Bottom};
}

void TCustomForm::SetBounds(int left, int top, int width, int height) {
  TRect margins = FrameMargins();
  int clientWidth = width - margins.Left - margins.Right;
  int clientHeight = height - margins.Top - margins.Bottom;
  if (clientWidth != ClientWidth() || clientHeight != ClientHeight()) {
    FClientWidth = std::max(0, clientWidth);
    FClientHeight = std::max(0, clientHeight);
    ApplyClientSize();
  }
  win32::POINT desktop = win32::ScreenToDesktop(win32::POINT{left, top});
  FFramePosition = TPoint{desktop.x, desktop.y};
  QWidget* widget = Widget();
  QWindow* window = widget->windowHandle();
  const bool framed = widget->isVisible() && window != nullptr && !window->frameMargins().isNull();
  const TPoint client{desktop.x + margins.Left, desktop.y + margins.Top};
  if (framed && !FClientAtRequest) {
    // The X server's answer, before the request.
    const QPoint before = widget->mapToGlobal(QPoint(0, 0));
    if (before != QPoint(client.X, client.Y)) {
      FMoveCheck = TMoveCheck{TPoint{before.x(), before.y()}, FFramePosition, client, false};
    }
  }
  // Qt places a window's frame at the point given to move().
  widget->move(desktop.x, desktop.y);
  if (framed && FClientAtRequest) {
    const QPoint before = widget->mapToGlobal(QPoint(0, 0));
    if (before != QPoint(client.X, client.Y)) {
      FMoveCheck = TMoveCheck{TPoint{before.x(), before.y()}, FFramePosition, client, false, true};
    }
    desktop::MoveClientArea(widget, QPoint(client.X, client.Y));
  }
}

// The window manager has moved the window. Where it puts the client area
// at the place asked for the frame, it takes a move request so: the client
// area is asked for at its own place, now and at every later move, and the
// check is over. The window may pass through other places first, the one
// asked for among them (Enlightenment answers an earlier request late), so
// standing where the move asked for ends nothing; a move elsewhere after
// that (the user's) ends the check. A window not yet taken in by the window
// manager stands where the frame was asked for on its way, too: a request
// of the client area's place that then brings the frame there shows that
// the window manager takes a move for the frame's after all, and the frame
// is asked for again.
void TCustomForm::CheckMove() {
  QWidget* widget = Widget();
  QWindow* window = widget->windowHandle();
  if (!FMoveCheck || !widget->isVisible() || window == nullptr) {
    FMoveCheck.reset();
    return;
  }
  const QPoint now = widget->mapToGlobal(QPoint(0, 0));
  const TMoveCheck check = *FMoveCheck;
  const QPoint client(check.Client.X, check.Client.Y);
  if (now == client) {
    // A window that no window manager has taken in yet stands where it was
    // asked for: the check goes on until one has.
    if (check.ClientAsked) {
      if (desktop::ManagedByWindowManager(widget)) {
        FMoveCheck.reset();
      }
    } else {
      FMoveCheck->SeenInPlace = true;
    }
  } else if (check.ClientAsked) {
    const QMargins margins = window->frameMargins();
    if (now == client + QPoint(margins.left(), margins.top())) {
      FMoveCheck.reset();
      FClientAtRequest = false;
      FFramePosition = check.Frame;
      widget->move(check.Frame.X, check.Frame.Y);
    }
  } else if (now == QPoint(check.Frame.X, check.Frame.Y) && now != QPoint(check.Before.X, check.Before.Y)) {
    FClientAtRequest = true;
    FMoveCheck = TMoveCheck{TPoint{now.x(), now.y()}, check.Frame, check.Client, false, true};
    desktop::MoveClientArea(widget, client);
  } else if (check.SeenInPlace) {
    FMoveCheck.reset();
  }
}

int TCustomForm::ClientWidth() const { return FBorderStyle == bsSizeable ? Widget()->width() : FClientWidth; }

int TCustomForm::ClientHeight() const { return FBorderStyle == bsSizeable ? Widget()->height() : FClientHeight; }

void TCustomForm::SetClientWidth(int width) {
  FClientWidth = std::max(0, width);
  ApplyClientSize();
}

void TCustomForm::SetClientHeight(int height) {
  FClientHeight = std::max(0, height);
  ApplyClientSize();
}

void TCustomForm::ApplyClientSize() {
  FClientWidth = std::clamp(FClientWidth, 0, MaxExtent);
  FClientHeight = std::clamp(FClientHeight, 0, MaxExtent);
  QWidget* widget = Widget();
  if (FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin) {
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget->resize(FClientWidth, FClientHeight);
  } else {
    widget->setFixedSize(FClientWidth, FClientHeight);
  }
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == FBorderStyle) {
    return;
  }
  FClientWidth = ClientWidth();
  FClientHeight = ClientHeight();
  FBorderStyle = style;
  ApplyWindowFlags();
  ApplyClientSize();
}

void TCustomForm::SetBorderIcons(TBorderIcons icons) {
  if (icons == FBorderIcons) {
    return;
  }
  FBorderIcons = icons;
  ApplyWindowFlags();
}

void TCustomForm::ApplyWindowFlags() {
  Qt::WindowFlags flags = Qt::Window;
  if (FBorderStyle == bsNone) {
    flags |= Qt::FramelessWindowHint;
  } else {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) {
      flags |= Qt::Tool;
    }
    if (FBorderIcons.Contains(biSystemMenu)) {
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    bool dialog = FBorderStyle == bsDialog || FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin;
    if (FBorderIcons.Contains(biSystemMenu) && FBorderIcons.Contains(biMinimize) && !dialog) {
      flags |= Qt::WindowMinimizeButtonHint;
    }
    if (FBorderIcons.Contains(biSystemMenu) && FBorderIcons.Contains(biMaximize) && FBorderStyle == bsSizeable) {
      flags |= Qt::WindowMaximizeButtonHint;
    }
  }
  QWidget* widget = Widget();
  if (widget->windowFlags() == flags) {
    return;
  }
  bool visible = widget->isVisible();
  widget->setWindowFlags(flags);
  if (visible) {
    widget->show();
  }
}

TCanvas* TCustomForm::Canvas() const { return FCanvas.get(); }

QImage* TCustomForm::Layer(const TRect& rect, QPointF& origin) {
  // The layer holds the client area's device pixels that the canvas has
  // drawn on since the last erase, so that the canvas draws as sharp as the
  // controls at any device pixel ratio; it grows with each drawing beyond
  // it. Its corners lie on whole device pixels, also at a ratio like 1.25.
  // A layer made at another ratio (the window moved to another screen) is
  // repainted as a window of another size is.
  QWidget* widget = Widget();
  const qreal ratio = widget->devicePixelRatioF();
  if (FLayer && FLayer->devicePixelRatio() != ratio) {
    EraseLayer();
  }
  const QRect client(0, 0, static_cast<int>(std::ceil(widget->width() * ratio)),
                     static_cast<int>(std::ceil(widget->height() * ratio)));
  const QRect wanted =
      QRectF(rect.Left * ratio, rect.Top * ratio, rect.Width() * ratio, rect.Height() * ratio).toAlignedRect() & client;
  if (!wanted.isEmpty() && !FLayerRect.contains(wanted)) {
    const QRect grown = (FLayer ? FLayerRect | wanted : wanted) & client;
    auto layer = std::make_unique<QImage>(grown.size(), QImage::Format_ARGB32_Premultiplied);
    layer->fill(Qt::transparent);
    if (FLayer) {
      // Copied pixel for pixel: both images at a ratio of 1 for the copy.
      FLayer->setDevicePixelRatio(1.0);
      QPainter painter(layer.get());
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(FLayerRect.topLeft() - grown.topLeft(), *FLayer);
    }
    layer->setDevicePixelRatio(ratio);
    FLayer = std::move(layer);
    FLayerRect = grown;
  }
  origin = LayerOrigin();
  return FLayer.get();
}

QPointF TCustomForm::LayerOrigin() const {
  const qreal ratio = FLayer ? FLayer->devicePixelRatio() : 1.0;
  return QPointF(FLayerRect.left() / ratio, FLayerRect.top() / ratio);
}

void TCustomForm::EraseLayer() {
  // The canvas draws its texts again after an erase.
  if (FCanvas) {
    FCanvas->SurfaceErased();
  }
  FLayer.reset();
  FLayerRect = QRect();
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::SetVisible(bool visible) {
  QWidget* widget = Widget();
  if (visible) {
    HandleNeeded();
    // The platform window exists from now on, so that its frame margins
    // are known (where the platform knows them before showing) for the
    // placement.
    widget->winId();
    if (QWindow* window = widget->windowHandle()) {
      window->installEventFilter(widget);
      desktop::KeepWindowStatesOfFixedSize(window);
    }
    desktop::WatchOutsideDestruction(widget, [this] { DestroyedFromOutside(); });
    if (!FShownBefore) {
      FShownBefore = true;
      PlaceOnFirstShowing();
    }
    FVisible = true;
    // Shown is shown normal, whatever hid the window before: a minimise
    // that nobody carried out, or one that left the window system's mark
    // for a minimised start behind.
    if (widget->windowState() & Qt::WindowMinimized) {
      widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    }
    desktop::ClearIconicStart(widget);
    FReturnPending = !widget->isVisible() && FFramedWhenHidden;
    widget->show();
    FocusFirstControl();
  } else {
    FVisible = false;
    FReturnPending = false;
    FMoveCheck.reset();
    if (widget->isVisible()) {
      FFramePosition = TPoint{widget->x(), widget->y()};
      QWindow* window = widget->windowHandle();
      FFramedWhenHidden = window != nullptr && !window->frameMargins().isNull();
      FFramedWithoutExtents = FFramedWhenHidden && !desktop::HasFrameExtents(widget);
      // The X server's answer, not Qt's idea of it.
      const QPoint client = widget->mapToGlobal(QPoint(0, 0));
      FClientPosition = TPoint{client.x(), client.y()};
    }
    widget->hide();
  }
}

namespace {

// How long the first placement waits for a frame: a window manager under
// heavy load may take seconds; without one, no frame ever comes.
constexpr std::int64_t FramingWaitMs = 30'000;

} // namespace

void TCustomForm::PlaceOnFirstShowing() {
  TRect margins = FrameMargins();
  // Where the window manager frames the window only after it is shown, the
  // frame's size is known only then: the placement is done again once, as
  // soon as it is (see CompletePlacement), when the frame extents change or
  // the framing moves the window.
  FPlacementPending = margins == TRect{};
  if (FPlacementPending) {
    FPlacementDeadline = win32::CurrentTimeSource().TickMs() + FramingWaitMs;
    QWidget* widget = Widget();
    FFrameWatch = std::make_unique<desktop::TFrameWatch>(static_cast<std::uint32_t>(widget->winId()), widget,
                                                         [this] { CompletePlacement(); });
  }
  Center();
}

void TCustomForm::CompletePlacement() {
  if (!FPlacementPending || !Widget()->isVisible()) {
    return;
  }
  QWindow* window = Widget()->windowHandle();
  // The frame is there once the window manager has announced its extents
  // and mapped the framed window.
  if (window == nullptr || window->frameMargins().isNull() || !window->isExposed()) {
    // Without a window manager there is no frame to wait for.
    if (win32::CurrentTimeSource().TickMs() >= FPlacementDeadline) {
      EndPlacementWait();
    }
    return;
  }
  EndPlacementWait();
  Center();
  // The widget learns the frame only from the move that the framing causes,
  // which may come later; until then it puts its client area, not its
  // frame, at the point it is moved to. The window reads the frame afresh.
  window->setFramePosition(QPoint(FFramePosition.X, FFramePosition.Y));
}

// Qt asks for the mapping of a window shown again with the place of its
// client area in the size hints, which say that the place is the frame's,
// and a window manager that follows the hints there (i3, which sets no frame
// extents; Enlightenment) puts the frame there: the window would walk by the
// frame's size at each hide and show. Once it is on the screen, its client
// area goes back where it stood: by a request of the client area's place
// where the window manager takes a request so (i3, and one seen to do it),
// else by a move of the frame, whose outcome is checked as any other.
void TCustomForm::CompleteReturn() {
  QWidget* widget = Widget();
  QWindow* window = widget->windowHandle();
  if (!FReturnPending || !widget->isVisible() || window == nullptr || !window->isExposed()) {
    return;
  }
  FReturnPending = false;
  const QPoint wanted(FClientPosition.X, FClientPosition.Y);
  const QPoint now = widget->mapToGlobal(QPoint(0, 0));
  const QMargins margins = window->frameMargins();
  if (now == wanted) {
    // Enlightenment maps the window where it stood, and only then moves its
    // frame to the place in the size hints: that move is taken back.
    if (FClientAtRequest && !margins.isNull()) {
      FMoveCheck = TMoveCheck{FClientPosition, TPoint{wanted.x() + margins.left(), wanted.y() + margins.top()},
                              FClientPosition, false};
    }
    return;
  }
  if (FFramedWithoutExtents || FClientAtRequest || margins.isNull()) {
    desktop::MoveClientArea(widget, wanted);
    return;
  }
  FFramePosition = TPoint{wanted.x() - margins.left(), wanted.y() - margins.top()};
  FMoveCheck = TMoveCheck{TPoint{now.x(), now.y()}, FFramePosition, FClientPosition, false};
  widget->move(FFramePosition.X, FFramePosition.Y);
}

void TCustomForm::EndPlacementWait() {
  FPlacementPending = false;
  FFrameWatch.reset();
}

void TCustomForm::Center() {
  int areaWidth;
  int areaHeight;
  if (FPosition == poDesktopCenter) {
    areaWidth = win32::GetSystemMetrics(win32::SM_CXVIRTUALSCREEN);
    areaHeight = win32::GetSystemMetrics(win32::SM_CYVIRTUALSCREEN);
  } else if (FPosition == poScreenCenter) {
    areaWidth = win32::GetSystemMetrics(win32::SM_CXSCREEN);
    areaHeight = win32::GetSystemMetrics(win32::SM_CYSCREEN);
  } else {
    return;
  }
  // Integer quotients; a window larger than the area starts at its edge.
  // Only the area's size enters: the place is counted from the desktop's
  // corner, so that the window stands in the middle of the whole desktop
  // wherever the primary display is.
  int left = std::max(0, (areaWidth - Width()) / 2);
  int top = std::max(0, (areaHeight - Height()) / 2);
  win32::POINT place = win32::DesktopToScreen(win32::POINT{left, top});
  SetBounds(place.x, place.y, Width(), Height());
}

void TCustomForm::FocusFirstControl() {
  if (Widget()->focusWidget() != nullptr) {
    return;
  }
  // Depth first through the tab lists: the first control in keyboard order
  // that can take the focus.
  std::vector<TWinControl*> pending = TabList();
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    TWinControl* control = pending.back();
    pending.pop_back();
    if (control->TabStop() && control->CanFocus()) {
      control->Widget()->setFocus(Qt::TabFocusReason);
      return;
    }
    std::vector<TWinControl*> inner = control->TabList();
    pending.insert(pending.end(), inner.rbegin(), inner.rend());
  }
}

void TCustomForm::BringToFront() {
  QWidget* widget = Widget();
  if (!widget->isVisible()) {
    return;
  }
  widget->raise();
  widget->activateWindow();
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) {
    OnCloseQuery(this, canClose);
  }
  return canClose;
}

void TCustomForm::Close() {
  if (!CloseQuery()) {
    return;
  }
  TCloseAction action = caHide;
  if (OnClose) {
    OnClose(this, action);
  }
  if (action == caNone) {
    return;
  }
  if (TFormHost* host = FormHost(); host != nullptr && host->IsMainForm(this)) {
    host->TerminateFromForm();
  } else if (action == caMinimize) {
    SetWindowState(wsMinimized);
  } else {
    Hide();
  }
}

TWindowState TCustomForm::WindowState() const {
  Qt::WindowStates state = Widget()->windowState();
  if (state & Qt::WindowMinimized) {
    return wsMinimized;
  }
  if (state & Qt::WindowMaximized) {
    return wsMaximized;
  }
  return wsNormal;
}

void TCustomForm::SetWindowState(TWindowState state) {
  QWidget* widget = Widget();
  Qt::WindowStates current = widget->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  switch (state) {
  case wsMinimized:
    widget->setWindowState(current | Qt::WindowMinimized);
    break;
  case wsMaximized:
    widget->setWindowState(current | Qt::WindowMaximized);
    break;
  case wsNormal:
    widget->setWindowState(current);
    break;
  }
}

void TCustomForm::DestroyedFromOutside() {
  // The window system's window is gone, so the window is: it is destroyed
  // here too, and WM_DESTROY goes through its procedure chain.
  if (HandleAllocated()) {
    DestroyHandle();
  }
}

void TCustomForm::WndProc(win32::TMessage& message) {
  switch (message.Msg) {
  case win32::WM_DESTROY:
    // The main window lost while the program runs ends the program; its own
    // end destroys the window too, and then there is nothing to end.
    if (TFormHost* host = FormHost();
        !ComponentState().Contains(csDestroying) && host != nullptr && host->IsMainForm(this)) {
      host->TerminateFromForm();
    }
    break;
  case win32::WM_CLOSE:
    Close();
    message.Result = 0;
    return;
  case win32::WM_QUERYENDSESSION:
    message.Result = CloseQuery() ? 1 : 0;
    return;
  case win32::WM_ENDSESSION:
    if (message.WParam != 0 && FormHost() != nullptr) {
      FormHost()->TerminateFromForm();
    }
    message.Result = 0;
    return;
  case win32::WM_SYSCOMMAND:
    switch (message.WParam & 0xFFF0) {
    case win32::SC_MINIMIZE:
      if (TFormHost* host = FormHost(); host != nullptr && host->IsMainForm(this)) {
        host->MinimizeFromForm();
      } else {
        SetWindowState(wsMinimized);
      }
      message.Result = 0;
      return;
    case win32::SC_RESTORE:
      SetWindowState(wsNormal);
      message.Result = 0;
      return;
    case win32::SC_CLOSE:
      // The close command becomes WM_CLOSE through the whole procedure
      // chain, as a close request of the frame does.
      win32::SendMessageA(Handle(), win32::WM_CLOSE, 0, 0);
      message.Result = 0;
      return;
    default:
      break;
    }
    break;
  default:
    break;
  }
  TWinControl::WndProc(message);
}

void TCustomForm::TextChanged() {
  Widget()->setWindowTitle(QString::fromUtf8(Caption()));
  if (HandleAllocated()) {
    win32::SetWindowText(Handle(), Caption());
  }
}

void TCustomForm::FontChanged() {
  TWinControl::FontChanged();
  if (FCanvas) {
    FCanvas->Font()->Assign(Font());
  }
}

void TCustomForm::ColorChanged() { TWinControl::ColorChanged(); }

void TCustomForm::Invalidate() {
  EraseLayer();
  TWinControl::Invalidate();
}

void TCustomForm::Repaint() {
  EraseLayer();
  TWinControl::Repaint();
}

bool TCustomForm::ReadProperty(const std::string& name, const TLayoutValue& value, TLayoutReader& reader) {
  static const TEnumName<TFormBorderStyle> borderStyles[] = {
      {bsNone, "bsNone"},     {bsSingle, "bsSingle"},         {bsSizeable, "bsSizeable"},
      {bsDialog, "bsDialog"}, {bsToolWindow, "bsToolWindow"}, {bsSizeToolWin, "bsSizeToolWin"},
  };
  static const TEnumName<TBorderIcon> borderIcons[] = {
      {biSystemMenu, "biSystemMenu"}, {biMinimize, "biMinimize"}, {biMaximize, "biMaximize"}, {biHelp, "biHelp"}};
  static const TEnumName<TPosition> positions[] = {
      {poDesigned, "poDesigned"},
      {poDefault, "poDefault"},
      {poDefaultPosOnly, "poDefaultPosOnly"},
      {poDefaultSizeOnly, "poDefaultSizeOnly"},
      {poScreenCenter, "poScreenCenter"},
      {poDesktopCenter, "poDesktopCenter"},
      {poMainFormCenter, "poMainFormCenter"},
      {poOwnerFormCenter, "poOwnerFormCenter"},
  };
  using TForm = TCustomForm;
  static const TPropertyRow<TForm> properties[] = {
      {"ClientWidth",
       [](TForm& f, const TPropertyInput& in) { f.SetClientWidth(in.Value.AsInteger(0, MaxExtent, in.Name)); }},
      {"ClientHeight",
       [](TForm& f, const TPropertyInput& in) { f.SetClientHeight(in.Value.AsInteger(0, MaxExtent, in.Name)); }},
      {"BorderStyle", [](TForm& f, const TPropertyInput& in) { f.SetBorderStyle(in.Enum(borderStyles)); }},
      {"BorderIcons", [](TForm& f, const TPropertyInput& in) { f.SetBorderIcons(in.EnumSet(borderIcons)); }},
      {"Position", [](TForm& f, const TPropertyInput& in) { f.SetPosition(in.Enum(positions)); }},
      // From a quarter of the usual density to more than any screen has.
      {"PixelsPerInch",
       [](TForm& f, const TPropertyInput& in) {
         f.SetPixelsPerInch(in.Value.AsInteger(MinPixelsPerInch, MaxPixelsPerInch, in.Name));
       }},
      {"TextHeight",
       [](TForm& f, const TPropertyInput& in) {
         int height = in.Value.AsInteger();
         if (height <= 0) {
           in.Value.Invalid(in.Name);
         }
         f.FTextHeight = height;
       }},
      {"OldCreateOrder", [](TForm& f, const TPropertyInput& in) { f.FOldCreateOrder = in.Value.AsBoolean(); }},
      {"Scaled", [](TForm& f, const TPropertyInput& in) { f.SetScaled(in.Value.AsBoolean()); }},
      {"OnCreate", [](TForm& f, const TPropertyInput& in) { f.OnCreate = in.Reader.Handler<TNotifyEvent>(in.Value); }},
      {"OnCloseQuery",
       [](TForm& f, const TPropertyInput& in) { f.OnCloseQuery = in.Reader.Handler<TCloseQueryEvent>(in.Value); }},
  };
  return ReadProperties(*this, properties, name, value, reader) || TWinControl::ReadProperty(name, value, reader);
}

// ---- TForm ----

TForm::TForm(TComponent* owner) : TCustomForm(owner) {}

TCustomForm* AsForm(TObject* object) { return As<TCustomForm>(object); }

TCustomForm* GetParentForm(TControl* control) {
  if (control == nullptr) {
    return nullptr;
  }
  while (control->Parent() != nullptr) {
    control = control->Parent();
  }
  return dynamic_cast<TCustomForm*>(control);
}

} // namespace vcl
