#pragma once

// An object on the session bus whose interface is declared once, as the
// interface XML of the layer's resources (interfaces/*.xml): the
// introspection is that XML, each method is taken with the signature it
// declares and answered by the handler of its name, and each property is
// read by its getter. For the layer's own units (D-Bus stays inside).

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>

namespace desktop {

// One interface as its XML declares it.
struct TBusInterface {
  QString Name;
  QString Xml;                        // its <interface> element
  std::map<QString, QString> Methods; // each method's signature (its "in" arguments)
  QStringList Properties;             // in the order declared
};

// The interface declared in resource (":/desktop/interfaces/NAME.xml").
TBusInterface ReadBusInterface(const QString& resource);

// A method called with the signature it declares.
class TBusCall {
public:
  TBusCall(const QDBusMessage& message, const QDBusConnection& connection)
      : FMessage(message), FConnection(connection), FArguments(message.arguments()) {}

  // The argument at index, of the type that the signature gives it.
  const QVariant& Argument(int index) const { return FArguments.at(index); }
  void Reply(const QVariantList& values = {}) const;
  // Answers the call with an error: by default that its arguments are not
  // ones the method takes.
  void Refuse(const QString& text, QDBusError::ErrorType error = QDBusError::InvalidArgs) const;

private:
  const QDBusMessage& FMessage;
  const QDBusConnection& FConnection;
  const QList<QVariant> FArguments;
};

using TBusMethod = std::function<void(const TBusCall&)>;
using TBusProperty = std::function<QVariant()>;

// Which interface a call to the properties may name: the object's own (or
// none), or any.
enum class TPropertyScope { OwnInterface, AnyInterface };

// A virtual object with one interface of its own and its read-only
// properties. A call of the interface (or of none) is answered by the
// handler of its member: UnknownMethod for a member without one, InvalidArgs
// for another signature than declared, so that no handler reads a value as a
// type it does not have. Get, GetAll and Set of the properties are answered
// alike; the calls of any other interface are left to the bus library.
class TBusObject : public QDBusVirtualObject {
public:
  // methods: a handler for each method that interface declares; properties:
  // a getter for each property it declares.
  TBusObject(const QString& interface, std::map<QString, TBusMethod> methods,
             std::map<QString, TBusProperty> properties, TPropertyScope scope);

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
  void Get(const TBusCall& call) const;
  void GetAll(const TBusCall& call) const;
  // The getter of name under interface, or nullptr.
  const TBusProperty* Property(const QString& interface, const QString& name) const;

  TBusInterface FInterface;
  TBusInterface FPropertiesInterface;
  std::map<QString, TBusMethod> FMethods;
  std::map<QString, TBusMethod> FPropertyMethods;
  std::map<QString, TBusProperty> FProperties;
  TPropertyScope FScope;
};

} // namespace desktop
