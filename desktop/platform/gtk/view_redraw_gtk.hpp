// When the web view's new frame reaches the window.
#pragma once

#include <webkit2/webkit2.h>

namespace larkspin::platform::gtk {

// Draws what the web process hands over as soon as it arrives, not at the window's next frame.
//
// Without compositing the engine copies each frame of the page into the view and asks for a redraw; GTK
// draws it at its frame clock's next tick, which it keeps at least a refresh interval after the last one
// (about 17 ms), whatever the page's own frames are. A page that draws often (messages coming in, a
// scroll) thus has each of its frames wait up to a whole tick, 8 ms on average, before it is on the
// display. This draws the window in the first idle moment after the view is invalidated instead, above
// the frame clock's own priority, unless the window is being resized (that waits for the frame clock's
// layout, as before).
//
// Only for a view that draws without compositing: there the web process paints on its own schedule and
// never waits for the window's draw. A composited view's frames are paced by the window's frame clock (the
// web process renders its next frame once the last one is drawn), and drawing each at once would let it
// render as fast as it can.
void draw_view_updates_at_once(WebKitWebView* view);

}  // namespace larkspin::platform::gtk
