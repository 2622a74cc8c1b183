#include "platform/vcl/controls/Accessibility.h"

#include "platform/vcl/controls/Bevel.h"
#include "platform/vcl/controls/Form.h"
#include "platform/vcl/controls/Graphics.h"
#include "platform/vcl/controls/LMDFill.h"
#include "platform/vcl/controls/Label.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace vcl {

namespace {

// A caption as it reads: "&" marks an accelerator and "&&" stands for "&".
QString ReadableCaption(const std::string& caption) {
  QString text;
  const QString source = QString::fromUtf8(caption);
  for (qsizetype i = 0; i < source.size(); ++i) {
    if (source[i] == u'&' && i + 1 < source.size()) {
      ++i;
    }
    text += source[i];
  }
  return text;
}

// A text that can be read but not edited or selected, on one line: the
// characters share the line's rectangle evenly.
class TReadOnlyText : public QAccessibleTextInterface {
public:
  void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString shown = ShownText();
    if (endOffset < 0 || endOffset > shown.size()) {
      endOffset = static_cast<int>(shown.size());
    }
    startOffset = std::clamp(startOffset, 0, endOffset);
    return shown.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(ShownText().size()); }
  QRect characterRect(int offset) const override {
    const QRect line = ShownRect();
    const int count = characterCount();
    if (count == 0 || offset < 0 || offset >= count) {
      return QRect();
    }
    const int left = line.left() + line.width() * offset / count;
    const int right = line.left() + line.width() * (offset + 1) / count;
    return QRect(left, line.top(), right - left, line.height());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QRect line = ShownRect();
    const int count = characterCount();
    if (!line.contains(point) || count == 0) {
      return -1;
    }
    return std::min(count - 1, (point.x() - line.left()) * count / std::max(1, line.width()));
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
  }

protected:
  virtual QString ShownText() const = 0;
  // In screen coordinates.
  virtual QRect ShownRect() const = 0;
};

// A label or a header bar: named by the text it shows.
class TAccessibleStaticText : public QAccessibleWidget, public TReadOnlyText {
public:
  TAccessibleStaticText(QWidget* widget, TControl* control)
      : QAccessibleWidget(widget, QAccessible::StaticText), FControl(control) {}

  using TReadOnlyText::text;
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      return ShownText();
    }
    return QAccessibleWidget::text(kind);
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

protected:
  QString ShownText() const override {
    // A header bar's caption may begin with spaces that keep it off the
    // bar's edge; they are not read.
    if (auto* bar = dynamic_cast<TLMDFill*>(FControl)) {
      return ReadableCaption(bar->Caption()->Caption()).trimmed();
    }
    return ReadableCaption(FControl->Caption());
  }
  QRect ShownRect() const override { return rect(); }

private:
  TControl* FControl;
};

class TAccessibleForm;

// A part of a form that is no widget of its own: a leaf whose window and
// parent are the form's.
class TAccessibleFormPart : public QAccessibleInterface {
public:
  explicit TAccessibleFormPart(TAccessibleForm* form) : FForm(form) {}

  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}

protected:
  TAccessibleForm* Form() const { return FForm; }

private:
  TAccessibleForm* FForm;
};

// What the form announces: a notification named by its last announcement,
// hidden until the first one.
class TAccessibleAnnouncement : public TAccessibleFormPart {
public:
  explicit TAccessibleAnnouncement(TAccessibleForm* form) : TAccessibleFormPart(form) {}

  bool isValid() const override;
  QString text(QAccessible::Text kind) const override { return kind == QAccessible::Name ? FText : QString(); }
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.readOnly = true;
    state.invisible = FText.isEmpty();
    return state;
  }

  void SetText(const QString& text) { FText = text; }
  const QString& Text() const { return FText; }

private:
  QString FText;
};

// A text standing on a form's canvas, known by its place.
class TAccessibleCanvasText : public TAccessibleFormPart, public TReadOnlyText {
public:
  TAccessibleCanvasText(TAccessibleForm* form, TPoint place) : TAccessibleFormPart(form), FPlace(place) {}

  bool isValid() const override;
  using TReadOnlyText::text;
  QString text(QAccessible::Text kind) const override { return kind == QAccessible::Name ? ShownText() : QString(); }
  QRect rect() const override { return ShownRect(); }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.readOnly = true;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    return nullptr;
  }

protected:
  QString ShownText() const override;
  QRect ShownRect() const override;

private:
  TPoint FPlace;
};

