// The shell's crash hook: turns a panic, an uncaught exception or a fatal signal into one record of
// "panic.spool" in the crash directory, then hands over to whatever handled it before, and the process ends
// abnormally.
//
// Three ways in, each recording on the thread concerned:
// - `panic()`, for every place where the shell gives up (a failed set-up, a broken invariant);
// - the std::terminate handler, for exceptions that nobody caught;
// - SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, handled on an alternate signal stack. This path uses only
//   async-signal-safe calls and memory prepared at installation (texts, paths, the unwinder loaded).
// A thread records at most once: the abort that follows a recorded panic does not record again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "larkspin/core/crash_files.hpp"

namespace larkspin::desktop {

struct PanicHookSettings {
  std::filesystem::path crash_dir;
  std::optional<std::string> home;  // for scrubbing user paths; absent when none was found
  std::string version;
  std::string platform;
};

// Installs the hook for the rest of the process: the terminate handler, the five signal handlers, and an
// alternate signal stack for the calling thread. Later calls change nothing.
void install_panic_hook(PanicHookSettings settings);

bool panic_hook_installed();

// Records the panic (when the hook is installed), writes it to standard error, and aborts. Before
// installation it only writes the message to standard error and aborts.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

// Gives the calling thread its own alternate signal stack (once; a thread that already has one keeps it),
// so that a crash report is written even when the thread overflowed its stack. The stack is released when
// the thread ends. Threads of the shell call this when they start.
void prepare_thread_for_crash_reports();

// --- the record's texts, exposed for tests ----------------------------------------------------------------

// The location of a panic: the file path with user paths scrubbed, its last three pieces (split at "/" and
// "\", empty pieces kept) joined by "/", then ":" line ":" column; cleaned (line feeds become spaces) and
// cut to 200 characters.
std::string panic_location_text(std::string_view file, std::uint_least32_t line, std::uint_least32_t column,
                                const std::optional<std::string>& home);

// The record of a panic from its raw texts: each one scrubbed, cleaned and cut as the spool expects
// (version, platform, thread 64; location given already in its final form; message 1000 and backtrace 6000,
// both keeping line feeds).
core::SpoolRecord panic_record(const PanicHookSettings& settings, std::string_view thread,
                               std::string location, std::string_view message, std::string_view backtrace,
                               std::uint64_t at_ms);

// The calling thread's name for a record: "main" on the main thread, "<unnamed>" for a thread that was
// never named (its name is the one it inherited from the process) or has an empty name.
std::string current_thread_name();

}  // namespace larkspin::desktop
