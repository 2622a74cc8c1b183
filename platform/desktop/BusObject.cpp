/*
 * Turns interface XML from the program's resources into objects that answer on the bus.
 * ReadBusInterface parses one resource into names, input signatures and raw XML. The TBusObject
 * constructor reads two of them, the object's own interface and the properties one, and ends the
 * program unless the handlers and getters match what is declared. After that, handleMessage picks
 * the table for the message's interface, compares signatures and passes the handler a TBusCall,
 * through which it replies or refuses.
 */
#include "platform/desktop/BusObject.h"

#include <QDBusVariant>
#include <QFile>
#include <QVariantMap>
#include <QXmlStreamReader>

// The resources are compiled into the layer's static library, of which the
// linker takes an object only where something calls into it: this does.
static void InitInterfaces() { Q_INIT_RESOURCE(interfaces); }

namespace desktop {

namespace {

const QLatin1String PropertiesInterface("org.freedesktop.DBus.Properties");
const char* const PropertiesDeclaration = ":/desktop/interfaces/org.freedesktop.DBus.Properties.xml";

// The XML of the layer's resources is the program's own: a fault in it is
// one of the program, found by its tests.
void Declared(bool ok, const QString& resource, const char* what) {
  // qFatal does not return, so the code after a call of this can rely on the condition.
  if (!ok) {
    qFatal("%s: %s", qPrintable(resource), what);
  }
}

} // namespace

TBusInterface ReadBusInterface(const QString& resource) {
  // A function's static is initialised once, even with several threads, so the resources are
  // registered on the first call and before the file below is opened.
  static const bool initialised = [] {
    InitInterfaces();
    return true;
  }();
  (void)initialised;
  QFile file(resource);
  Declared(file.open(QIODevice::ReadOnly), resource, "no such resource");
  const QString xml = QString::fromUtf8(file.readAll());
  TBusInterface interface;
  QXmlStreamReader reader(xml);
  QString method;
  QString signature;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      const QXmlStreamAttributes attributes = reader.attributes();
      if (reader.name() == QLatin1String("interface")) {
        // Name is still empty at the first interface element; a second one finds it filled and
        // ends the program.
        Declared(interface.Name.isEmpty(), resource, "one interface a file");
        interface.Name = attributes.value(QLatin1String("name")).toString();
      } else if (reader.name() == QLatin1String("method")) {
        // A non-empty method also marks that the reader is inside a method element, so an arg of a
        // signal is passed over. The types of the "in" arguments are joined in order: two of type
        // "s" give "ss".
        method = attributes.value(QLatin1String("name")).toString();
        signature.clear();
      } else if (reader.name() == QLatin1String("arg") && !method.isEmpty() &&
                 attributes.value(QLatin1String("direction")) != QLatin1String("out")) {
        // A method's argument is "in" unless it says otherwise.
        signature += attributes.value(QLatin1String("type"));
      } else if (reader.name() == QLatin1String("property")) {
        interface.Properties.append(attributes.value(QLatin1String("name")).toString());
      }
    } else if (reader.isEndElement() && reader.name() == QLatin1String("method")) {
      // Stored only at the closing tag, when all arguments have been seen; a method without "in"
      // arguments gets an empty signature. Clearing the name ends the collecting of arguments.
      interface.Methods[method] = signature;
      method.clear();
    }
  }
  // The loop also ends at malformed XML, since atEnd() is true after an error, so the error has to
  // be asked for here.
  Declared(!reader.hasError() && !interface.Name.isEmpty(), resource, "an interface's XML");
  // The introspection holds the interface's element as written.
  const qsizetype start = xml.indexOf(QLatin1String("<interface"));
  const QLatin1String end("</interface>");
  // Cuts away what surrounds the element. With the start at 10 and the closing tag, 12 characters
  // long, found at 50, the length is 50 + 12 - 10 = 52.
  interface.Xml = xml.mid(start, xml.lastIndexOf(end) + end.size() - start) + QLatin1Char('\n');
  return interface;
}

void TBusCall::Reply(const QVariantList& values) const {
  QDBusMessage reply = FMessage.createReply();
  reply.setArguments(values);
  FConnection.send(reply);
}

void TBusCall::Refuse(const QString& text, QDBusError::ErrorType error) const {
  FConnection.send(FMessage.createErrorReply(error, text));
}

