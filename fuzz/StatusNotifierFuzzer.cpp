// Any D-Bus call, with any signature and any values, to the tray item and
// its menu, as a program of the session or a panel with its own idea of the
// protocol may send it. The item lives on a bus of its own (a dbus-daemon
// started once); the calls go out over a second, raw connection built with
// libdbus, so that every type the wire can carry is reached, also those Qt
// would never marshal.
//
// Input: a series of calls, each
//   byte  the object: the item, its menu, or a path of neither
//   byte  the interface: the item's, the menu's, the properties', none, another
//   byte  the method: one of the item's or the menu's, or an unknown one
//   byte  how many arguments (0-5), then each argument: a type built from
//         the bytes (basic, variant, array, structure, dictionary; at most
//         four levels deep) and a value of that type from the bytes after it
// Every call must be answered: a method of the objects called with another
// signature than its own with org.freedesktop.DBus.Error.InvalidArgs.

#include "fuzz/FuzzSupport.h"
#include "platform/desktop/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>

#include <dbus/dbus.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

pid_t GDaemon = -1;
DBusConnection* GCaller = nullptr;
// Deleted with the application object where it has an end (the replay
// tests); a fuzzing run ends the process with the item on the bus.
desktop::TStatusNotifierItem* GItem = nullptr;
std::string GItemName; // the unique name of the item's connection
std::string GFolder;   // the bus's folder, which goes with the bus

void EndDaemon() {
  if (GDaemon > 0) {
    kill(GDaemon, SIGTERM);
    waitpid(GDaemon, nullptr, 0);
    GDaemon = -1;
  }
  if (!GFolder.empty()) {
    unlink((GFolder + "/bus").c_str());
    rmdir(GFolder.c_str());
    GFolder.clear();
  }
}

