#include "crash/panic_hook.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

#include "crash/run_marker.hpp"
#include "larkspin/core/report_text.hpp"
#include "log/log.hpp"

namespace larkspin::desktop {

namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t SIGNAL_COUNT = std::size(FATAL_SIGNALS);
constexpr std::size_t ALT_STACK_SIZE = 128 * 1024;
constexpr int MAX_FRAMES = 64;
constexpr std::size_t BACKTRACE_LIMIT = 6000;
constexpr std::size_t MESSAGE_LIMIT = 1000;
constexpr std::size_t SHORT_LIMIT = 64;
constexpr std::size_t LOCATION_LIMIT = 200;
constexpr std::string_view UNNAMED_THREAD = "<unnamed>";
constexpr std::string_view MAIN_THREAD = "main";
constexpr std::string_view NON_STRING_PAYLOAD = "<non-string panic payload>";
constexpr std::string_view ELLIPSIS = "\u2026";

// What the hook holds, prepared at installation and never changed or freed afterwards.
struct Hook {
  PanicHookSettings settings;
  std::string dir;
  std::string version;   // cleaned and cut for the spool line
  std::string platform;  // likewise
  struct sigaction previous[SIGNAL_COUNT] = {};
  std::terminate_handler previous_terminate = nullptr;
};

std::atomic<Hook*> g_hook{nullptr};
// The name the process started with: a thread that still carries it was never named.
char g_process_name[17] = {};
std::once_flag g_process_name_once;

// Set once the thread has written its record (or is past the point of writing one), so that the abort that
// follows does not record the same crash again.
thread_local volatile std::sig_atomic_t t_recorded = 0;

// --- fixed-size text buffers, usable in a signal handler
// ------------------------------------------------------

struct Buffer {
  char* data;
  std::size_t capacity;
  std::size_t size = 0;
  bool overflowed = false;

  void put(char c) {
    if (size < capacity) {
      data[size++] = c;
    } else {
      overflowed = true;
    }
  }
  void put(std::string_view text) {
    for (char c : text) put(c);
  }
  void put_decimal(std::uint64_t value) {
    char digits[20];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (count > 0) put(digits[--count]);
  }
  void put_hex(std::uintptr_t value) {
    char digits[16];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value > 0);
    while (count > 0) put(digits[--count]);
  }
  std::string_view view() const { return {data, size}; }
};

void read_process_name() {
  std::call_once(g_process_name_once, [] {
    int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t got = ::read(fd, g_process_name, sizeof g_process_name - 1);
    ::close(fd);
    if (got <= 0) return;
    std::size_t length = static_cast<std::size_t>(got);
    while (length > 0 && (g_process_name[length - 1] == '\n' || g_process_name[length - 1] == '\0')) --length;
    g_process_name[length] = '\0';
  });
}

// The calling thread's name, "main" or "<unnamed>", in printable ASCII (other bytes become "?").
void put_thread_name(Buffer& out) {
  if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid()) {
    out.put(MAIN_THREAD);
    return;
  }
  char name[17] = {};
  if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0 || name[0] == '\0' || std::strcmp(name, g_process_name) == 0) {
    out.put(UNNAMED_THREAD);
    return;
  }
  for (const char* c = name; *c != '\0'; ++c) out.put((*c >= 0x20 && *c < 0x7F) ? *c : '?');
}

// Text of a symbol or module name for the frame list. On the signal path the text is also kept free of path
// separators and non-ASCII bytes, so that nothing in it can need scrubbing.
void put_name(Buffer& out, const char* text, bool signal_safe) {
  for (const char* c = text; *c != '\0'; ++c) {
    unsigned char byte = static_cast<unsigned char>(*c);
    bool control = byte < 0x20 || byte == 0x7F;
    bool unsafe = signal_safe && (byte >= 0x80 || byte == '/' || byte == '\\');
    out.put(control || unsafe ? '?' : *c);
  }
}

const char* base_name(const char* path) {
  const char* last = path;
  for (const char* c = path; *c != '\0'; ++c)
    if (*c == '/') last = c + 1;
  return last;
}

