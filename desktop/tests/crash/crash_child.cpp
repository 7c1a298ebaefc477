// A process that installs the crash hook and then ends in the way its first argument names, for the tests
// that check what the hook leaves in the crash directory.
//
//   larkspin_crash_child MODE CRASH_DIR [HOME]
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "crash/panic_hook.hpp"

namespace {

using larkspin::desktop::panic;

// The faults are the point here: the undefined-behaviour checks of sanitizer builds must not stop them first.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void write_through_null() {
  volatile int* volatile pointer = nullptr;
  *pointer = 1;
}

[[gnu::noinline, gnu::no_sanitize("undefined")]] int divide(int a, int b) {
  volatile int dividend = a;
  volatile int divisor = b;
  return dividend / divisor;
}

// Recurses until the stack runs out (the depth test only keeps the compiler from seeing an endless loop).
[[gnu::noinline]] int recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == -1) return 0;
  return recurse(depth + 1) + frame[0];
}

[[gnu::noinline]] void throw_runtime_error() { throw std::runtime_error("the widget store is gone"); }

void on_thread(bool named, void (*body)()) {
  std::thread worker([named, body] {
    if (named) pthread_setname_np(pthread_self(), "worker-7");
    larkspin::desktop::prepare_thread_for_crash_reports();
    body();
  });
  worker.join();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: larkspin_crash_child MODE CRASH_DIR [HOME]\n");
    return 2;
  }
  std::string mode = argv[1];
  std::optional<std::string> home;
  if (argc > 3) home = argv[3];

  if (mode == "panic-before-install") panic("too early");

  larkspin::desktop::install_panic_hook({argv[2], home, "0.1.33", "linux"});

  if (mode == "panic") panic("set-up failed: a window config named `main`");
  if (mode == "panic-home") {
    panic("cannot open " + *home + "/notes/today.txt\tor /home/bob/x\nsecond line " + std::string(1500, 'z'));
  }
  if (mode == "exception") throw_runtime_error();
  if (mode == "exception-int") throw 42;
  if (mode == "terminate") std::terminate();
  if (mode == "segv") write_through_null();
  if (mode == "segv-kill") ::kill(::getpid(), SIGSEGV);
  if (mode == "abort") std::abort();
  if (mode == "ill") __builtin_trap();
  if (mode == "fpe") std::printf("%d\n", divide(1, 0));
  if (mode == "bus") ::raise(SIGBUS);
  if (mode == "stack-overflow") std::printf("%d\n", recurse(0));
  if (mode == "thread-named-segv") on_thread(true, write_through_null);
  if (mode == "thread-unnamed-panic") on_thread(false, [] { panic("worker gave up"); });
  if (mode == "thread-named-panic") on_thread(true, [] { panic("worker gave up"); });
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 3;
}
