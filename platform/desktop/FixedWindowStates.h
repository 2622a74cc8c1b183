#pragma once

class QWindow;

namespace desktop {

// A window of fixed size (its minimum size is its maximum) does not stay
// maximised or full screen; minimising stays possible. Watching the same
// window twice does nothing more; a window whose size is free is left alone.
//
// - Full screen (asked by the desktop or by the window itself) is left at
//   once, in the same request burst: a desktop shows a smaller window in its
//   full-screen state as it is.
// - Maximised is different under Wayland: a desktop that grants it holds the
//   client to exactly the maximised size (weston cuts a client off whose
//   next frame has another size), and a title-bar button of the toolkit asks
//   for it without the window being able to refuse. So from the request on,
//   the size limits are lifted until the window is back: the desktop's
//   maximised size is answered with a frame of that size, then the normal
//   state is asked for once that frame is out (and again after each later
//   frame, until the desktop grants it), and once the desktop reports the
//   normal state and the window has its own size again, the fixed size
//   holds again. A desktop that resizes the window while it is not
//   maximised (one that refused the maximise) finds the fixed size back at
//   once.
// - A desktop that gives the window another size while it is in the normal
//   state, where its size is the window's to choose (sway, once the window
//   has left a full-screen state), gets the fixed size back.
void KeepWindowStatesOfFixedSize(QWindow* window);

} // namespace desktop
