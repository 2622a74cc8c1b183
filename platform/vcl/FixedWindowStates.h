#pragma once

class QWindow;

namespace vcl {

// A window of fixed size (its minimum size is its maximum) cannot fill the screen: the desktop asking it to be
// maximised or full screen (a title-bar button drawn by the toolkit, a
// compositor's command) is answered by returning to the normal state at
// once, in the same request burst. Under Wayland that matters: a client that
// acknowledges a maximised state with a buffer of another size is cut off by
// the compositor. Minimising stays possible. Watching the same window twice
// does nothing more; a window whose size is free again is left alone.
void KeepWindowStatesOfFixedSize(QWindow* window);

} // namespace vcl
