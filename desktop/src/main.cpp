// The executable's entry.
#include "platform/gtk/backend.hpp"
#include "platform/keychain.hpp"
#include "startup/startup.hpp"

namespace larkspin::desktop {

// Ends the process itself with the status of run_with, so control never returns to main.
void run() {
  std::unique_ptr<platform::AppBuilder> builder = platform::gtk::make_builder();
  int status = run_with(*builder, package::build_context, platform::gtk::make_secret_service_keychain());
  // std::exit does not destroy local objects, so the builder is destroyed by hand first.
  builder.reset();
  std::exit(status);
}

void binary_main() { run(); }

}  // namespace larkspin::desktop

int main() { larkspin::desktop::binary_main(); }
