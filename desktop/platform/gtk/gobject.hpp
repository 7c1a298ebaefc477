// RAII holders for GLib lifetimes: object references, signal connections and main-loop sources.
//
// pkg-config: gtk+-3.0 webkit2gtk-4.1 (this directory is the only one compiled with those include paths).
#pragma once

#include <gio/gio.h>
#include <glib-object.h>

#include <utility>

namespace larkspin::platform::gtk {

// An owning reference to a GObject. Floating references are sunk on adoption.
template <typename T>
class ObjectRef {
 public:
  ObjectRef() = default;
  // Takes over one reference (sinking it when floating).
  static ObjectRef adopt(T* object) {
    ObjectRef ref;
    if (object != nullptr) {
      if (g_object_is_floating(object)) g_object_ref_sink(object);
      ref.m_object = object;
    }
    return ref;
  }
  // Adds a reference of its own.
  static ObjectRef share(T* object) {
    ObjectRef ref;
    if (object != nullptr) ref.m_object = static_cast<T*>(g_object_ref_sink(object));
    return ref;
  }
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
  ObjectRef(ObjectRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  ObjectRef& operator=(ObjectRef&& other) noexcept {
    if (this != &other) {
      reset();
      m_object = std::exchange(other.m_object, nullptr);
    }
    return *this;
  }
  ~ObjectRef() { reset(); }

  void reset() {
    if (m_object != nullptr) g_object_unref(std::exchange(m_object, nullptr));
  }
  T* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};

// A signal handler that is disconnected when this goes away. The emitter is held weakly, so outliving it
// is harmless.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer emitter, const char* signal, GCallback callback, gpointer data,
                   GConnectFlags flags = GConnectFlags(0)) {
    g_weak_ref_init(&m_emitter, emitter);
    m_initialized = true;
    m_id = g_signal_connect_data(emitter, signal, callback, data, nullptr, flags);
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& other) noexcept { take(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      take(other);
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (!m_initialized) return;
    if (gpointer emitter = g_weak_ref_get(&m_emitter)) {
      if (m_id != 0 && g_signal_handler_is_connected(emitter, m_id))
        g_signal_handler_disconnect(emitter, m_id);
      g_object_unref(emitter);
    }
    g_weak_ref_clear(&m_emitter);
    m_initialized = false;
    m_id = 0;
  }

 private:
  void take(SignalConnection& other) {
    m_initialized = other.m_initialized;
    m_id = other.m_id;
    if (m_initialized) {
      gpointer emitter = g_weak_ref_get(&other.m_emitter);
      g_weak_ref_init(&m_emitter, emitter);
      if (emitter != nullptr) g_object_unref(emitter);
      g_weak_ref_clear(&other.m_emitter);
    }
    other.m_initialized = false;
    other.m_id = 0;
  }

  GWeakRef m_emitter{};
  gulong m_id = 0;
  bool m_initialized = false;
};

// A main-loop source that is removed when this goes away (unless it already ended).
class Source {
 public:
  Source() = default;
  explicit Source(guint id) : m_id(id) {}
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  Source(Source&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}
  Source& operator=(Source&& other) noexcept {
    if (this != &other) {
      remove();
      m_id = std::exchange(other.m_id, 0);
    }
    return *this;
  }
  ~Source() { remove(); }

  void remove() {
    if (m_id != 0) {
      if (GSource* source = g_main_context_find_source_by_id(nullptr, m_id)) {
        if (!g_source_is_destroyed(source)) g_source_remove(m_id);
      }
      m_id = 0;
    }
  }
  // The source ended by itself (its callback returned G_SOURCE_REMOVE): forget its id.
  void release() { m_id = 0; }

 private:
  guint m_id = 0;
};

// Something registered on a D-Bus connection under an id, released by `Release(connection, id)` when this
// goes away. Holds its connection, so the release always finds it.
template <void (*Release)(GDBusConnection*, guint)>
class BusRegistration {
 public:
  BusRegistration() = default;
  BusRegistration(GDBusConnection* bus, guint id) : m_id(id) {
    if (id != 0) m_bus = ObjectRef<GDBusConnection>::share(bus);
  }
  BusRegistration(const BusRegistration&) = delete;
  BusRegistration& operator=(const BusRegistration&) = delete;
  BusRegistration(BusRegistration&& other) noexcept
      : m_bus(std::move(other.m_bus)), m_id(std::exchange(other.m_id, 0)) {}
  BusRegistration& operator=(BusRegistration&& other) noexcept {
    if (this != &other) {
      reset();
      m_bus = std::move(other.m_bus);
      m_id = std::exchange(other.m_id, 0);
    }
    return *this;
  }
  ~BusRegistration() { reset(); }

  void reset() {
    if (m_id != 0 && m_bus) Release(m_bus.get(), m_id);
    m_id = 0;
    m_bus.reset();
  }
  explicit operator bool() const { return m_id != 0; }

 private:
  ObjectRef<GDBusConnection> m_bus;
  guint m_id = 0;
};

namespace detail {
inline void unregister_bus_object(GDBusConnection* bus, guint id) {
  g_dbus_connection_unregister_object(bus, id);
}
inline void unsubscribe_bus_signal(GDBusConnection* bus, guint id) {
  g_dbus_connection_signal_unsubscribe(bus, id);
}
}  // namespace detail

// An object exported on a D-Bus connection, unregistered when this goes away.
using BusObject = BusRegistration<detail::unregister_bus_object>;

// A signal subscription on a D-Bus connection (g_dbus_connection_signal_subscribe), ended when this goes
// away.
using BusSignal = BusRegistration<detail::unsubscribe_bus_signal>;

// A watch on a bus name (g_bus_watch_name_on_connection), ended when this goes away.
class NameWatch {
 public:
  NameWatch() = default;
  explicit NameWatch(guint id) : m_id(id) {}
  NameWatch(const NameWatch&) = delete;
  NameWatch& operator=(const NameWatch&) = delete;
  NameWatch(NameWatch&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}
  NameWatch& operator=(NameWatch&& other) noexcept {
    if (this != &other) {
      reset();
      m_id = std::exchange(other.m_id, 0);
    }
    return *this;
  }
  ~NameWatch() { reset(); }

  void reset() {
    if (m_id != 0) g_bus_unwatch_name(std::exchange(m_id, 0));
  }

 private:
  guint m_id = 0;
};

}  // namespace larkspin::platform::gtk
