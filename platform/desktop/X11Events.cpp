#include "platform/desktop/X11Events.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace desktop {

namespace {

// The one native-event filter. Handlers stand in the order they subscribed;
// each has a place of its own, so that the function under way stays where it
// is while a handler adds one. A handler taken off during a dispatch is only
// marked (its id set to 0) and leaves the list once the outermost dispatch
// is over: a handler may take itself off, and a handler's event loop may
// dispatch again.
class TX11Dispatcher final : public QAbstractNativeEventFilter {
public:
  // Never destroyed: a subscription may end after the static objects of the
  // process.
  static TX11Dispatcher& Instance() {
    static auto* dispatcher = new TX11Dispatcher;
    return *dispatcher;
  }

  std::uint64_t Add(TX11EventHandler handler) {
    const std::uint64_t id = ++FLastId;
    FEntries.push_back(std::make_unique<TEntry>(TEntry{id, std::move(handler)}));
    if (!FFollowsApplications) {
      // Called now if there is an application, and by each one the process
      // makes from now on, as it starts.
      FFollowsApplications = true;
      qAddPreRoutine(&TX11Dispatcher::InstallOnApplication);
    }
    return id;
  }

  void Remove(std::uint64_t id) {
    const auto found =
        std::find_if(FEntries.begin(), FEntries.end(), [id](const std::unique_ptr<TEntry>& e) { return e->Id == id; });
    if (found == FEntries.end()) {
      return;
    }
    if (FDepth > 0) {
      (*found)->Id = 0;
      FSwept = true;
      return;
    }
    // Destroyed once the list is whole again: its function may end another
    // subscription.
    const std::unique_ptr<TEntry> gone = std::move(*found);
    FEntries.erase(found);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (message == nullptr || eventType != "xcb_generic_event_t") {
      return false;
    }
    const auto& event = *static_cast<const xcb_generic_event_t*>(message);
    const TDispatch dispatch(*this);
    bool taken = false;
    // Those added from here on first see the next event.
    const std::size_t count = FEntries.size();
    for (std::size_t i = 0; i < count; ++i) {
      TEntry& entry = *FEntries[i];
      if (entry.Id != 0 && entry.Handler(event)) {
        taken = true;
      }
    }
    return taken;
  }

private:
  struct TEntry {
    std::uint64_t Id; // 0: taken off during a dispatch
    TX11EventHandler Handler;
  };

  // Counts the dispatches under way and sweeps the marked handlers out at
  // the end of the outermost, also when a handler throws.
  class TDispatch {
  public:
    explicit TDispatch(TX11Dispatcher& dispatcher) : FDispatcher(dispatcher) { ++FDispatcher.FDepth; }
    ~TDispatch() {
      if (--FDispatcher.FDepth == 0 && FDispatcher.FSwept) {
        FDispatcher.FSwept = false;
        // Destroyed once the list is whole again, as in Remove.
        std::vector<std::unique_ptr<TEntry>> gone;
        for (std::unique_ptr<TEntry>& entry : FDispatcher.FEntries) {
          if (entry->Id == 0) {
            gone.push_back(std::move(entry));
          }
        }
        std::erase(FDispatcher.FEntries, nullptr);
      }
    }
    TDispatch(const TDispatch&) = delete;
    TDispatch& operator=(const TDispatch&) = delete;

  private:
    TX11Dispatcher& FDispatcher;
  };

  // Once on each application object: the filter stays on it until it ends.
  static void InstallOnApplication() {
    TX11Dispatcher& dispatcher = Instance();
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && dispatcher.FInstalledOn != application) {
      application->installNativeEventFilter(&dispatcher);
      dispatcher.FInstalledOn = application;
    }
  }

  std::vector<std::unique_ptr<TEntry>> FEntries;
  std::uint64_t FLastId = 0;
  int FDepth = 0;
  bool FSwept = false;
  bool FFollowsApplications = false;
  QPointer<QCoreApplication> FInstalledOn;
};

} // namespace

TX11Subscription::~TX11Subscription() { Reset(); }

TX11Subscription::TX11Subscription(TX11Subscription&& other) noexcept : FId(std::exchange(other.FId, 0)) {}

TX11Subscription& TX11Subscription::operator=(TX11Subscription&& other) noexcept {
  if (this != &other) {
    Reset();
    FId = std::exchange(other.FId, 0);
  }
  return *this;
}

bool TX11Subscription::Active() const { return FId != 0; }

void TX11Subscription::Reset() {
  if (FId != 0) {
    TX11Dispatcher::Instance().Remove(std::exchange(FId, 0));
  }
}

TX11Subscription SubscribeX11Events(TX11EventHandler handler) {
  if (!handler) {
    return TX11Subscription();
  }
  return TX11Subscription(TX11Dispatcher::Instance().Add(std::move(handler)));
}

xcb_connection_t* X11Connection() {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (application == nullptr) {
    return nullptr;
  }
  auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

} // namespace desktop
