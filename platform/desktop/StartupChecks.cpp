#include "platform/desktop/StartupChecks.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QtGlobal>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <set>
#include <thread>

namespace desktop {

namespace {

using namespace std::chrono_literals;

// How long a display may take to answer a connection before it counts as
// silent: a display on another host that is switched off would otherwise
// hold the start-up forever.
constexpr auto DisplayAnswerLimit = 5s;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The platforms that Qt tries, in order, lower-case and without arguments.
std::vector<std::string> RequestedPlatforms(const TStartupProbes& probes) {
  std::vector<std::string> names;
  if (const std::optional<std::string> requested = probes.Variable("QT_QPA_PLATFORM");
      requested && !requested->empty()) {
    for (const std::string& entry : Split(*requested, ';')) {
      const std::string name = Lower(entry.substr(0, entry.find(':')));
      if (!name.empty()) names.push_back(name);
    }
    if (!names.empty()) return names;
  }
  const std::optional<std::string> session = probes.Variable("XDG_SESSION_TYPE");
  if (session && Lower(*session) == "wayland") names.push_back("wayland");
  names.push_back("xcb");
  return names;
}

std::string Quoted(const std::string& text) { return "\u201E" + text + "\u201C"; }

std::optional<std::string> X11Problem(const TStartupProbes& probes) {
  const std::optional<std::string> display = probes.Variable("DISPLAY");
  if (!display || display->empty()) return "uhr: Keine Anzeige gefunden (DISPLAY ist nicht gesetzt).";
  switch (probes.ProbeX11(*display)) {
  case TDisplayAnswer::Answers:
    return std::nullopt;
  case TDisplayAnswer::Refused:
    return "uhr: Keine Anzeige gefunden (die Anzeige " + Quoted(*display) + " ist nicht erreichbar).";
  case TDisplayAnswer::Silent:
    break;
  }
  return "uhr: Die Anzeige " + Quoted(*display) + " antwortet nicht.";
}

std::optional<std::string> WaylandProblem(const TStartupProbes& probes) {
  const std::optional<std::string> named = probes.Variable("WAYLAND_DISPLAY");
  const std::string name = named && !named->empty() ? *named : "wayland-0";
  std::string path = name;
  if (name.front() != '/') {
    const std::optional<std::string> runtime = probes.Variable("XDG_RUNTIME_DIR");
    if (!runtime || runtime->empty()) return "uhr: Keine Wayland-Anzeige gefunden (XDG_RUNTIME_DIR ist nicht gesetzt).";
    path = *runtime + "/" + name;
  }
  if (probes.ProbeWayland(path)) return std::nullopt;
  return "uhr: Keine Wayland-Anzeige gefunden (" + Quoted(name) + " ist nicht erreichbar).";
}

std::string Joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// ---- The real probes ----

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The folders in which Qt looks for platform plugins.
std::vector<QString> PlatformPluginFolders() {
  std::vector<QString> folders;
  if (const QByteArray own = qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty())
    folders.push_back(QString::fromLocal8Bit(own));
  for (const QByteArray& path : qgetenv("QT_PLUGIN_PATH").split(':'))
    if (!path.isEmpty()) folders.push_back(QString::fromLocal8Bit(path) + "/platforms");
  folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
  return folders;
}

// The keys that the plugins declare in their metadata, read without loading
// any of them.
std::vector<std::string> InstalledPlatformPlugins() {
  std::vector<std::string> keys;
  for (const QString& folder : PlatformPluginFolders()) {
    const QDir dir(folder);
    for (const QString& file : dir.entryList({"*.so"}, QDir::Files)) {
      const QJsonObject metaData = QPluginLoader(dir.filePath(file)).metaData();
      if (!metaData.value("IID").toString().contains("QPlatformIntegrationFactoryInterface")) continue;
      for (const QJsonValue& key : metaData.value("MetaData").toObject().value("Keys").toArray())
        keys.push_back(Lower(key.toString().toStdString()));
    }
  }
  return keys;
}

TDisplayAnswer ConnectToX11(const std::string& display) {
  // The attempt runs on a thread of its own, so that a display that never
  // answers holds up the start-up no longer than the limit; the thread is
  // then left to itself, and the process ends soon after.
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> result = answer->get_future();
  try {
    std::thread([answer, display] {
      xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
      const bool answered = xcb_connection_has_error(connection) == 0;
      xcb_disconnect(connection);
      answer->set_value(answered);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the display cannot be asked, Qt will.
    return TDisplayAnswer::Answers;
  }
  if (result.wait_for(DisplayAnswerLimit) != std::future_status::ready) return TDisplayAnswer::Silent;
  return result.get() ? TDisplayAnswer::Answers : TDisplayAnswer::Refused;
}

bool ConnectToWayland(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return true; // no socket to be had: left to Qt
  const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
                        errno == EAGAIN || errno == EINPROGRESS;
  close(fd);
  return answered;
}

// ---- Start-up messages ----

QtMessageHandler PreviousHandler = nullptr;
bool InStartup = false;

void WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  // Straight to the descriptor: nothing may be left in a buffer at _exit.
  ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (InStartup && type == QtFatalMsg) {
    WriteLine(StartupFailureLine(message.toStdString()));
    _exit(1);
  }
  // Without its thread Qt's display connection never delivers an event, and
  // the start-up would wait for the first one forever.
  if (InStartup && type == QtWarningMsg && message.startsWith("QThread::start: Thread creation error")) {
    WriteLine("uhr: Nicht genügend Speicher: Qt kann keinen Thread starten.");
    _exit(1);
  }
  if (PreviousHandler != nullptr) {
    PreviousHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

} // namespace

TStartupProbes StartupProbes() {
  return TStartupProbes{EnvironmentVariable, InstalledPlatformPlugins, ConnectToX11, ConnectToWayland};
}

std::optional<std::string> DisplayProblem(const TStartupProbes& probes) {
  const std::vector<std::string> installed = probes.PlatformPlugins();
  const std::set<std::string> known(installed.begin(), installed.end());
  std::optional<std::string> first;
  for (const std::string& name : RequestedPlatforms(probes)) {
    std::optional<std::string> problem;
    if (!known.empty() && !known.contains(name)) {
      problem = "uhr: Die Anzeigeart " + Quoted(name) + " gibt es nicht (QT_QPA_PLATFORM); vorhanden sind " +
                Joined(known) + ".";
    } else if (name == "xcb") {
      problem = X11Problem(probes);
    } else if (name.starts_with("wayland")) {
      problem = WaylandProblem(probes);
    }
    if (!problem) return std::nullopt;
    if (!first) first = problem;
  }
  return first;
}

std::optional<std::string> LimitProblem(int resource, unsigned long long needed) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) return std::nullopt;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return std::nullopt;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed) {
    const rlimit raised{static_cast<rlim_t>(needed), limit.rlim_max};
    if (setrlimit(resource, &raised) == 0) return std::nullopt;
  }
  const unsigned long long allowed = limit.rlim_max == RLIM_INFINITY ? limit.rlim_cur : limit.rlim_max;
  if (resource == RLIMIT_NOFILE) {
    return "uhr: Zu wenige Dateideskriptoren: " + std::to_string(allowed) + " erlaubt, " + std::to_string(needed) +
           " nötig (ulimit -n).";
  }
  if (resource == RLIMIT_AS) {
    return "uhr: Nicht genügend Speicher: " + std::to_string(allowed / 1024) + " KiB Adressraum erlaubt, " +
           std::to_string(needed / 1024) + " KiB nötig (ulimit -v).";
  }
  return "uhr: Eine Grenze des Prozesses ist zu klein: " + std::to_string(allowed) + " erlaubt, " +
         std::to_string(needed) + " nötig.";
}

void CheckStartup() {
  for (const auto& [resource, needed] :
       {std::pair{RLIMIT_NOFILE, NeededFileDescriptors}, std::pair{RLIMIT_AS, NeededAddressSpace}}) {
    if (const std::optional<std::string> problem = LimitProblem(resource, needed)) throw EStartupError(*problem);
  }
  if (const std::optional<std::string> problem = DisplayProblem(StartupProbes())) throw EStartupError(*problem);
}

void BeginStartup() {
  if (InStartup) return;
  InStartup = true;
  PreviousHandler = qInstallMessageHandler(StartupMessageHandler);
}

void EndStartup() {
  InStartup = false;
  alarm(0);
}

namespace {
void StartupHangs(int) {
  static const char line[] = "uhr: Der Start kommt nicht voran und wird abgebrochen.\n";
  ssize_t ignored = write(STDERR_FILENO, line, sizeof line - 1);
  (void)ignored;
  _exit(1);
}
} // namespace

void ArmStartupWatchdog(unsigned seconds) {
  struct sigaction action {};
  action.sa_handler = StartupHangs;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  alarm(seconds);
}

std::string StartupFailureLine(const std::string& qtMessage) {
  if (qtMessage.find("platform plugin") != std::string::npos)
    return "uhr: Keine Anzeige nutzbar: Qt kann keine Anzeigeart starten.";
  std::string first = qtMessage.substr(0, qtMessage.find('\n'));
  while (!first.empty() && std::strchr(" .!", first.back()) != nullptr) first.pop_back();
  return "uhr: Abbruch beim Start: " + first + ".";
}

} // namespace desktop
