/*
 * Turns layout text into a live component tree in three passes over one temporary reader. The
 * parser builds the components and collects them in FLoaded, while references queue up in FFixups
 * through ResolveLater. Read then resolves the fixups, and Loaded runs last, when references
 * already point to their targets.
 */
#include "platform/vcl/layout/LayoutReader.h"

#include "platform/vcl/layout/LayoutParser.h"

#include <QFile>
#include <QString>

#include <cctype>

namespace vcl {

void TLayoutReader::Read(TComponent* root, const std::string& text) {
  TLayoutReader reader(root);
  TLayoutParser::Read(text, root, reader, reader.FLoaded);

  // Waiting until the parser is done lets a property name a component whose block comes later in
  // the text. An unknown name throws here, before any Loaded call.
  for (const TFixup& fixup : reader.FFixups) {
    TComponent* target = SameText(fixup.Name, root->Name()) ? root : root->FindComponent(fixup.Name);
    if (target == nullptr) {
      throw EReadError(fixup.Line, "Komponente " + fixup.Name + " nicht gefunden");
    }
    fixup.Setter(target);
  }

  // Loading ends for the components in creation order, for the root last;
  // a component destroyed on the way (by another one's Loaded) has left the
  // root's list and is skipped.
  for (TComponent* component : reader.FLoaded) {
    // Only addresses are compared here; the pointer is not followed until the root's list has
    // confirmed it.
    bool alive = false;
    for (int i = 0; i < root->ComponentCount(); ++i) {
      alive = alive || root->Components(i) == component;
    }
    if (alive) {
      component->Loaded();
    }
  }
  root->Loaded();
}

std::string TLayoutReader::ResourceText(const std::string& className) {
  std::string name;
  for (char c : className) {
    // toupper is undefined for negative char values, hence the cast.
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  QFile file(QString::fromUtf8(":/" + name));
  if (!file.open(QIODevice::ReadOnly)) {
    throw rtl::Exception("Ressource " + name + " nicht gefunden");
  }
  QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

const TComponent::THandler* TLayoutReader::FindHandlerOrFail(const TLayoutValue& value) const {
  const std::string& name = value.AsIdentifier();
  const TComponent::THandler* handler = FRoot->FindHandler(name);
  if (handler == nullptr) {
    throw EReadError(value.Line(), "Methode " + name + " nicht gefunden");
  }
  return handler;
}

void TLayoutReader::HandlerTypeError(const TLayoutValue& value) const {
  throw EReadError(value.Line(), "Methode " + value.AsIdentifier() + " passt nicht zum Ereignis");
}

void TLayoutReader::ResolveLater(const TLayoutValue& value, std::function<void(TComponent*)> setter) {
  // Name and line are copied, so the fixup does not depend on the value's lifetime.
  FFixups.push_back(TFixup{value.AsIdentifier(), value.Line(), std::move(setter)});
}

} // namespace vcl