TBusObject::TBusObject(const QString& interface, std::map<QString, TBusMethod> methods,
                       std::map<QString, TBusProperty> properties, TPropertyScope scope)
    : FInterface(ReadBusInterface(interface)),
      FPropertiesInterface(ReadBusInterface(QString::fromLatin1(PropertiesDeclaration))),
      FMethods(std::move(methods)),
      FProperties(std::move(properties)),
      FScope(scope) {
  // These handlers capture this, so they are valid only as long as the object lives; being a
  // QObject, it cannot be copied away from them.
  FPropertyMethods = {
      {QStringLiteral("Get"), [this](const TBusCall& call) { Get(call); }},
      {QStringLiteral("GetAll"), [this](const TBusCall& call) { GetAll(call); }},
      {QStringLiteral("Set"),
       [](const TBusCall& call) {
         // Whatever property is named, even an unknown one, the answer is the same.
         call.Refuse(QStringLiteral("The properties are read-only"), QDBusError::PropertyReadOnly);
       }},
  };
  // Every method declared has its handler, every property its getter; and
  // no handler answers what the interface does not declare.
  for (const auto& [declared, tables] :
       {std::pair(&FInterface, &FMethods), std::pair(&FPropertiesInterface, &FPropertyMethods)}) {
    // Equal sizes and every declared name found together leave no room for an extra handler: three
    // declared and three present, all matched, means no fourth.
    Declared(declared->Methods.size() == tables->size(), interface, "a handler for each method");
    for (const auto& [name, signature] : declared->Methods) {
      Declared(tables->count(name) == 1, interface, "a handler for each method");
    }
  }
  Declared(static_cast<std::size_t>(FInterface.Properties.size()) == FProperties.size(), interface,
           "a getter for each property");
  for (const QString& name : FInterface.Properties) {
    Declared(FProperties.count(name) == 1, interface, "a getter for each property");
  }
}

// The bus library adds the interfaces it answers for every object:
// Introspectable, Peer and Properties.
QString TBusObject::introspect(const QString&) const { return FInterface.Xml; }

// True means that the message has been answered here, be it with an error; false hands it on to
// the bus library.
bool TBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
  const QString interface = message.interface();
  const QString member = message.member();
  const bool ofProperties = interface == PropertiesInterface;
  // A message may leave out its interface; it is then taken as a call of the object's own.
  if (!ofProperties && !interface.isEmpty() && interface != FInterface.Name) {
    return false;
  }
  const TBusInterface& declared = ofProperties ? FPropertiesInterface : FInterface;
  const std::map<QString, TBusMethod>& methods = ofProperties ? FPropertyMethods : FMethods;
  const auto method = methods.find(member);
  if (method == methods.end()) {
    if (ofProperties) {
      return false;
    }
    // A host tries a method of its own first and falls back on this answer.
    connection.send(
        message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method: %1").arg(member)));
    return true;
  }
  // The constructor has matched both tables name by name, so at() finds every member that has a
  // handler.
  const QString& signature = declared.Methods.at(member);
  // The comparison is exact: a method declared as "ss" and called with "s" is refused before its
  // handler runs.
  if (message.signature() != signature) {
    connection.send(message.createErrorReply(
        QDBusError::InvalidArgs,
        QStringLiteral("%1 takes (%2), not (%3)").arg(member, signature, message.signature())));
    return true;
  }
  // The TBusCall refers to message and connection without copying them, so a handler must not keep
  // it for an answer after it returns.
  method->second(TBusCall(message, connection));
  return true;
}

// An empty interface name passes under either scope. The pointer leads into FProperties and is
// good while that map keeps the entry.
const TBusProperty* TBusObject::Property(const QString& interface, const QString& name) const {
  if (FScope == TPropertyScope::OwnInterface && !interface.isEmpty() && interface != FInterface.Name) {
    return nullptr;
  }
  const auto found = FProperties.find(name);
  return found == FProperties.end() ? nullptr : &found->second;
}

void TBusObject::Get(const TBusCall& call) const {
  const QString name = call.Argument(1).toString();
  const TBusProperty* property = Property(call.Argument(0).toString(), name);
  if (property == nullptr) {
    call.Refuse(QStringLiteral("No such property: %1").arg(name), QDBusError::UnknownProperty);
    return;
  }
  // Get answers with a variant, so the value is wrapped; unwrapped, it would go out under its own
  // type.
  call.Reply({QVariant::fromValue(QDBusVariant((*property)()))});
}

void TBusObject::GetAll(const TBusCall& call) const {
  const QString interface = call.Argument(0).toString();
  QVariantMap values;
  // The interface check comes out the same for each name, so a foreign interface under
  // OwnInterface yields an empty map, not an error as in Get.
  for (const QString& name : FInterface.Properties) {
    if (const TBusProperty* property = Property(interface, name)) {
      values.insert(name, (*property)());
    }
  }
  call.Reply({values});
}

} // namespace desktop
