// The GTK 3 + WebKitGTK 4.1 backend. Standard types only, so the shell can build it without GTK headers.
#pragma once

#include <memory>

#include "platform/application.hpp"

namespace larkspin::platform::gtk {

// The application builder over GtkApplication. The process's own arguments are read from the system (the
// deep-link role reads launch links from them; the single-instance role hands them to a running instance).
std::unique_ptr<AppBuilder> make_builder();

}  // namespace larkspin::platform::gtk
