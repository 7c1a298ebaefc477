// The tray item: a StatusNotifierItem of our own over GDBus, with its menu as com.canonical.dbusmenu. The
// GtkStatusIcon that stands in while no StatusNotifierWatcher is on the session bus is
// tray_status_icon_gtk.cpp.
//
// pkg-config: gtk+-3.0 (GDBus comes with gio)
#include "platform/gtk/internal.hpp"

namespace larkspin::platform::gtk {

namespace {

// Publishes the tray item as two objects on the session bus, one for the icon and one for its
// menu, and answers hosts from the current contents of m_spec. Hosts pull their data: a setter
// stores the new value first and then emits a signal, upon which the host asks again through the
// property or layout callbacks. Clicks travel the other way, from a D-Bus method call to the
// handlers in m_spec. A watch on the watcher's name decides whether the item registers itself or
// the fallback icon is shown, and both routes share m_spec and select().
constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* MENU_PATH = "/MenuBar";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";
constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";

// GDBus checks incoming calls against this description before they reach the callbacks, so the
// handlers can unpack their parameters without testing the types. The values they build must match
// it too: a type changed here has to change in the matching g_variant_new format string as well.
constexpr const char* INTROSPECTION = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>
)XML";

// Parsed on the first call and kept for the life of the process, because the interface
// descriptions looked up in it belong to this node. Null if the XML does not parse, which the
// constructor treats like a missing bus.
GDBusNodeInfo* introspection() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  return info;
}

// Menu item ids on the bus: 0 is the root, item i of the menu is i + 1.
GVariant* item_properties(const TrayMenuItem& item) {
  // The result is a floating variant, which the "@a{sv}" in the callers' format strings takes
  // over. Both menu_layout() and GetGroupProperties use it, so a host sees the same properties
  // whichever way it asks.
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(item.text.c_str()));
  g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  return g_variant_builder_end(&props);
}

}  // namespace

// Each registration below passes `this` as its callback data, so the object has to stay at one
// address for as long as they are in force. Without a bus connection or a parsed description there
// is nothing to watch, and the fallback icon is shown right away.
GtkTrayIcon::GtkTrayIcon(TraySpec spec) : m_spec(std::move(spec)) {
  // A blocking call. The connection is the process's shared one, and this holds one reference to
  // it; it is null when no session bus can be reached.
  m_bus = ObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (m_bus && introspection() != nullptr) {
    static const GDBusInterfaceVTable item_vtable{on_item_method, on_item_property, nullptr, {}};
    static const GDBusInterfaceVTable menu_vtable{on_menu_method, on_menu_property, nullptr, {}};
    // Both objects are exported before the watch starts, so that a host which hears of the item
    // through register_with_watcher() finds its properties and menu already there.
    m_item_object = BusObject(
        m_bus.get(),
        g_dbus_connection_register_object(m_bus.get(), ITEM_PATH,
                                          g_dbus_node_info_lookup_interface(introspection(), ITEM_INTERFACE),
                                          &item_vtable, this, nullptr, nullptr));
    m_menu_object = BusObject(
        m_bus.get(),
        g_dbus_connection_register_object(m_bus.get(), MENU_PATH,
                                          g_dbus_node_info_lookup_interface(introspection(), MENU_INTERFACE),
                                          &menu_vtable, this, nullptr, nullptr));
    // GDBus calls one of the two callbacks for the name's present state as well as for later
    // changes. That first call picks between registering and the fallback, so this branch need not
    // choose by itself.
    m_watch =
        NameWatch(g_bus_watch_name_on_connection(m_bus.get(), WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                 on_watcher_appeared, on_watcher_vanished, this, nullptr));
  } else {
    show_fallback(true);
  }
}

// The members let go in the order they are declared in reverse (internal.hpp).
GtkTrayIcon::~GtkTrayIcon() = default;

// The text is stored before the signals go out, since they carry no value and hosts read the
// property again in answer. Both signals are needed because the one text is served as Title and as
// ToolTip.
Status GtkTrayIcon::set_tooltip(const std::string& text) {
  m_spec.tooltip = text;
  emit_item_signal("NewToolTip");
  emit_item_signal("NewTitle");
  update_fallback_tooltip();
  return core::Done{};
}

Status GtkTrayIcon::set_menu(const std::vector<TrayMenuItem>& items) {
  m_spec.menu = items;
  // Raised before the signal, so that LayoutUpdated and the GetLayout reply that follows it carry
  // the same number. With the revision at 4, the signal says 5 and the next GetLayout answers 5
  // with the new items.
  ++m_revision;
  if (m_bus && m_menu_object) {
    // Parent 0 is the root: the host is told that the whole menu changed, not a single branch. A
    // null destination makes the signal a broadcast.
    g_dbus_connection_emit_signal(m_bus.get(), nullptr, MENU_PATH, MENU_INTERFACE, "LayoutUpdated",
                                  g_variant_new("(ui)", m_revision, 0), nullptr);
  }
  // A fallback icon that exists but is hidden gets the new menu too, so it is up to date if the
  // watcher goes away later.
  if (m_status_icon) rebuild_fallback_menu();
  return core::Done{};
}