// A form: its controls, its announcement, then the texts standing on its
// canvas from top to bottom and left to right.
class TAccessibleForm : public QAccessibleWidget {
public:
  TAccessibleForm(QWidget* widget, TCustomForm* form)
      : QAccessibleWidget(widget, QAccessible::Window),
        FForm(form),
        FAnnouncement(QAccessible::registerAccessibleInterface(new TAccessibleAnnouncement(this))) {
    Follow(TTell::Nothing);
  }
  ~TAccessibleForm() override {
    for (const TEntry& entry : FTexts) {
      QAccessible::deleteAccessibleInterface(entry.Id);
    }
    QAccessible::deleteAccessibleInterface(FAnnouncement);
  }

  // Names the announcement text and shows it: hidden first where it stood
  // already, so that it shows anew.
  void Announce(const QString& text) {
    auto* announcement = static_cast<TAccessibleAnnouncement*>(QAccessible::accessibleInterface(FAnnouncement));
    if (!announcement->Text().isEmpty()) {
      QAccessibleEvent hide(announcement, QAccessible::ObjectHide);
      QAccessible::updateAccessibility(&hide);
    }
    announcement->SetText(text);
    QAccessibleEvent named(announcement, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent show(announcement, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&show);
  }

  int childCount() const override {
    // Without an assistive technology listening, nothing told the changes
    // as they came; the objects follow the canvas when they are asked for.
    if (!QAccessible::isActive()) {
      const_cast<TAccessibleForm*>(this)->Follow(TTell::Nothing);
    }
    return QAccessibleWidget::childCount() + 1 + static_cast<int>(FTexts.size());
  }
  QAccessibleInterface* child(int index) const override {
    const int controls = QAccessibleWidget::childCount();
    if (index < controls) {
      return QAccessibleWidget::child(index);
    }
    if (index == controls) {
      return QAccessible::accessibleInterface(FAnnouncement);
    }
    const auto text = static_cast<std::size_t>(index - controls - 1);
    return text < FTexts.size() ? QAccessible::accessibleInterface(FTexts[text].Id) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (QAccessible::accessibleInterface(FAnnouncement) == child) {
      return QAccessibleWidget::childCount();
    }
    for (std::size_t i = 0; i < FTexts.size(); ++i) {
      if (QAccessible::accessibleInterface(FTexts[i].Id) == child) {
        return QAccessibleWidget::childCount() + 1 + static_cast<int>(i);
      }
    }
    return QAccessibleWidget::indexOfChild(child);
  }

  // Brings the text objects in line with the canvas: a text at a place
  // that has one already changes that one's name; a new place makes an
  // object, a place gone takes its object away. With TTell::EachChange,
  // each of these is told.
  enum class TTell { Nothing, EachChange };
  void Follow(TTell tell) {
    std::vector<TCanvas::TTextOnSurface> standing;
    if (TCanvas* canvas = FForm->Canvas()) {
      standing = canvas->TextsOnSurface();
    }
    std::sort(standing.begin(), standing.end(), [](const auto& a, const auto& b) {
      return std::tie(a.Place.Y, a.Place.X) < std::tie(b.Place.Y, b.Place.X);
    });
    std::vector<TEntry> kept;
    std::vector<QAccessible::Id> renamed;
    std::vector<QAccessible::Id> created;
    for (const TCanvas::TTextOnSurface& text : standing) {
      auto old = std::find_if(FTexts.begin(), FTexts.end(), [&](const TEntry& e) { return e.Place == text.Place; });
      if (old != FTexts.end()) {
        if (old->Text != text.Text) {
          renamed.push_back(old->Id);
        }
        kept.push_back(TEntry{text.Place, text.Text, text.Cell, old->Id});
        FTexts.erase(old);
      } else {
        const QAccessible::Id id =
            QAccessible::registerAccessibleInterface(new TAccessibleCanvasText(this, text.Place));
        kept.push_back(TEntry{text.Place, text.Text, text.Cell, id});
        created.push_back(id);
      }
    }
    std::vector<TEntry> gone = std::move(FTexts);
    FTexts = std::move(kept);
    for (const TEntry& entry : gone) {
      if (tell == TTell::EachChange) {
        QAccessibleEvent event(QAccessible::accessibleInterface(entry.Id), QAccessible::ObjectDestroyed);
        QAccessible::updateAccessibility(&event);
      }
      QAccessible::deleteAccessibleInterface(entry.Id);
    }
    if (tell == TTell::Nothing) {
      return;
    }
    for (QAccessible::Id id : created) {
      QAccessibleEvent event(QAccessible::accessibleInterface(id), QAccessible::ObjectCreated);
      QAccessible::updateAccessibility(&event);
    }
    for (QAccessible::Id id : renamed) {
      QAccessibleEvent event(QAccessible::accessibleInterface(id), QAccessible::NameChanged);
      QAccessible::updateAccessibility(&event);
    }
  }

  // The text standing at place now and its cell in screen coordinates;
  // false when none stands there.
  bool TextAt(TPoint place, QString& text, QRect& cell) const {
    TCanvas* canvas = FForm->Canvas();
    if (canvas == nullptr) {
      return false;
    }
    for (const TCanvas::TTextOnSurface& standing : canvas->TextsOnSurface()) {
      if (standing.Place == place) {
        text = QString::fromUtf8(standing.Text);
        const QPoint origin = widget()->mapToGlobal(QPoint(0, 0));
        cell = QRect(standing.Cell.Left, standing.Cell.Top, standing.Cell.Width(), standing.Cell.Height())
                   .translated(origin);
        return true;
      }
    }
    return false;
  }

private:
  struct TEntry {
    TPoint Place;
    std::string Text;
    TRect Cell;
    QAccessible::Id Id;
  };

  TCustomForm* FForm;
  QAccessible::Id FAnnouncement;
  std::vector<TEntry> FTexts;
};

QWindow* TAccessibleFormPart::window() const { return FForm->window(); }

QAccessibleInterface* TAccessibleFormPart::parent() const { return FForm; }

bool TAccessibleAnnouncement::isValid() const { return Form()->isValid(); }

// It stands for the whole window, which it speaks of.
QRect TAccessibleAnnouncement::rect() const { return FText.isEmpty() ? QRect() : Form()->rect(); }

bool TAccessibleCanvasText::isValid() const {
  QString text;
  QRect cell;
  return Form()->isValid() && Form()->TextAt(FPlace, text, cell);
}

QString TAccessibleCanvasText::ShownText() const {
  QString text;
  QRect cell;
  Form()->TextAt(FPlace, text, cell);
  return text;
}

QRect TAccessibleCanvasText::ShownRect() const {
  QString text;
  QRect cell;
  Form()->TextAt(FPlace, text, cell);
  return cell;
}

QAccessibleInterface* CreateInterface(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  TControl* control = TControl::FromWidget(widget);
  if (control == nullptr || control->Widget() != widget) {
    return nullptr;
  }
  if (auto* form = dynamic_cast<TCustomForm*>(control)) {
    return new TAccessibleForm(widget, form);
  }
  if (dynamic_cast<TLabel*>(control) != nullptr || dynamic_cast<TLMDFill*>(control) != nullptr) {
    return new TAccessibleStaticText(widget, control);
  }
  // An etched line only divides the window.
  if (dynamic_cast<TBevel*>(control) != nullptr) {
    return new QAccessibleWidget(widget, QAccessible::Separator);
  }
  return nullptr;
}

// The texts standing on a form's canvas have changed.
void CanvasTextsChanged(TControl* control) {
  if (!QAccessible::isActive()) {
    return;
  }
  if (auto* accessible = dynamic_cast<TAccessibleForm*>(QAccessible::queryAccessibleInterface(control->Widget()))) {
    accessible->Follow(TAccessibleForm::TTell::EachChange);
  }
}

// A control shows another text: its name has changed.
void ShownTextChanged(TControl* control) {
  if (!QAccessible::isActive()) {
    return;
  }
  QAccessibleEvent event(control->Widget(), QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

} // namespace

void AnnounceAccessibly(TCustomForm* form, const std::string& text) {
  // Told whether or not an assistive technology listens now: announcements
  // are rare, and Qt drops what no one listens to.
  if (form == nullptr) {
    return;
  }
  if (auto* accessible = dynamic_cast<TAccessibleForm*>(QAccessible::queryAccessibleInterface(form->Widget()))) {
    accessible->Announce(QString::fromUtf8(text));
  }
}

void InstallAccessibleInterfaces() {
  static const bool installed = [] {
    QAccessible::installFactory(CreateInterface);
    TControl::SetAccessibleNotices(ShownTextChanged, CanvasTextsChanged);
    return true;
  }();
  static_cast<void>(installed);
}

} // namespace vcl
