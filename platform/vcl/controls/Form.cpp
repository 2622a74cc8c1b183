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
#include <QPaintDevice>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QResizeEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace vcl {

// The form's top-level widget. Its size is the client area. It paints the
// form colour and over it the canvas layer; a repaint that the platform asks
// for (an expose, showing, restoring) erases the layer where it repaints, a
// repaint that the canvas asked for keeps it.
class TFormWidget : public QWidget {
public:
  explicit TFormWidget(TCustomForm* form) : QWidget(nullptr, Qt::Window), FForm(form) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The client area looks the same whether the window is active or not,
    // so activation repaints nothing and leaves the canvas alone. Qt
    // repaints a window on a focus change unless both groups compare equal
    // brush by brush, so each brush is copied as it is; NoRole has no brush
    // and must keep none.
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

  // An expose of the window (uncovered, mapped again) is a repaint of the
  // platform; Qt would only copy the backing store back, which keeps the
  // canvas's drawings. The whole client area is repainted instead, when a
  // drawing of the canvas may be in the backing store (an erase of the
  // layer while hidden or minimised leaves it there): without one, what Qt
  // copies back is what the repaint would paint, and a window that is
  // framed and mapped is painted once, not once for each expose.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The window manager's framing moves the window; the frame may be known
    // then, also where it comes without a property change.
    if (FForm->FPlacementPending && watched == windowHandle() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Expose)) {
      QMetaObject::invokeMethod(
          this, [this] { FForm->CompletePlacement(); }, Qt::QueuedConnection);
    }
    if (FForm->FReturnPending && watched == windowHandle() && event->type() == QEvent::Expose) {
      QMetaObject::invokeMethod(
          this, [this] { FForm->CompleteReturn(); }, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() && FCanvasPainted) {
      FForm->EraseLayer();
      ForgetCanvasChanges();
      FCanvasPainted = false;
      update();
    }
    return false;
  }

  void CanvasChanged(const QRect& rect) {
    FCanvasPainted = true;
    FCanvasDirty += rect;
    update(rect);
  }

  void ForgetCanvasChanges() { FCanvasDirty = QRegion(); }

protected:
  void paintEvent(QPaintEvent* event) override {
    // The window is on the screen now, framed by the window manager; the
    // placement may be completed, outside this paint event.
    if (FForm->FPlacementPending) {
      QMetaObject::invokeMethod(
          this, [this] { FForm->CompletePlacement(); }, Qt::QueuedConnection);
    }
    // Rendering into a pixmap (grab) is no repaint of the window: it shows
    // the client area as it stands. (The window's own repaints are
    // redirected too, into the backing store's image.)
    QPaintDevice* target = redirected(nullptr);
    bool rendering = target != nullptr && target->devType() == QInternal::Pixmap;
    if (!rendering) {
      QRegion platformRepaint = event->region() - FCanvasDirty;
      FCanvasDirty -= event->region();
      for (const QRect& rect : platformRepaint) {
        FForm->EraseLayer(TRect{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()});
      }
    }
    QPainter painter(this);
    QColor background = ToQColor(FForm->Color());
    for (const QRect& rect : event->region()) {
      painter.fillRect(rect, background);
    }
    if (FForm->FLayer) {
      painter.setClipRegion(event->region());
      painter.drawImage(FForm->FLayerOrigin.X, FForm->FLayerOrigin.Y, *FForm->FLayer);
    }
  }

  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    FForm->EraseLayer();
    ForgetCanvasChanges();
  }

  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !desktop::OnScreen(this)) {
      FForm->EraseLayer();
      ForgetCanvasChanges();
    }
  }

  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    FForm->CompletePlacement();
  }

  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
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
  QRegion FCanvasDirty;
  // Whether the canvas has drawn since the last repaint of the whole client
  // area that an expose asked for.
  bool FCanvasPainted = false;
};