// Starts a dbus-daemon of this process's own, its socket in a new folder in
// TMPDIR (or /tmp), and returns its address.
std::string StartDaemon() {
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp");
  pattern += "/uhr-fuzz-bus.XXXXXX";
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  UHR_FUZZ_CHECK(mkdtemp(folder.data()) != nullptr, "a folder for the bus");
  GFolder = folder.data();
  int pipeFds[2];
  UHR_FUZZ_CHECK(pipe(pipeFds) == 0, "a pipe for the bus address");
  const std::string listen = "--address=unix:path=" + GFolder + "/bus";
  const std::string print = "--print-address=" + std::to_string(pipeFds[1]);
  const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(), print.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const int spawned = posix_spawnp(&GDaemon, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  UHR_FUZZ_CHECK(spawned == 0, "dbus-daemon starts (package dbus-daemon)");
  std::atexit(EndDaemon);
  std::string address;
  char c = 0;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') address += c;
  close(pipeFds[0]);
  UHR_FUZZ_CHECK(!address.empty(), "dbus-daemon prints its address");
  return address;
}

std::vector<desktop::TTrayMenuItem> Menu() {
  desktop::TTrayMenuItem sub{0, "Unter", true, false, {{0, "Eins", true, false, {}}, {1, "-", true, false, {}}}};
  return {{0, "Anzeigen", true, false, {}},
          {1, "Aus", false, true, {}},
          {2, "-", true, false, {}},
          sub,
          {4, "Beenden", true, false, {}}};
}

// ---- Values from the bytes ----

constexpr const char* Words[] = {"clicked",
                                 "hovered",
                                 "opened",
                                 "closed",
                                 "",
                                 "label",
                                 "enabled",
                                 "Title",
                                 "ToolTip",
                                 "IconPixmap",
                                 "Version",
                                 "org.kde.StatusNotifierItem",
                                 "com.canonical.dbusmenu",
                                 "children-display",
                                 "type",
                                 "x"};

std::string Ascii(uhr::fuzz::TFuzzInput& in) {
  const std::uint8_t choice = in.Byte();
  if (choice < 200) return Words[choice % std::size(Words)];
  std::string text = in.Text(choice % 16);
  for (char& c : text) c = static_cast<char>(' ' + static_cast<unsigned char>(c) % 95);
  return text;
}

// One complete type, at most depth levels of containers deep.
std::string MakeType(uhr::fuzz::TFuzzInput& in, int depth) {
  static const char Basic[] = "ybnqiuxtdsog";
  const std::uint8_t choice = in.Byte();
  const int kind = depth <= 0 ? choice % 12 : choice % 16;
  if (kind < 12) return std::string(1, Basic[kind]);
  switch (kind) {
  case 12:
    return "v";
  case 13:
    return "a" + MakeType(in, depth - 1);
  case 14: {
    std::string type = "(";
    const int fields = 1 + in.Byte() % 4;
    for (int i = 0; i < fields; ++i) type += MakeType(in, depth - 1);
    return type + ")";
  }
  default:
    return std::string("a{") + Basic[in.Byte() % 12] + MakeType(in, depth - 1) + "}";
  }
}

void WriteValue(DBusMessageIter* out, DBusSignatureIter* type, uhr::fuzz::TFuzzInput& in, int depth);

void WriteBasic(DBusMessageIter* out, int code, uhr::fuzz::TFuzzInput& in) {
  // Small numbers most of the time, so that ids of the menu are met.
  const auto number = [&]() -> std::uint64_t {
    const std::uint8_t choice = in.Byte();
    return choice < 192 ? choice % 12 : in.Value<std::uint64_t>();
  };
  switch (code) {
  case DBUS_TYPE_BOOLEAN: {
    const dbus_bool_t value = in.Byte() & 1;
    dbus_message_iter_append_basic(out, code, &value);
    return;
  }
  case DBUS_TYPE_DOUBLE: {
    const double value = in.Value<double>();
    dbus_message_iter_append_basic(out, code, &value);
    return;
  }
  case DBUS_TYPE_STRING: {
    const std::string text = Ascii(in);
    const char* value = text.c_str();
    dbus_message_iter_append_basic(out, code, &value);
    return;
  }
  case DBUS_TYPE_OBJECT_PATH: {
    static const char* Paths[] = {"/", "/StatusNotifierItem", "/StatusNotifierItem/Menu", "/a/b"};
    const char* value = Paths[in.Byte() % std::size(Paths)];
    dbus_message_iter_append_basic(out, code, &value);
    return;
  }
  case DBUS_TYPE_SIGNATURE: {
    static const char* Signatures[] = {"", "i", "a(isvu)", "a{sv}", "(ia{sv}av)"};
    const char* value = Signatures[in.Byte() % std::size(Signatures)];
    dbus_message_iter_append_basic(out, code, &value);
    return;
  }
  default: {
    // Every integer type, in its own width.
    const std::uint64_t value = number();
    dbus_message_iter_append_basic(out, code, &value);
    return;
  }
  }
}

void WriteValue(DBusMessageIter* out, DBusSignatureIter* type, uhr::fuzz::TFuzzInput& in, int depth) {
  const int code = dbus_signature_iter_get_current_type(type);
  if (dbus_type_is_basic(code)) {
    WriteBasic(out, code, in);
    return;
  }
  DBusMessageIter inner;
  DBusSignatureIter elements;
  if (code == DBUS_TYPE_VARIANT) {
    const std::string held = MakeType(in, depth - 1);
    dbus_message_iter_open_container(out, DBUS_TYPE_VARIANT, held.c_str(), &inner);
    dbus_signature_iter_init(&elements, held.c_str());
    WriteValue(&inner, &elements, in, depth - 1);
  } else if (code == DBUS_TYPE_ARRAY) {
    dbus_signature_iter_recurse(type, &elements);
    char* element = dbus_signature_iter_get_signature(&elements);
    dbus_message_iter_open_container(out, DBUS_TYPE_ARRAY, element, &inner);
    dbus_free(element);
    const int count = in.Byte() % 6;
    for (int i = 0; i < count; ++i) {
      DBusSignatureIter each = elements;
      WriteValue(&inner, &each, in, depth - 1);
    }
  } else { // a structure or a dictionary entry
    dbus_signature_iter_recurse(type, &elements);
    dbus_message_iter_open_container(out, code, nullptr, &inner);
    do {
      WriteValue(&inner, &elements, in, depth - 1);
    } while (dbus_signature_iter_next(&elements));
  }
  dbus_message_iter_close_container(out, &inner);
}

// The methods of each object and the signature each takes.
const std::map<std::string, std::string> ItemMethods = {
    {"ContextMenu", "ii"}, {"Activate", "ii"}, {"SecondaryActivate", "ii"}, {"Scroll", "is"}};
const std::map<std::string, std::string> MenuMethods = {
    {"GetLayout", "iias"},     {"GetGroupProperties", "aias"}, {"GetProperty", "is"},     {"Event", "isvu"},
    {"EventGroup", "a(isvu)"}, {"AboutToShow", "i"},           {"AboutToShowGroup", "ai"}};
const std::map<std::string, std::string> PropertyMethods = {{"Get", "ss"}, {"GetAll", "s"}, {"Set", "ssv"}};

constexpr const char* Members[] = {
    "ContextMenu", "Activate", "SecondaryActivate", "Scroll",      "GetLayout",        "GetGroupProperties",
    "GetProperty", "Event",    "EventGroup",        "AboutToShow", "AboutToShowGroup", "Get",
    "GetAll",      "Set",      "Introspect",        "Nonsense"};

// The signature that the object at path takes for the call, or "" for a
// call that is none of its methods.
std::string SignatureOf(const std::string& path, const char* interface, const std::string& member) {
  const std::string in = interface ? interface : "";
  const auto find = [&](const std::map<std::string, std::string>& methods) {
    const auto it = methods.find(member);
    return it == methods.end() ? std::string() : it->second;
  };
  if (path != desktop::ItemPath && path != "/StatusNotifierItem/Menu") return "";
  if (in == "org.freedesktop.DBus.Properties") return find(PropertyMethods);
  if (path == desktop::ItemPath && (in.empty() || in == desktop::ItemInterface)) return find(ItemMethods);
  if (path != desktop::ItemPath && (in.empty() || in == "com.canonical.dbusmenu")) return find(MenuMethods);
  return "";
}

// Waits for the answer to call, running the item's loop meanwhile; nullptr
// when none came within the bound.
DBusMessage* Answer(DBusMessage* call) {
  DBusPendingCall* pending = nullptr;
  UHR_FUZZ_CHECK(dbus_connection_send_with_reply(GCaller, call, &pending, 5000) && pending, "the call goes out");
  for (int i = 0; i < 20000 && !dbus_pending_call_get_completed(pending); ++i) {
    QCoreApplication::processEvents();
    dbus_connection_read_write_dispatch(GCaller, 1);
  }
  DBusMessage* answer = dbus_pending_call_steal_reply(pending);
  dbus_pending_call_unref(pending);
  return answer;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  uhr::fuzz::StartQtOffscreen();
  const std::string address = StartDaemon();
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("fuzz-item"));
  UHR_FUZZ_CHECK(bus.isConnected(), "the item's connection");
  desktop::TStatusNotifierCallbacks callbacks;
  callbacks.Menu = Menu;
  callbacks.ContextMenu = [](QPoint) {};
  callbacks.Activate = [](QPoint) {};
  callbacks.MenuChosen = [](std::vector<int> path) { UHR_FUZZ_CHECK(!path.empty(), "a chosen item has a place"); };
  GItem = new desktop::TStatusNotifierItem(bus, QStringLiteral("uhr"), QStringLiteral("Uhr"), std::move(callbacks));
  qAddPostRoutine([] {
    delete GItem;
    GItem = nullptr;
  });
  // The bus gives the item its name in the loop; its call has a bound of
  // its own, so the answer, or its lack, comes.
  QElapsedTimer waited;
  waited.start();
  while (!GItem->Exported() && waited.elapsed() < 20'000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  UHR_FUZZ_CHECK(GItem->Exported(), "the item is on the bus");
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::red);
  GItem->SetIcon({image});
  GItem->SetToolTip(QStringLiteral("Freitag 01. März 2024 - 12:00:00"));
  GItemName = bus.baseService().toStdString();

  DBusError error;
  dbus_error_init(&error);
  GCaller = dbus_connection_open_private(address.c_str(), &error);
  UHR_FUZZ_CHECK(GCaller != nullptr && dbus_bus_register(GCaller, &error), "the caller's connection");
  dbus_connection_set_exit_on_disconnect(GCaller, FALSE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  uhr::fuzz::TFuzzInput input(data, size);
  while (input.Remaining() > 0) {
    static const char* Paths[] = {desktop::ItemPath, "/StatusNotifierItem/Menu", "/Other"};
    static const char* Interfaces[] = {desktop::ItemInterface, "com.canonical.dbusmenu",
                                       "org.freedesktop.DBus.Properties", nullptr, "org.example.Other"};
    const char* path = Paths[input.Byte() % std::size(Paths)];
    const char* interface = Interfaces[input.Byte() % std::size(Interfaces)];
    const char* member = Members[input.Byte() % std::size(Members)];
    DBusMessage* call = dbus_message_new_method_call(GItemName.c_str(), path, interface, member);
    UHR_FUZZ_CHECK(call != nullptr, "a call can be made");
    DBusMessageIter arguments;
    dbus_message_iter_init_append(call, &arguments);
    // A message's signature holds at most 255 characters.
    const int count = input.Byte() % 6;
    std::size_t length = 0;
    for (int i = 0; i < count; ++i) {
      std::string type = MakeType(input, 4);
      if (type.size() > 40) type = "i";
      length += type.size();
      if (length > 200) break;
      DBusSignatureIter iter;
      dbus_signature_iter_init(&iter, type.c_str());
      WriteValue(&arguments, &iter, input, 4);
    }
    const std::string signature = dbus_message_get_signature(call);
    DBusMessage* answer = Answer(call);
    dbus_message_unref(call);
    UHR_FUZZ_CHECK(answer != nullptr, "every call is answered");
    const bool failed = dbus_message_get_type(answer) == DBUS_MESSAGE_TYPE_ERROR;
    const char* errorName = failed ? dbus_message_get_error_name(answer) : "";
    UHR_FUZZ_CHECK(std::strcmp(errorName, DBUS_ERROR_NO_REPLY) != 0, "the objects answer within the bound");
    const std::string expected = SignatureOf(path, interface, member);
    if (!expected.empty() && expected != signature) {
      UHR_FUZZ_CHECK(failed && std::strcmp(errorName, DBUS_ERROR_INVALID_ARGS) == 0,
                     "a call with another signature is refused as invalid arguments");
    }
    dbus_message_unref(answer);
  }
  return 0;
}
