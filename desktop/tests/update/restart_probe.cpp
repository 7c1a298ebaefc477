// Restarts itself through the updater's default restart, then, in the restarted process, writes what it
// was started as to the report file named by its first argument.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "update/tools/signing.hpp"
#include "update/updater.hpp"

using namespace larkspin::desktop::update;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (std::getenv("LARKSPIN_PROBE_RESTARTED")) {
    std::ofstream report(argv[1]);
    report << std::filesystem::read_symlink("/proc/self/exe").string() << "\n";
    for (int i = 0; i < argc; ++i) report << argv[i] << "\n";
    return 0;
  }
  ::setenv("LARKSPIN_PROBE_RESTARTED", "1", 1);
  // No directory given: the updater takes the running executable's.
  UpdaterBuilder builder(
      UpdaterSettings{"0.1.33", {}, signing::public_key_base64(signing::generate_key()), true, std::nullopt});
  auto updater = builder.build();
  if (!updater.ok()) return 3;
  Error failed = updater.value().release("0.1.34", "https://127.0.0.1/unused", "").restart();
  std::fprintf(stderr, "%s\n", failed.message.c_str());
  return 4;
}