// Takes the position in m_spec.menu counted from 0, not the bus id. The bus handlers subtract 1
// first, while the fallback menu passes its index as it is. Out of range is ignored, which covers
// a click on the root (0 - 1 = -1) and a late click on a menu that has since become shorter.
void GtkTrayIcon::select(int item_index) {
  if (item_index < 0 || item_index >= static_cast<int>(m_spec.menu.size())) return;
  // Copied: the handler may replace the menu.
  std::string id = m_spec.menu[static_cast<std::size_t>(item_index)].id;
  if (m_spec.on_menu_event) m_spec.on_menu_event(id);
}

// Only for the item's signals without arguments: the parameters are always null, so NewStatus,
// which carries a string, cannot go through here. Does nothing when the item is not on the bus.
void GtkTrayIcon::emit_item_signal(const char* name) {
  if (!m_bus || !m_item_object) return;
  g_dbus_connection_emit_signal(m_bus.get(), nullptr, ITEM_PATH, ITEM_INTERFACE, name, nullptr, nullptr);
}

// Gives an array with one picture, or an empty array when there is no icon or its pixels are too
// few for its size. The property has to have a value of this type in either case.
GVariant* GtkTrayIcon::icon_pixmaps() const {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  // Four bytes a pixel: a 32 by 32 icon needs at least 4096 bytes.
  if (const auto& icon = m_spec.icon;
      icon && icon->rgba.size() >= std::size_t(icon->width * icon->height * 4)) {
    // ARGB32 in network byte order.
    std::vector<guint8> argb(icon->rgba.size());
    // Moves alpha from the end of each pixel to its front. The RGBA bytes 10 20 30 255 become 255
    // 10 20 30, in that byte order on any machine, so no swapping by endianness is needed.
    for (std::size_t i = 0; i + 3 < icon->rgba.size(); i += 4) {
      argb[i] = icon->rgba[i + 3];
      argb[i + 1] = icon->rgba[i];
      argb[i + 2] = icon->rgba[i + 1];
      argb[i + 3] = icon->rgba[i + 2];
    }
    // Copies the bytes, so argb may go at the end of the block. The builder's "@ay" then takes
    // over the floating variant.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", icon->width, icon->height, bytes);
  }
  return g_variant_builder_end(&pixmaps);
}

// Builds the (id, properties, children) triple of the root, with one such triple for each item.
// The menu is flat, so each item's own list of children is empty.
GVariant* GtkTrayIcon::menu_layout() const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (std::size_t i = 0; i < m_spec.menu.size(); ++i) {
    // The id is the position plus 1, because 0 is the root's: m_spec.menu[0] goes out as id 1.
    // item_at() and the calls to select() undo this shift, so all of them must change together.
    GVariant* child =
        g_variant_new("(i@a{sv}@av)", static_cast<gint32>(i + 1), item_properties(m_spec.menu[i]),
                      g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    // The "v" wraps the triple in a variant, as the children array is "av" and not an array of
    // triples.
    g_variant_builder_add(&children, "v", child);
  }
  GVariantBuilder root;
  g_variant_builder_init(&root, G_VARIANT_TYPE("a{sv}"));
  // Tells the host that the root has children to show as a menu.
  g_variant_builder_add(&root, "{sv}", "children-display", g_variant_new_string("submenu"));
  return g_variant_new("(i@a{sv}@av)", 0, g_variant_builder_end(&root), g_variant_builder_end(&children));
}

void GtkTrayIcon::on_item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                                 gpointer data) {
  auto* self = static_cast<GtkTrayIcon*>(data);
  // Answered before the handler runs, so the host does not wait for whatever the application does
  // on a click. This gives up the invocation, which must not be touched afterwards.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // A host calls Activate for a left click and SecondaryActivate for a middle click; it opens the menu
  // itself for a right click.
  TrayIconEvent event;
  if (g_strcmp0(method, "Activate") == 0) {
    event.button = MouseButton::Left;
  } else if (g_strcmp0(method, "SecondaryActivate") == 0) {
    event.button = MouseButton::Middle;
  } else {
    // ContextMenu and Scroll end here: they have had their reply, and no event is passed on.
    return;
  }
  // The host reports a finished click and no separate press, so the event is given as the button's
  // release.
  event.kind = TrayIconEvent::Kind::Click;
  event.state = ButtonState::Up;
  if (self->m_spec.on_icon_event) self->m_spec.on_icon_event(event);
}

