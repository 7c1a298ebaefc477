// A stand-in for the desktop's notification server in the integration tests: owns
// org.freedesktop.Notifications on the session bus, prints one line for every Notify call, and, when a
// test calls its own method Invoke, emits ActionInvoked from its connection the way a server does when
// the user clicks a notification.
//
//   watching                                              the name is owned
//   notify id=ID app=APP title=TITLE actions=K1|L1|... hints=NAME=VALUE|...   a Notify call (string hints)
//
// The test's method: org.larkspin.TestNotifications.Invoke (u id, s action_key) emits
// org.freedesktop.Notifications.ActionInvoked (id, action_key), then answers.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* PATH = "/org/freedesktop/Notifications";

constexpr const char* INTROSPECTION = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg name="capabilities" type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/>
      <arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/>
      <arg name="spec_version" type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg name="id" type="u"/><arg name="action_key" type="s"/></signal>
    <signal name="NotificationClosed"><arg name="id" type="u"/><arg name="reason" type="u"/></signal>
  </interface>
  <interface name="org.larkspin.TestNotifications">
    <method name="Invoke">
      <arg name="id" type="u" direction="in"/>
      <arg name="action_key" type="s" direction="in"/>
    </method>
  </interface>
</node>
)XML";

GDBusNodeInfo* g_info = nullptr;
// Ids start above 1 so that a client that ignores the answer and guesses is caught out.
guint32 g_next_id = 41;

std::string notify_line(guint32 id, GVariant* parameters) {
  const gchar* app = nullptr;
  const gchar* summary = nullptr;
  const gchar* body = nullptr;
  GVariant* actions = nullptr;
  GVariant* hints = nullptr;
  g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, nullptr, nullptr, &summary, &body, &actions,
                &hints, nullptr);
  std::string line = "notify id=" + std::to_string(id) + " app=" + app + " title=" + summary + " actions=";
  gsize count = 0;
  const gchar** keys = g_variant_get_strv(actions, &count);
  for (gsize i = 0; i < count; ++i) line += std::string(i ? "|" : "") + keys[i];
  g_free(keys);
  line += " hints=";
  GVariantIter iter;
  g_variant_iter_init(&iter, hints);
  const gchar* name = nullptr;
  GVariant* value = nullptr;
  bool first = true;
  while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
    line += std::string(first ? "" : "|") + name + "=";
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) line += g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    first = false;
  }
  g_variant_unref(actions);
  g_variant_unref(hints);
  return line;
}

void on_method(GDBusConnection* connection, const gchar*, const gchar*, const gchar* interface,
               const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "Notify") == 0) {
    guint32 id = g_next_id++;
    std::printf("%s\n", notify_line(id, parameters).c_str());
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    const gchar* capabilities[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "test-notifications", "larkspin", "1", "1.2"));
  } else if (g_strcmp0(interface, "org.larkspin.TestNotifications") == 0 &&
             g_strcmp0(method, "Invoke") == 0) {
    guint32 id = 0;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &key);
    g_dbus_connection_emit_signal(connection, nullptr, PATH, "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", id, key), nullptr);
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

void on_bus(GDBusConnection* connection, const gchar*, gpointer) {
  static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
  for (int i = 0; g_info->interfaces[i] != nullptr; ++i) {
    g_dbus_connection_register_object(connection, PATH, g_info->interfaces[i], &vtable, nullptr, nullptr,
                                      nullptr);
  }
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  std::printf("watching\n");
  std::fflush(stdout);
}

void on_lost(GDBusConnection*, const gchar*, gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}  // namespace

int main() {
  g_info = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus,
                 on_name, on_lost, loop, nullptr);
  g_main_loop_run(loop);
  return 1;
}
