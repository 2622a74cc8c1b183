#include "platform/desktop/StartupChecks.h"
#include "platform/desktop/DisplaySession.h"
#include "platform/desktop/ProcessAlarm.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QtGlobal>

#include <sys/resource.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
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

using TKind = TDesktopProblem::TKind;

std::optional<TDesktopProblem> X11Problem(const TStartupProbes& probes) {
  const std::optional<std::string> display = probes.Variable("DISPLAY");
  if (!display || display->empty()) {
    return TDesktopProblem{TKind::NoDisplayVariable};
  }
  switch (probes.ProbeX11(*display)) {
  case TDisplayAnswer::Answers:
    return std::nullopt;
  case TDisplayAnswer::Refused:
    return TDesktopProblem{TKind::DisplayUnreachable, *display};
  case TDisplayAnswer::Silent:
    break;
  }
  return TDesktopProblem{TKind::DisplaySilent, *display};
}

std::optional<TDesktopProblem> WaylandProblem(const TStartupProbes& probes) {
  const TWaylandSocket socket = WaylandSocket(probes.Variable);
  if (socket.Path.empty()) {
    return TDesktopProblem{TKind::NoRuntimeFolder};
  }
  if (probes.ProbeWayland(socket.Path)) {
    return std::nullopt;
  }
  return TDesktopProblem{TKind::WaylandUnreachable, socket.Name};
}

// ---- The real probes ----

// The folders in which Qt looks for platform plugins.
std::vector<QString> PlatformPluginFolders() {
  std::vector<QString> folders;
  if (const QByteArray own = qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty()) {
    folders.push_back(QString::fromLocal8Bit(own));
  }
  for (const QByteArray& path : qgetenv("QT_PLUGIN_PATH").split(':')) {
    if (!path.isEmpty()) {
      folders.push_back(QString::fromLocal8Bit(path) + "/platforms");
    }
  }
  folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
  return folders;
}

// The keys that the plugins declare in their metadata, read without loading
// any of them.
std::vector<std::string> InstalledPlatformPlugins() {
  std::vector<std::string> keys;
  for (const QString& folder : PlatformPluginFolders()) {
    const QDir dir(folder);
    // The suffix is compared here: a name filter would compile a regular
    // expression, and the pages of its library would stay with the process.
    for (const QString& file : dir.entryList(QDir::Files)) {
      if (!file.endsWith(QLatin1String(".so"))) {
        continue;
      }
      const QJsonObject metaData = QPluginLoader(dir.filePath(file)).metaData();
      if (!metaData.value("IID").toString().contains("QPlatformIntegrationFactoryInterface")) {
        continue;
      }
      for (const auto& key : metaData.value("MetaData").toObject().value("Keys").toArray()) {
        keys.push_back(Lower(key.toString().toStdString()));
      }
    }
  }
  return keys;
}

bool HasPlatformPluginFile(const std::string& key) {
  const QString file = QStringLiteral("/libq%1.so").arg(QString::fromStdString(key));
  for (const QString& folder : PlatformPluginFolders()) {
    if (!QFileInfo::exists(folder + file)) {
      continue;
    }
    const QJsonObject metaData = QPluginLoader(folder + file).metaData();
    if (!metaData.value("IID").toString().contains("QPlatformIntegrationFactoryInterface")) {
      continue;
    }
    for (const auto& declared : metaData.value("MetaData").toObject().value("Keys").toArray()) {
      if (Lower(declared.toString().toStdString()) == key) {
        return true;
      }
    }
  }
  return false;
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
  if (result.wait_for(DisplayAnswerLimit) != std::future_status::ready) {
    return TDisplayAnswer::Silent;
  }
  return result.get() ? TDisplayAnswer::Answers : TDisplayAnswer::Refused;
}

bool ConnectToWayland(const std::string& path) {
  const TLocalConnection connection = ConnectLocalSocket(path);
  if (connection.Fd >= 0) {
    close(connection.Fd);
  }
  // Without a socket to be had the compositor cannot be asked here: Qt will.
  return connection.State != TLocalConnection::TState::Refused;
}

// ---- Start-up messages ----

QtMessageHandler PreviousHandler = nullptr;
bool InStartup = false;
TDesktopWording StartupWording;

void WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  // Straight to the descriptor: nothing may be left in a buffer at _exit.
  ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (InStartup && type == QtFatalMsg) {
    WriteLine(StartupWording(StartupFailure(message.toStdString())));
    _exit(1);
  }
  // Without its thread Qt's display connection never delivers an event, and
  // the start-up would wait for the first one forever.
  if (InStartup && type == QtWarningMsg && message.startsWith("QThread::start: Thread creation error")) {
    WriteLine(StartupWording(TDesktopProblem{TKind::NoThread}));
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
  return TStartupProbes{EnvironmentVariable, InstalledPlatformPlugins, HasPlatformPluginFile, ConnectToX11,
                        ConnectToWayland};
}

std::optional<TDesktopProblem> DisplayProblem(const TStartupProbes& probes) {
  std::optional<std::set<std::string>> known; // listed once, when first needed
  const auto unknown = [&](const std::string& name) {
    if (probes.HasPlatformPlugin && probes.HasPlatformPlugin(name)) {
      return false;
    }
    if (!known) {
      const std::vector<std::string> installed = probes.PlatformPlugins();
      known.emplace(installed.begin(), installed.end());
    }
    return !known->empty() && !known->contains(name);
  };
  std::optional<TDesktopProblem> first;
  for (const std::string& name : QtPlatformsToTry(probes.Variable)) {
    std::optional<TDesktopProblem> problem;
    if (unknown(name) && known) {
      problem = TDesktopProblem{TKind::UnknownPlatform, name, {known->begin(), known->end()}};
    } else if (name == "xcb") {
      problem = X11Problem(probes);
    } else if (name.starts_with("wayland")) {
      problem = WaylandProblem(probes);
    }
    if (!problem) {
      return std::nullopt;
    }
    if (!first) {
      first = problem;
    }
  }
  return first;
}

std::optional<TDesktopProblem> LimitProblem(int resource, unsigned long long needed) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) {
    return std::nullopt;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) {
    return std::nullopt;
  }
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed) {
    const rlimit raised{static_cast<rlim_t>(needed), limit.rlim_max};
    if (setrlimit(resource, &raised) == 0) {
      return std::nullopt;
    }
  }
  const unsigned long long allowed = limit.rlim_max == RLIM_INFINITY ? limit.rlim_cur : limit.rlim_max;
  const TKind kind = resource == RLIMIT_NOFILE ? TKind::TooFewFiles
                     : resource == RLIMIT_AS   ? TKind::TooLittleMemory
                                               : TKind::LimitTooSmall;
  return TDesktopProblem{kind, {}, {}, allowed, needed};
}

void CheckStartup(const TDesktopWording& wording) {
  for (const auto& [resource, needed] :
       {std::pair{RLIMIT_NOFILE, NeededFileDescriptors}, std::pair{RLIMIT_AS, NeededAddressSpace}}) {
    if (std::optional<TDesktopProblem> problem = LimitProblem(resource, needed)) {
      std::string line = wording(*problem);
      throw EStartupError(std::move(*problem), std::move(line));
    }
  }
  if (std::optional<TDesktopProblem> problem = DisplayProblem(StartupProbes())) {
    std::string line = wording(*problem);
    throw EStartupError(std::move(*problem), std::move(line));
  }
}

void BeginStartup(TDesktopWording wording) {
  if (InStartup) {
    return;
  }
  InStartup = true;
  StartupWording = std::move(wording);
  PreviousHandler = qInstallMessageHandler(StartupMessageHandler);
}

void EndStartup() {
  InStartup = false;
  DisarmProcessAlarm();
}

void ArmStartupWatchdog(unsigned seconds, const std::string& line) { ArmProcessAlarm(seconds, line, 1); }

TDesktopProblem StartupFailure(const std::string& qtMessage) {
  if (qtMessage.find("platform plugin") != std::string::npos) {
    return TDesktopProblem{TKind::NoPlatformStarts};
  }
  std::string first = qtMessage.substr(0, qtMessage.find('\n'));
  while (!first.empty() && std::strchr(" .!", first.back()) != nullptr) {
    first.pop_back();
  }
  return TDesktopProblem{TKind::QtFatal, first};
}

} // namespace desktop
