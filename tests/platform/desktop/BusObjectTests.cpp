// An interface as its XML declares it: what each method takes, the
// properties in their order, and the element that introspection shows.

#include "platform/desktop/BusObject.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <string>

namespace desktop::test {
namespace {

TEST(BusInterfaceTest, MethodsTakeTheirInArgumentsAndPropertiesKeepTheirOrder) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("org.example.Face.xml");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"xml(<node>
  <!-- a comment -->
  <interface name="org.example.Face">
    <property name="Zeta" type="s" access="read"/>
    <property name="Alpha" type="a(iiay)" access="read"/>
    <method name="Plain"/>
    <method name="Mixed">
      <arg name="a" type="i" direction="in"/>
      <arg name="out" type="(ia{sv}av)" direction="out"/>
      <arg name="b" type="as"/>
      <arg name="c" type="v" direction="in"/>
    </method>
    <signal name="Changed">
      <arg name="what" type="u"/>
    </signal>
  </interface>
</node>
)xml");
  file.close();

  const TBusInterface interface = ReadBusInterface(path);
  EXPECT_EQ(interface.Name, "org.example.Face");
  // An argument without a direction is one the method takes; a signal's
  // arguments are none of a method's.
  std::map<std::string, std::string> methods;
  for (const auto& [name, signature] : interface.Methods) methods[name.toStdString()] = signature.toStdString();
  EXPECT_EQ(methods, (std::map<std::string, std::string>{{"Plain", ""}, {"Mixed", "iasv"}}));
  EXPECT_EQ(interface.Properties.join(' ').toStdString(), "Zeta Alpha");
  EXPECT_TRUE(interface.Xml.startsWith("<interface name=\"org.example.Face\">")) << interface.Xml.toStdString();
  EXPECT_TRUE(interface.Xml.trimmed().endsWith("</interface>")) << interface.Xml.toStdString();
  EXPECT_FALSE(interface.Xml.contains("<node")) << interface.Xml.toStdString();
}

} // namespace
} // namespace desktop::test