// The canvas of the client area: it draws on the form's layer while the
// window is shown and not minimised, and on nothing otherwise.
class TFormCanvas : public TCanvas {
public:
  explicit TFormCanvas(TCustomForm* form) : FForm(form) {}

protected:
  bool HasSurface() override {
    // Whether the window is minimised is what the display says, not what
    // was asked for: without a window manager a minimised window stays on
    // the screen, and its canvas goes on drawing there.
    return desktop::OnScreen(FForm->Widget());
  }
  QImage* Surface(const TRect& rect, TPoint& origin) override {
    if (!HasSurface()) {
      return nullptr;
    }
    QImage* layer = FForm->Layer(rect);
    origin = FForm->FLayerOrigin;
    return layer;
  }
  void SurfaceChanged(const TRect& rect) override {
    static_cast<TFormWidget*>(FForm->Widget())->CanvasChanged(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()));
  }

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
  // Qt places a window's frame at the point given to move().
  Widget()->move(desktop.x, desktop.y);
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

QImage* TCustomForm::Layer(const TRect& rect) {
  // The layer covers what has been drawn since the last erase of all of
  // it, within the client area, and grows with each drawing beyond it.
  QRect client(QPoint(0, 0), Widget()->size());
  QRect wanted = QRect(rect.Left, rect.Top, rect.Width(), rect.Height()) & client;
  QRect current = FLayer ? QRect(FLayerOrigin.X, FLayerOrigin.Y, FLayer->width(), FLayer->height()) : QRect();
  if (wanted.isEmpty() || current.contains(wanted)) {
    return FLayer ? FLayer.get() : nullptr;
  }
  QRect grown = (current | wanted) & client;
  auto layer = std::make_unique<QImage>(grown.size(), QImage::Format_ARGB32_Premultiplied);
  layer->fill(Qt::transparent);
  if (FLayer) {
    QPainter painter(layer.get());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(current.topLeft() - grown.topLeft(), *FLayer);
  }
  FLayer = std::move(layer);
  FLayerOrigin = TPoint{grown.left(), grown.top()};
  return FLayer.get();
}

void TCustomForm::EraseLayer() {
  // The canvas draws its texts again after an erase, even where it erased
  // nothing yet: the texts of a layer not made yet are not on the screen.
  if (FCanvas) {
    FCanvas->SurfaceErased();
  }
  // With nothing drawn, there is no layer to keep.
  FLayer.reset();
  FLayerOrigin = TPoint{};
}

void TCustomForm::EraseLayer(const TRect& rect) {
  if (FCanvas) {
    FCanvas->SurfaceErased(rect);
  }
  if (!FLayer) {
    return;
  }
  QPainter painter(FLayer.get());
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(QRect(rect.Left - FLayerOrigin.X, rect.Top - FLayerOrigin.Y, rect.Width(), rect.Height()),
                   Qt::transparent);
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
    FReturnPending = !widget->isVisible() && FFramedWithoutExtents;
    widget->show();
    FocusFirstControl();
  } else {
    FVisible = false;
    FReturnPending = false;
    if (widget->isVisible()) {
      FFramePosition = TPoint{widget->x(), widget->y()};
      QWindow* window = widget->windowHandle();
      FFramedWithoutExtents =
          window != nullptr && !window->frameMargins().isNull() && !desktop::HasFrameExtents(widget);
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
// and a window manager that sets no frame extents (i3) puts the frame
// there: the window would walk by the frame's size at each hide and show.
// Once it is on the screen, its client area goes back where it stood.
void TCustomForm::CompleteReturn() {
  QWidget* widget = Widget();
  QWindow* window = widget->windowHandle();
  if (!FReturnPending || !widget->isVisible() || window == nullptr || !window->isExposed()) {
    return;
  }
  FReturnPending = false;
  const QPoint wanted(FClientPosition.X, FClientPosition.Y);
  if (widget->mapToGlobal(QPoint(0, 0)) != wanted) {
    desktop::MoveClientArea(widget, wanted);
  }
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
