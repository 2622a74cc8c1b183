#pragma once

// The user and shell part of the platform on Qt 6: windows and their
// procedure chains, the message queue and loop, timers, metrics and colours,
// icon images and the notification area.

#include "platform/win32/Types.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QSystemTrayIcon;
class QWidget;

namespace win32 {

// ---- Messages (the original platform's numbers) ----
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_WININICHANGE = 0x001A;  // 26
inline constexpr UINT WM_SETTINGCHANGE = WM_WININICHANGE;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;    // 513
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;  // 515
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;    // 516
inline constexpr UINT WM_RBUTTONUP = 0x0205;      // 517
inline constexpr UINT WM_USER = 0x0400;           // 1024

inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_RESTORE = 0xF120;

inline constexpr int GWL_WNDPROC = -4;

// ---- Window procedures ----
// A plain window procedure, as a function of the program would be.
using TWindowProcedure = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

// Registers a plain procedure and gives it an id ("address"); never 0.
WNDPROC RegisterWindowProcedure(TWindowProcedure procedure);
// Takes a registered procedure back; calls to its id are refused from then on.
void UnregisterWindowProcedure(WNDPROC procedure);

// The object-instance facility: turns a method that takes the message record
// into a window procedure id. The stub packs the four arguments into a
// TMessage with Result 0, calls the method and returns the record's Result.
WNDPROC MakeObjectInstance(std::function<void(TMessage&)> method);
// Takes an object instance back. Calling a freed id is a detected error: the
// call returns 0 and reaches nothing.
void FreeObjectInstance(WNDPROC instance);
// How many calls went to an id that is not (or no longer) a procedure, for tests.
int RefusedProcedureCallCount();

// ---- Windows ----
// Creates a window record. widget (not owned) is the Qt widget that shows the
// window, or nullptr for a window without a face (utility windows, the
// application's own window). Close requests of the widget (its frame's close
// button, QWidget::close) are refused to Qt and arrive as WM_CLOSE through the
// window's current procedure instead. Procedure 0 is DefWindowProcA, which
// answers WM_CLOSE by hiding the widget and destroying the window.
HWND CreateWindowRecord(const std::string& className, const std::string& text, WNDPROC procedure,
                        QWidget* widget = nullptr);
// Destroys a window record: sends WM_DESTROY, kills its timers and drops its
// queued messages. From then on the id is dead: IsWindow is false and every
// message to it is dropped.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
QWidget* WindowWidget(HWND hwnd);  // nullptr for a dead window or one without a face
std::string WindowClassName(HWND hwnd);
std::string GetWindowText(HWND hwnd);
BOOL SetWindowText(HWND hwnd, const std::string& text);

// GWL_WNDPROC only; any other index, or a dead window, gives 0.
LONG GetWindowLongA(HWND hwnd, int index);
// Returns the previous value; 0 for a dead window or an unknown index.
LONG SetWindowLongA(HWND hwnd, int index, LONG newValue);

// Calls procedure with the four arguments and returns its result. Procedure 0
// is DefWindowProcA; an id that is no live procedure is refused (0).
LRESULT CallWindowProcA(WNDPROC procedure, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The default handling: WM_CLOSE hides the widget and destroys the window,
// WM_QUERYENDSESSION answers TRUE (the session may end); everything else 0.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Through the window's current procedure, at once; 0 for a dead window.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queued; delivered by whatever loop runs (the main loop, a menu's, a message
// box's). FALSE for a dead window and for hwnd 0.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Messages that Qt's event loop hands over (posted messages, timer expiry,
// close requests, the session manager's query) are dispatched inside Qt, where
// no exception may pass. One that escapes a window procedure there goes to
// handler, called inside the catch block (so it may rethrow to inspect it);
// with no handler set, the program ends with the exception's message. Where
// the program itself dispatches (SendMessageA, DispatchMessageA, the messages
// that ProcessPendingMessages takes from the queue), the exception goes on
// to its caller as usual.
void SetDispatchExceptionHandler(std::function<void()> handler);

// ---- The queue and the loop ----
// Posts WM_QUIT with exitCode, in order behind what was posted before. The
// main loop ends when it fetches it and dispatches nothing posted behind it;
// that waits for the next loop or ProcessPendingMessages. While no main loop
// runs, the quit message waits in the queue.
void PostQuitMessage(int exitCode);
// PM_REMOVE or PM_NOREMOVE; hwnd 0 and both filters 0 take any message.
inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
LRESULT DispatchMessageA(const MSG* msg);

// Runs the main loop on Qt's event loop until it fetches WM_QUIT; returns its
// exit code. Posted messages and timers are delivered in nested loops too.
int RunMessageLoop();
// True while RunMessageLoop runs.
bool MessageLoopRunning();
// Dispatches every message that waits, Qt's own pending events included, until
// none is left. A WM_QUIT met on the way is taken out of the queue and
// reported by the result true; if the main loop runs, it then ends as soon as
// control returns to it.
bool ProcessPendingMessages();

// Lets the end of the session and the signals SIGTERM and SIGINT end the
// program in order: Qt's session manager asks QueryEndSession and cancels the
// end when it is refused; either signal posts the quit message with code 0.
// RunMessageLoop calls it; calling it again does nothing.
void InstallSessionEndHandlers();

// ---- Timers ----
// Starts or restarts timer id of hwnd with a period of elapseMs (at least 1);
// the first expiry comes one full period after the call. Expiry arrives as
// WM_TIMER (wParam = id) through the window's procedure. Returns id, or 0
// when no timer is left (see SetTimerFailureForTesting) or hwnd is dead.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// While set, SetTimer fails as when the system has no timer left.
void SetTimerFailureForTesting(bool fail);
// The number of live timers, for tests.
int ActiveTimerCount();

// ---- Metrics, colours, the cursor ----
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
// Screen coordinates have their origin at the primary display's top-left
// corner (negative left of it or above it), as on the original platform;
// SM_CXSCREEN and SM_CYSCREEN are the primary display's size, the virtual
// screen spans every display in the same coordinates. The layout is read
// afresh at every call, so a display added, removed or made primary counts
// from the next call on. 0 for an index it does not know or without a display.
int GetSystemMetrics(int index);

// The desktop's coordinates are the window system's (Qt's global ones: the
// origin at the top-left corner of the whole X screen). These two map a
// point between them and screen coordinates.
POINT ScreenToDesktop(POINT point);
POINT DesktopToScreen(POINT point);

// The screens as a test sets them up, in the desktop's coordinates: the
// primary display and the virtual screen.
struct TScreenLayout {
  RECT Primary;
  RECT Virtual;
};
void SetScreenLayoutForTesting(std::optional<TScreenLayout> layout);

inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
// From the desktop's palette; 0 for an index it does not know.
COLORREF GetSysColor(int index);

// The pointer's position in screen coordinates.
BOOL GetCursorPos(POINT* point);
// Where a test puts the pointer, in the desktop's coordinates as the pointer
// device reports it; GetCursorPos maps it as it maps the real one.
void SetCursorPosForTesting(std::optional<POINT> point);

// ---- Icon images ----
HICON CreateIconFromImage(const QImage& image);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
QImage IconImage(HICON icon);  // a null image for a dead or 0 handle

// ---- The shell's notification area ----
inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
inline constexpr UINT NIF_MESSAGE = 1;
inline constexpr UINT NIF_ICON = 2;
inline constexpr UINT NIF_TIP = 4;

// The first, 88-byte version of the record, with 8-bit characters.
struct NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  char szTip[64];
};
static_assert(sizeof(NOTIFYICONDATAA) == 88);

// Icons are keyed by (hWnd, uID). A request it cannot honour returns FALSE
// and changes nothing: an add of an icon that exists or for a dead window, a
// modify or delete of one that does not exist, a record whose cbSize is not
// 88, an unknown message. Modify and delete find the icon by its key alone,
// so an icon outlives its window until it is deleted. uFlags says which of
// uCallbackMessage, hIcon and szTip count. szTip is read within its 64 bytes
// even when its zero is missing, and never split inside a UTF-8 sequence.
// The image of hIcon is copied at the request, as the shell does.
BOOL Shell_NotifyIconA(DWORD message, const NOTIFYICONDATAA* data);

// What the notification area holds, for tests.
struct TShellIcon {
  HWND hWnd;
  UINT uID;
  UINT CallbackMessage;
  HICON Icon;
  std::string Tip;
  bool ShownInTray;  // a QSystemTrayIcon shows it
};
std::vector<TShellIcon> ShellIcons();
// Every request received is counted, the refused ones too.
struct TShellRequests {
  int Add = 0;
  int Modify = 0;
  int Delete = 0;
};
TShellRequests ShellRequestCounts();
void ResetShellRequestCounts();
// Whether the desktop has a tray: Qt's answer, or the one a test forces.
bool TrayAvailable();
void ForceTrayAvailableForTesting(std::optional<bool> available);
// Delivers a mouse message of the tray as the shell does: posts
// uCallbackMessage to hWnd with wParam uID and lParam mouseMessage.
void SimulateTrayMouseForTesting(HWND hWnd, UINT uID, UINT mouseMessage);
// The Qt tray icon that shows icon (hWnd, uID), or nullptr; for tests.
QSystemTrayIcon* ShellTrayIcon(HWND hWnd, UINT uID);

// ---- The end of a session ----
// Sends WM_QUERYENDSESSION to every window that has a face (shown or hidden),
// in the order of creation, until one answers 0; true when none refused. On a
// refusal the windows that had agreed receive WM_ENDSESSION with wParam FALSE:
// the session goes on. Qt's session manager asks the same way and cancels the
// end of the session on a refusal; since Qt says neither whether the session
// then really ends nor whether another program cancelled it, the windows that
// agreed are told at once that the session goes on, and a real end comes as
// the end of the loops.
bool QueryEndSession();

// ---- Tests ----
// Puts the user part back to its start: destroys every window (each gets
// WM_DESTROY), empties the queue, kills every timer, frees every icon image,
// empties the notification area and clears every test setting and count.
// Registered procedures stay; they belong to whoever made them.
void ResetUserStateForTesting();

} // namespace win32
