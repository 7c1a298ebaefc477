// The tray item: a StatusNotifierItem through libayatana-appindicator3.
//
// pkg-config: ayatana-appindicator3-0.1
// The indicator shows its menu on every click and reports no left click, so on_icon_event is never called
// by this backend.
#include <glib/gstdio.h>

#include "platform/gtk/internal.hpp"

namespace larkspin::platform::gtk {

namespace {

// Writes the icon as a PNG under the runtime directory, where the indicator can name it. Returns the
// directory, or nothing when it could not be written.
std::optional<std::string> write_icon(const std::string& id, const Image& icon) {
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() < std::size_t(icon.width * icon.height * 4)) {
    return std::nullopt;
  }
  gchar* dir = g_build_filename(g_get_user_runtime_dir(), "app.tidewren.desktop", "tray", nullptr);
  std::string dir_text = dir;
  g_free(dir);
  if (g_mkdir_with_parents(dir_text.c_str(), 0700) != 0) return std::nullopt;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                               icon.height, icon.width * 4, nullptr, nullptr);
  std::string file = dir_text + "/tray-" + id + ".png";
  gboolean saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  if (!saved) return std::nullopt;
  return dir_text;
}

}  // namespace

GtkTrayIcon::GtkTrayIcon(TraySpec spec) : m_spec(std::move(spec)) {
  std::string indicator_id = "app.tidewren.desktop." + m_spec.id;
  // The icon is named by its absolute file path. With an icon-theme path of our own the library's idle
  // handler read invalid memory (seen under AddressSanitizer), so none is set.
  std::optional<std::string> icon_dir = m_spec.icon ? write_icon(m_spec.id, *m_spec.icon) : std::nullopt;
  std::string icon_name = icon_dir ? *icon_dir + "/tray-" + m_spec.id + ".png" : "application-x-executable";
  m_indicator =
      app_indicator_new(indicator_id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_ACTIVE);
  (void)set_tooltip(m_spec.tooltip);
  (void)set_menu(m_spec.menu);
}

GtkTrayIcon::~GtkTrayIcon() {
  if (m_indicator != nullptr) {
    app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(m_indicator);
  }
}

Status GtkTrayIcon::set_tooltip(const std::string& text) {
  m_spec.tooltip = text;
  app_indicator_set_title(m_indicator, text.c_str());
  return Status::ok();
}

void GtkTrayIcon::on_item_activate(GtkMenuItem*, gpointer data) {
  auto* entry = static_cast<std::pair<GtkTrayIcon*, std::string>*>(data);
  if (entry->first->m_spec.on_menu_event) entry->first->m_spec.on_menu_event(entry->second);
}

Status GtkTrayIcon::set_menu(const std::vector<TrayMenuItem>& items) {
  GtkWidget* menu = gtk_menu_new();
  std::vector<std::unique_ptr<std::pair<GtkTrayIcon*, std::string>>> ids;
  for (const TrayMenuItem& item : items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    ids.push_back(std::make_unique<std::pair<GtkTrayIcon*, std::string>>(this, item.id));
    g_signal_connect(entry, "activate", G_CALLBACK(on_item_activate), ids.back().get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  app_indicator_set_menu(m_indicator, GTK_MENU(menu));
  // The old menu (and the ids its items point to) go only after the indicator has the new one.
  m_menu = ObjectRef<GtkWidget>::share(menu);
  m_item_ids = std::move(ids);
  m_spec.menu = items;
  return Status::ok();
}

}  // namespace larkspin::platform::gtk
