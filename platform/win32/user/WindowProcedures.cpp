// Window procedures and the object-instance facility.
//
// A procedure "address" is a 32-bit id in a table of callables. The table
// holds each callable through a shared pointer, and a call keeps its own copy
// of that pointer: a procedure that frees itself while it runs (a component
// that unhooks inside its own message handling) stays alive until it returns.
// A call to an id that is not in the table reaches nothing, returns 0 and is
// reported to the refused-call observer; the first such call of the process
// also leaves a warning in the log. Id 0 is never handed out: the window
// layer's CallWindowProcA takes it for the default procedure.

#include "platform/win32/user/WindowProcedures.h"
#include "platform/win32/user/HandleCounter.h"
#include "platform/win32/user/testing/UserSeams.h"

#include <QtGlobal>

#include <memory>
#include <unordered_map>
#include <utility>

namespace win32 {

namespace {

enum class TProcedureKind { Plain, ObjectInstance };

struct TProcedureRecord {
  TProcedureKind Kind;
  std::shared_ptr<const TWindowProcedure> Call;
};

struct TProcedureTable {
  std::unordered_map<WNDPROC, TProcedureRecord> Records;
  // Procedure ids start far from window and icon ids, so that a handle of
  // the wrong kind is not taken for a procedure by chance.
  detail::THandleCounter Counter{0x00400000};
  bool RefusalLogged = false;
  std::function<void(WNDPROC)> RefusedCallObserver;
};

// The procedures' whole state; nothing outside this file reaches it.
TProcedureTable& Table() {
  static TProcedureTable table;
  return table;
}

WNDPROC Register(TProcedureKind kind, TWindowProcedure procedure) {
  TProcedureTable& table = Table();
  const WNDPROC id = table.Counter.Next([&](WNDPROC candidate) { return table.Records.contains(candidate); });
  table.Records.emplace(id, TProcedureRecord{kind, std::make_shared<const TWindowProcedure>(std::move(procedure))});
  return id;
}

// Removes id if it is a procedure of the given kind; any other id is left
// alone, so that freeing a plain procedure as an object instance (or the
// other way round) cannot take away someone else's procedure.
void Unregister(TProcedureKind kind, WNDPROC id) {
  TProcedureTable& table = Table();
  const auto it = table.Records.find(id);
  if (it == table.Records.end() || it->second.Kind != kind) {
    qWarning("win32: procedure id %#x is not a live %s", id,
             kind == TProcedureKind::Plain ? "window procedure" : "object instance");
    return;
  }
  table.Records.erase(it);
}

} // namespace

WNDPROC RegisterWindowProcedure(TWindowProcedure procedure) {
  return Register(TProcedureKind::Plain, std::move(procedure));
}

void UnregisterWindowProcedure(WNDPROC procedure) { Unregister(TProcedureKind::Plain, procedure); }

WNDPROC MakeObjectInstance(std::function<void(TMessage&)> method) {
  return Register(TProcedureKind::ObjectInstance,
                  [method = std::move(method)](HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
                    TMessage message{msg, wParam, lParam, 0};
                    method(message);
                    return message.Result;
                  });
}

void FreeObjectInstance(WNDPROC instance) { Unregister(TProcedureKind::ObjectInstance, instance); }

void SetRefusedProcedureCallObserver(std::function<void(WNDPROC procedure)> observer) {
  Table().RefusedCallObserver = std::move(observer);
}

LRESULT CallRegisteredProcedure(WNDPROC procedure, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TProcedureTable& table = Table();
  const auto it = table.Records.find(procedure);
  if (it == table.Records.end()) {
    if (!table.RefusalLogged) {
      table.RefusalLogged = true;
      qWarning("win32: call of procedure id %#x, which is not a live procedure, refused", procedure);
    }
    if (table.RefusedCallObserver) {
      table.RefusedCallObserver(procedure);
    }
    return 0;
  }
  const std::shared_ptr<const TWindowProcedure> call = it->second.Call;
  return (*call)(hwnd, msg, wParam, lParam);
}

} // namespace win32
