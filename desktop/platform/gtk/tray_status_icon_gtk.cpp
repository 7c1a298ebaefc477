// The tray's stand-in while no StatusNotifierWatcher is on the session bus: a GtkStatusIcon (XEmbed tray),
// whose "activate" is the left click and whose "popup-menu" shows the tray menu. Deprecated in GTK 3, with
// no successor there.
//
// pkg-config: gtk+-3.0
#include "platform/gtk/internal.hpp"

namespace larkspin::platform::gtk {

// Creates the fallback icon the first time it is wanted and from then on only shows or hides it,
// so its signal connections are made once. Title, tooltip and menu are taken from m_spec at
// creation; later changes arrive through update_fallback_tooltip() and rebuild_fallback_menu().
// Clicks on the icon and its menu items lead to the same handlers as those from the bus. The
// pixbuf does not copy the icon's pixels, so m_spec.icon must keep them in place while the status
// icon uses it.
void GtkTrayIcon::show_fallback(bool shown) {
  if (!shown) {
    if (m_status_icon) gtk_status_icon_set_visible(m_status_icon.get(), FALSE);
    return;
  }
  if (!m_status_icon) {
    if (const auto& icon = m_spec.icon;
        icon && icon->rgba.size() >= std::size_t(icon->width * icon->height * 4)) {
      auto pixbuf = ObjectRef<GdkPixbuf>::adopt(
          gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height,
                                   icon->width * 4, nullptr, nullptr));
      m_status_icon = ObjectRef<GtkStatusIcon>::adopt(gtk_status_icon_new_from_pixbuf(pixbuf.get()));
    } else {
      m_status_icon =
          ObjectRef<GtkStatusIcon>::adopt(gtk_status_icon_new_from_icon_name("application-x-executable"));
    }
    gtk_status_icon_set_title(m_status_icon.get(), m_spec.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(m_status_icon.get(), m_spec.tooltip.c_str());
    m_status_icon_signals.emplace_back(m_status_icon.get(), "activate", G_CALLBACK(on_status_icon_activate),
                                       this);
    m_status_icon_signals.emplace_back(m_status_icon.get(), "popup-menu", G_CALLBACK(on_status_icon_popup),
                                       this);
    rebuild_fallback_menu();
  }
  gtk_status_icon_set_visible(m_status_icon.get(), TRUE);
}

void GtkTrayIcon::update_fallback_tooltip() {
  if (m_status_icon) gtk_status_icon_set_tooltip_text(m_status_icon.get(), m_spec.tooltip.c_str());
}

void GtkTrayIcon::rebuild_fallback_menu() {
  // The old menu's connections go first, then the old menu and the data its items pointed at.
  m_fallback_item_signals.clear();
  auto menu = ObjectRef<GtkWidget>::adopt(gtk_menu_new());
  std::vector<std::unique_ptr<std::pair<GtkTrayIcon*, int>>> items;
  std::vector<SignalConnection> signals;
  for (std::size_t i = 0; i < m_spec.menu.size(); ++i) {
    GtkWidget* entry = gtk_menu_item_new_with_label(m_spec.menu[i].text.c_str());
    // Each pair is allocated on its own because its address is the callback data: the vector may
    // move its elements as it grows, but the pairs stay put. The index counts from 0, as select()
    // expects.
    items.push_back(std::make_unique<std::pair<GtkTrayIcon*, int>>(this, static_cast<int>(i)));
    signals.emplace_back(entry, "activate", G_CALLBACK(on_fallback_item), items.back().get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), entry);
  }
  gtk_widget_show_all(menu.get());
  // The old menu is let go before the pairs its items pointed at. The new pairs and connections
  // move over without changing the addresses GTK was given.
  m_fallback_menu = std::move(menu);
  m_fallback_items = std::move(items);
  m_fallback_item_signals = std::move(signals);
}

void GtkTrayIcon::on_status_icon_activate(GtkStatusIcon*, gpointer data) {
  auto* self = static_cast<GtkTrayIcon*>(data);
  TrayIconEvent event;
  event.kind = TrayIconEvent::Kind::Click;
  event.button = MouseButton::Left;
  event.state = ButtonState::Up;
  if (self->m_spec.on_icon_event) self->m_spec.on_icon_event(event);
}

// With no trigger event given, GTK takes the one being handled, so the button and time arguments
// are not needed.
void GtkTrayIcon::on_status_icon_popup(GtkStatusIcon*, guint, guint, gpointer data) {
  auto* self = static_cast<GtkTrayIcon*>(data);
  if (self->m_fallback_menu) gtk_menu_popup_at_pointer(GTK_MENU(self->m_fallback_menu.get()), nullptr);
}

// The item's text plays no part: the stored index goes to select(), which checks it against the
// current menu.
void GtkTrayIcon::on_fallback_item(GtkMenuItem*, gpointer data) {
  auto* entry = static_cast<std::pair<GtkTrayIcon*, int>*>(data);
  entry->first->select(entry->second);
}

}  // namespace larkspin::platform::gtk