// The calling thread's frames, from the `skip`-th on, one line each: "#n symbol+0xoffset (module+0xoffset)".
// Modules are named by their file name only. With `signal_safe`, symbols stay mangled and nothing allocates.
[[gnu::noinline]] void put_frames(Buffer& out, int skip, bool signal_safe) {
  void* frames[MAX_FRAMES];
  int count = ::backtrace(frames, MAX_FRAMES);
  for (int i = skip; i < count; ++i) {
    if (i > skip) out.put('\n');
    auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
    Dl_info info{};
    bool known = ::dladdr(frames[i], &info) != 0;
    out.put('#');
    out.put_decimal(static_cast<std::uint64_t>(i - skip));
    out.put(' ');
    if (known && info.dli_sname != nullptr && info.dli_saddr != nullptr) {
      char* demangled = nullptr;
      if (!signal_safe) {
        int status = 0;
        demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
      }
      put_name(out, demangled != nullptr ? demangled : info.dli_sname, signal_safe);
      std::free(demangled);
      out.put("+0x");
      out.put_hex(address - reinterpret_cast<std::uintptr_t>(info.dli_saddr));
    } else {
      out.put("0x");
      out.put_hex(address);
    }
    if (known && info.dli_fname != nullptr && *info.dli_fname != '\0') {
      out.put(" (");
      put_name(out, base_name(info.dli_fname), signal_safe);
      out.put("+0x");
      out.put_hex(address - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
      out.put(')');
    }
  }
}

std::string clean_short(std::string_view text, std::size_t limit) {
  return core::truncate_chars(core::sanitize_report_text(text, false), limit);
}

std::string clean_long(std::string_view text, const std::optional<std::string>& home, std::size_t limit) {
  std::optional<std::string_view> home_view;
  if (home) home_view = *home;
  return core::truncate_chars(core::sanitize_report_text(core::scrub_user_paths(text, home_view), true),
                              limit);
}

// --- the signal path
// -------------------------------------------------------------------------------------------

const char* io_step_name(core::IoStep step) {
  switch (step) {
    case core::IoStep::CreateDirectory:
      return "create directory";
    case core::IoStep::Open:
      return "open";
    case core::IoStep::Write:
      return "write";
    case core::IoStep::Close:
      return "close";
  }
  return "write";
}

std::string_view signal_name(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
  }
  return "signal";
}

std::string_view signal_description(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "segmentation fault";
    case SIGBUS:
      return "bus error";
    case SIGILL:
      return "illegal instruction";
    case SIGFPE:
      return "arithmetic exception";
    case SIGABRT:
      return "aborted";
  }
  return "fatal signal";
}

std::uint64_t wall_clock_ms() {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
}

// Working memory of the signal path: a thread prepared for crash reports has its own; any other thread
// takes the shared one, one at a time.
struct Scratch {
  char frames[BACKTRACE_LIMIT + 256];
  char line[4 * BACKTRACE_LIMIT + 4096];
};

Scratch g_shared_scratch;
std::atomic_flag g_shared_scratch_busy = ATOMIC_FLAG_INIT;

struct ThreadCrashMemory {
  void* base = nullptr;  // one mapping: a guard page, the alternate signal stack, the scratch memory
  std::size_t size = 0;
  bool owns_alt_stack = false;
  Scratch* scratch = nullptr;

  ~ThreadCrashMemory() {
    if (base == nullptr) return;
    if (owns_alt_stack) {
      stack_t disable{};
      disable.ss_flags = SS_DISABLE;
      ::sigaltstack(&disable, nullptr);
    }
    scratch = nullptr;
    ::munmap(base, size);
  }
};

thread_local ThreadCrashMemory t_crash_memory;