// Each branch must return the type declared in INTROSPECTION. The names that reach the end are all
// of type "s", which is why one empty string can serve them; a new property of another type needs
// a branch of its own.
GVariant* GtkTrayIcon::on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* name, GError**, gpointer data) {
  auto* self = static_cast<GtkTrayIcon*>(data);
  std::string_view property(name);
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(("app.tidewren.desktop." + self->m_spec.id).c_str());
  if (property == "Title") return g_variant_new_string(self->m_spec.tooltip.c_str());
  if (property == "Status") return g_variant_new_string("Active");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconPixmap") return self->icon_pixmaps();
  if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
  }
  if (property == "ToolTip") {
    // The fields are icon name, icon pictures, title and description. The text goes out as the
    // title and the rest stays empty.
    return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         self->m_spec.tooltip.c_str(), "");
  }
  if (property == "ItemIsMenu") return g_variant_new_boolean(self->m_spec.menu_on_left_click);
  if (property == "Menu") return g_variant_new_object_path(MENU_PATH);
  // IconName, OverlayIconName, AttentionIconName, AttentionMovieName: none.
  return g_variant_new_string("");
}

void GtkTrayIcon::on_menu_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                 gpointer data) {
  auto* self = static_cast<GtkTrayIcon*>(data);
  std::string_view name(method);
  // Turns a bus id into the item, or null for the root and for ids past the end. With three items,
  // 1 to 3 are found while 0 and 4 are not. The pointer leads into m_spec.menu and holds only
  // until the menu is replaced.
  auto item_at = [self](gint32 id) -> const TrayMenuItem* {
    if (id < 1 || id > static_cast<gint32>(self->m_spec.menu.size())) return nullptr;
    return &self->m_spec.menu[static_cast<std::size_t>(id - 1)];
  };
  if (name == "GetLayout") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", self->m_revision, self->menu_layout()));
  } else if (name == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(aias)", &ids, nullptr);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    while (g_variant_iter_loop(ids, "i", &id)) {
      // Ids without an item are left out of the reply rather than failing the whole call, as a
      // host may still ask for items of an earlier menu.
      if (const TrayMenuItem* item = item_at(id))
        g_variant_builder_add(&out, "(i@a{sv})", id, item_properties(*item));
    }
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const gchar* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    const TrayMenuItem* item = item_at(id);
    // An invocation gets exactly one reply, so the error path has to return before the normal one.
    if (item == nullptr || g_strcmp0(property, "label") != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error",
                                                 "no such property");
      return;
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(v)", g_variant_new_string(item->text.c_str())));
  } else if (name == "Event") {
    gint32 id = 0;
    const gchar* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    // Worked out before the reply, since `event` points into the call's parameters and the reply
    // gives up the invocation. The click is then acted on last, so the host is not held up by the
    // handler.
    bool clicked = g_strcmp0(event, "clicked") == 0;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (clicked) self->select(id - 1);
  } else if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    // Clicks are collected first and run after the reply. The loop frees or replaces event_data
    // and the borrowed string at each step, so only the ids are kept.
    std::vector<gint32> clicked;
    gint32 id = 0;
    const gchar* event = nullptr;
    GVariant* event_data = nullptr;
    guint32 timestamp = 0;
    while (g_variant_iter_loop(events, "(i&svu)", &id, &event, &event_data, &timestamp)) {
      if (g_strcmp0(event, "clicked") == 0) clicked.push_back(id);
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    for (gint32 item : clicked) self->select(item - 1);
  } else if (name == "AboutToShow") {
    // False means the host need not fetch the layout again before opening the menu: set_menu() has
    // already announced each change.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               method);
  }
}

// The last line answers IconThemePath with an empty string array, its declared type "as".
GVariant* GtkTrayIcon::on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                        const gchar* name, GError**, gpointer) {
  std::string_view property(name);
  if (property == "Version") return g_variant_new_uint32(3);
  if (property == "TextDirection") return g_variant_new_string("ltr");
  if (property == "Status") return g_variant_new_string("normal");
  return g_variant_new_strv(nullptr, 0);  // IconThemePath
}

// Gives the watcher the connection's unique name instead of a well-known one, so no name has to be
// owned. By convention the item is then looked for at /StatusNotifierItem, which ITEM_PATH must
// therefore remain. The call is sent without a callback, and its outcome is not waited for.
void GtkTrayIcon::register_with_watcher() {
  const gchar* unique_name = g_dbus_connection_get_unique_name(m_bus.get());
  if (unique_name == nullptr) return;
  g_dbus_connection_call(m_bus.get(), WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", unique_name), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

// Runs at each appearance, not only the first: a watcher that was restarted knows nothing of
// earlier registrations. The fallback is hidden first, so that the two icons do not stand side by
// side.
void GtkTrayIcon::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  auto* self = static_cast<GtkTrayIcon*>(data);
  self->show_fallback(false);
  self->register_with_watcher();
}

void GtkTrayIcon::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<GtkTrayIcon*>(data)->show_fallback(true);
}

}  // namespace larkspin::platform::gtk
