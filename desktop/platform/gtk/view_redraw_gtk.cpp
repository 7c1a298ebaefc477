// pkg-config: gtk+-3.0 webkit2gtk-4.1
#include "platform/gtk/view_redraw_gtk.hpp"

#include <gtk/gtk.h>

namespace larkspin::platform::gtk {

namespace {

// The GdkWindow's data key of its queued draw (the idle source's id).
constexpr const char* QUEUED_DRAW = "larkspin-queued-draw";

// The window's size and its allocation differ between a resize and the frame clock's layout phase.
bool resize_pending(GdkWindow* toplevel) {
  gpointer user_data = nullptr;
  gdk_window_get_user_data(toplevel, &user_data);
  if (!GTK_IS_WIDGET(user_data)) return true;
  GtkWidget* widget = GTK_WIDGET(user_data);
  return gtk_widget_get_allocated_width(widget) != gdk_window_get_width(toplevel) ||
         gtk_widget_get_allocated_height(widget) != gdk_window_get_height(toplevel);
}

gboolean draw_now(gpointer data) {
  auto* window = static_cast<GdkWindow*>(data);
  g_object_set_data(G_OBJECT(window), QUEUED_DRAW, nullptr);
  if (gdk_window_is_destroyed(window)) return G_SOURCE_REMOVE;
  GdkWindow* toplevel = gdk_window_get_toplevel(window);
  if (!gdk_window_is_viewable(toplevel) || resize_pending(toplevel)) return G_SOURCE_REMOVE;
  // Deprecated in favour of the frame clock, but still the toolkit's own path to paint a window's
  // invalid area (the frame clock's paint phase calls the same), and the one way to paint it now.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_updates(toplevel, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gdk_display_flush(gdk_window_get_display(toplevel));
  return G_SOURCE_REMOVE;
}

void on_invalidate(GdkWindow* window, cairo_region_t*) {
  if (g_object_get_data(G_OBJECT(window), QUEUED_DRAW) != nullptr) return;
  // Above the frame clock's paint (GDK_PRIORITY_REDRAW), so this comes first when both are due.
  guint id = g_idle_add_full(GDK_PRIORITY_REDRAW - 10, draw_now, g_object_ref(window), g_object_unref);
  g_object_set_data(G_OBJECT(window), QUEUED_DRAW, GUINT_TO_POINTER(id));
}

void on_realize(GtkWidget* view, gpointer) {
  GdkWindow* window = gtk_widget_get_window(view);
  if (window != nullptr) gdk_window_set_invalidate_handler(window, on_invalidate);
}

}  // namespace

void draw_view_updates_at_once(WebKitWebView* view) {
  g_signal_connect(view, "realize", G_CALLBACK(on_realize), nullptr);
  if (gtk_widget_get_realized(GTK_WIDGET(view))) on_realize(GTK_WIDGET(view), nullptr);
}

}  // namespace larkspin::platform::gtk