[[gnu::noinline]] void record_signal(const Hook& hook, int sig, const siginfo_t* info) {
  char message_bytes[160];
  Buffer message{message_bytes, sizeof message_bytes};
  message.put("fatal signal ");
  message.put(signal_name(sig));
  message.put(" (");
  message.put(signal_description(sig));
  message.put(")");
  if (info != nullptr && info->si_code > 0 && sig != SIGABRT) {  // raised by the processor, not sent
    message.put(" at address 0x");
    message.put_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
  }

  char location_bytes[32];
  Buffer location{location_bytes, sizeof location_bytes};
  location.put("<signal ");
  location.put(signal_name(sig));
  location.put(">");

  char thread_bytes[32];
  Buffer thread{thread_bytes, sizeof thread_bytes};
  put_thread_name(thread);

  Scratch* scratch = t_crash_memory.scratch;
  const bool shared = scratch == nullptr;
  if (shared) {
    while (g_shared_scratch_busy.test_and_set(std::memory_order_acquire)) ::sched_yield();
    scratch = &g_shared_scratch;
  }

  // Frames 0 to 2 are the hook's own; the list starts at the signal's trampoline, then the interrupted code.
  Buffer frames{scratch->frames, sizeof scratch->frames};
  put_frames(frames, 3, true);
  // The frame text is ASCII, so bytes are characters here.
  if (frames.overflowed || frames.size > BACKTRACE_LIMIT) {
    frames.size = BACKTRACE_LIMIT - 1;
    frames.overflowed = false;
    frames.put(ELLIPSIS);
  }

  // The core's writer owns the line format; the bounds above make a line too long for the scratch memory
  // impossible, and a cut line would not be a record.
  core::SpoolFields fields{wall_clock_ms(), hook.version,   hook.platform, thread.view(),
                           location.view(), message.view(), frames.view()};
  std::size_t length = core::write_spool_line(fields, scratch->line, sizeof scratch->line);
  core::IoStep step = core::IoStep::Write;
  int error = 0;
  bool written = false;
  if (length > 0) {
    core::IoResult appended = core::append_spool_line(hook.dir, std::string_view(scratch->line, length));
    written = appended.ok();
    if (!written) {
      step = appended.error().step;
      error = appended.error().os_error;
    }
  }
  if (shared) g_shared_scratch_busy.clear(std::memory_order_release);
  if (!written && length > 0) {
    char text_bytes[512];
    Buffer text{text_bytes, sizeof text_bytes};
    text.put("could not record a panic report: ");
    text.put(io_step_name(step));
    text.put(": ");
    if (error == 0) {
      text.put("no progress");
    } else {
      const char* description = ::strerrordesc_np(error);
      text.put(description != nullptr ? description : "unknown error");
      text.put(" (os error ");
      text.put_decimal(static_cast<std::uint64_t>(error));
      text.put(")");
    }
    log_line(text.view());
  }
}

std::size_t signal_index(int sig) {
  for (std::size_t i = 0; i < SIGNAL_COUNT; ++i)
    if (FATAL_SIGNALS[i] == sig) return i;
  return 0;
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  Hook* hook = g_hook.load(std::memory_order_acquire);
  if (hook == nullptr) return;
  if (t_recorded == 0) {
    t_recorded = 1;
    record_signal(*hook, sig, info);
  }

  // Hand over: the previous handler runs with the same information; whatever it does, the process then
  // ends by the signal's default action.
  struct sigaction previous = hook->previous[signal_index(sig)];
  ::sigaction(sig, &previous, nullptr);
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(sig, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(sig, &default_action, nullptr);
  ::raise(sig);  // delivered as soon as this handler returns
  errno = saved_errno;
}

// --- panics and uncaught exceptions ------------------------------------------------------------------------

[[gnu::noinline]] std::string capture_backtrace(int skip) {
  std::string text(4 * BACKTRACE_LIMIT, '\0');
  Buffer out{text.data(), text.size()};
  put_frames(out, skip + 1, false);
  text.resize(out.size);
  return text;
}

// Records one panic of the calling thread and returns the record.
[[gnu::noinline]] core::SpoolRecord record_panic(const Hook& hook, std::string_view message,
                                                 std::string location) {
  t_recorded = 1;
  std::string thread = current_thread_name();
  std::string backtrace = capture_backtrace(2);  // from panic() or the terminate handler on
  core::SpoolRecord record =
      panic_record(hook.settings, thread, std::move(location), message, backtrace, wall_clock_ms());
  if (auto appended = core::append_spool_record(hook.dir, record); !appended)
    log_line("could not record a panic report: " + appended.error().text());
  return record;
}

[[noreturn]] void on_terminate() {
  Hook* hook = g_hook.load(std::memory_order_acquire);
  if (hook != nullptr && t_recorded == 0) {
    std::string message(NON_STRING_PAYLOAD);
    if (std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& error) {
        message = error.what();
      } catch (const std::string& text) {
        message = text;
      } catch (const char* text) {
        message = text != nullptr ? text : NON_STRING_PAYLOAD;
      } catch (...) {
      }
    } else {
      message = "terminate called without an active exception";
    }
    record_panic(*hook, message, "<uncaught exception>");
  }
  if (hook != nullptr && hook->previous_terminate != nullptr) hook->previous_terminate();
  std::abort();
}

}  // namespace

void prepare_thread_for_crash_reports() {
  if (t_crash_memory.base != nullptr) return;
  std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t scratch_size = (sizeof(Scratch) + page - 1) / page * page;
  std::size_t total = page + ALT_STACK_SIZE + scratch_size;
  void* memory =
      ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  ::mprotect(memory, page, PROT_NONE);  // a guard page below the stack
  char* bytes = static_cast<char*>(memory);
  t_crash_memory.base = memory;
  t_crash_memory.size = total;
  t_crash_memory.scratch = reinterpret_cast<Scratch*>(bytes + page + ALT_STACK_SIZE);

  // A thread that already has an alternate stack (set up by a sanitizer runtime, say) keeps it.
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
  stack_t stack{};
  stack.ss_sp = bytes + page;
  stack.ss_size = ALT_STACK_SIZE;
  t_crash_memory.owns_alt_stack = ::sigaltstack(&stack, nullptr) == 0;
}

std::string panic_location_text(std::string_view file, std::uint_least32_t line, std::uint_least32_t column,
                                const std::optional<std::string>& home) {
  std::optional<std::string_view> home_view;
  if (home) home_view = *home;
  std::string scrubbed = core::scrub_user_paths(file, home_view);
  // The start of the last three pieces: after the third separator from the end.
  std::size_t start = 0;
  int separators = 0;
  for (std::size_t i = scrubbed.size(); i > 0; --i) {
    char c = scrubbed[i - 1];
    if (c == '/' || c == '\\') {
      if (++separators == 3) {
        start = i;
        break;
      }
    }
  }
  std::string shortened;
  for (std::size_t i = start; i < scrubbed.size(); ++i)
    shortened.push_back(scrubbed[i] == '\\' ? '/' : scrubbed[i]);
  shortened += ":" + std::to_string(line) + ":" + std::to_string(column);
  return clean_short(shortened, LOCATION_LIMIT);
}

core::SpoolRecord panic_record(const PanicHookSettings& settings, std::string_view thread,
                               std::string location, std::string_view message, std::string_view backtrace,
                               std::uint64_t at_ms) {
  core::SpoolRecord record;
  record.version = clean_short(settings.version, SHORT_LIMIT);
  record.platform = clean_short(settings.platform, SHORT_LIMIT);
  record.thread = thread == UNNAMED_THREAD ? std::string(thread) : clean_short(thread, SHORT_LIMIT);
  record.location = std::move(location);
  record.message = clean_long(message, settings.home, MESSAGE_LIMIT);
  record.backtrace = clean_long(backtrace, settings.home, BACKTRACE_LIMIT);
  record.at_ms = at_ms;
  return record;
}

std::string current_thread_name() {
  read_process_name();
  char bytes[32];
  Buffer name{bytes, sizeof bytes};
  put_thread_name(name);
  return std::string(name.view());
}

bool panic_hook_installed() { return g_hook.load(std::memory_order_acquire) != nullptr; }

void install_panic_hook(PanicHookSettings settings) {
  static std::once_flag once;
  std::call_once(once, [&settings] {
    read_process_name();
    auto* hook = new Hook;  // lives for the rest of the process
    hook->dir = settings.crash_dir.string();
    hook->version = clean_short(settings.version, SHORT_LIMIT);
    hook->platform = clean_short(settings.platform, SHORT_LIMIT);
    hook->settings = std::move(settings);

    // Load what the signal path would otherwise load on first use: the unwinder, the symbol lookup, the
    // error texts.
    char warm_bytes[256];
    Buffer warm{warm_bytes, sizeof warm_bytes};
    put_frames(warm, 0, true);
    (void)::strerrordesc_np(ENOENT);
    prepare_thread_for_crash_reports();

    g_hook.store(hook, std::memory_order_release);
    hook->previous_terminate = std::set_terminate(on_terminate);
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : FATAL_SIGNALS) sigaddset(&action.sa_mask, sig);
    for (std::size_t i = 0; i < SIGNAL_COUNT; ++i) ::sigaction(FATAL_SIGNALS[i], &action, &hook->previous[i]);
  });
}

void panic(std::string_view message, std::source_location where) {
  Hook* hook = g_hook.load(std::memory_order_acquire);
  if (hook == nullptr) {
    log_line("panicked at " +
             panic_location_text(where.file_name(), where.line(), where.column(), std::nullopt) + ": " +
             core::sanitize_report_text(message, false));
    std::abort();
  }
  if (t_recorded == 0) {
    core::SpoolRecord record = record_panic(
        *hook, message,
        panic_location_text(where.file_name(), where.line(), where.column(), hook->settings.home));
    // What a default hook prints: the panicking thread, the place and the message, on standard error.
    log_line("thread '" + record.thread + "' panicked at " + record.location + ": " +
             core::sanitize_report_text(record.message, false));
  }
  std::abort();
}

}  // namespace larkspin::desktop
