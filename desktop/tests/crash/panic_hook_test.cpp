/*
 * Tests the panic hook from outside: most tests fork and exec a helper program that crashes in a
 * requested way, wait for it, and then look at how it ended, what it wrote to standard error and
 * which line it left in the spool. A separate process is needed because the crash ends the process
 * it happens in. The remaining tests call panic_location_text, panic_record and
 * current_thread_name directly in the test process.
 */
#include "crash/panic_hook.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "crash/run_marker.hpp"
#include "larkspin/core/crash_files.hpp"
#include "larkspin/core/unicode.hpp"

namespace larkspin::desktop {
namespace {

namespace fs = std::filesystem;

// A missing file gives an empty string rather than an error, so callers that need content have to
// check for it.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X's in place, so it needs a mutable buffer that ends in them.
    std::string pattern = (fs::temp_directory_path() / "larkspin-crash-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would terminate the test run.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A child killed by a signal keeps exit_code at -1, and one that exits keeps signal at 0.
struct ChildEnd {
  int signal = 0;  // the signal that ended it, 0 when it exited
  int exit_code = -1;
  std::string stderr_text;
};

// Blocks until the child has ended. The standard error file is truncated on each run, so tests
// that reuse one path see the latest child's output alone.
ChildEnd run_child(const std::vector<std::string>& args, const fs::path& stderr_file) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    std::vector<char*> argv;
    std::string program = LARKSPIN_CRASH_CHILD;
    argv.push_back(program.data());
    // execv wants non-const char pointers, so the arguments are copied into strings owned here.
    // The pointers stay valid because the vector is not changed after they are taken.
    std::vector<std::string> copies = args;
    for (auto& arg : copies) argv.push_back(arg.data());
    // The null pointer marks the end of the list for execv. If execv returns, it has failed;
    // _exit(127) then leaves without running the exit handlers inherited from the test process,
    // and the test sees exit code 127 with no signal.
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildEnd end;
  // WTERMSIG and WEXITSTATUS have a meaning only when the matching WIF test holds.
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  end.stderr_text = read_file(stderr_file);
  return end;
}

// The sanitizer runtimes take over fatal signals after the hook and end the process with an abort.
void expect_ended_by(const ChildEnd& end, int sig) {
#ifdef LARKSPIN_SANITIZED
  // Only an abort is accepted in place of the expected signal; another end still has to match sig.
  if (end.signal == SIGABRT) return;
#endif
  EXPECT_EQ(end.signal, sig) << "exit code " << end.exit_code << "\n" << end.stderr_text;
}

struct CrashCase {
  std::string mode;
  int sig;
  std::string message_pattern;  // regular expression over the whole message
  // Matched with regex_match like the message, so it has to cover the whole location. The thread
  // below is compared literally.
  std::string location_pattern;
  std::string thread;
};

// GoogleTest finds this overload through the argument's namespace and prints the mode in place of
// the raw bytes of the struct.
void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.mode; }

class PanicHookChild : public ::testing::TestWithParam<CrashCase> {};

TEST_P(PanicHookChild, AppendsOneRecordAndEndsByTheSignal) {
  const CrashCase& c = GetParam();
  TempDir temp;
  // Neither level exists beforehand, so the child has to create both before it can write the
  // spool.
  fs::path crash_dir = temp.path() / "nested" / "crash";
  // Read on both sides of the child's life, so the record's at_ms must fall between the two.
  std::uint64_t before = now_ms();
  ChildEnd end = run_child({c.mode, crash_dir.string()}, temp.path() / "stderr.txt");
  std::uint64_t after = now_ms();
  expect_ended_by(end, c.sig);

  std::string spool = read_file(crash_dir / "panic.spool");
  // Stops the test on an empty spool, since back() on an empty string is undefined.
  ASSERT_FALSE(spool.empty()) << end.stderr_text;
  EXPECT_EQ(spool.back(), '\n');
  // The first newline is also the last byte, so line breaks inside the backtrace must be escaped.
  // A panic ends in SIGABRT, which is recorded too when raised alone, so a single line also shows
  // that one crash is not written twice.
  EXPECT_EQ(spool.find('\n'), spool.size() - 1) << "exactly one line:\n" << spool;
  std::optional<core::SpoolRecord> record = core::read_spool_line(spool);
  ASSERT_TRUE(record.has_value()) << spool;

  EXPECT_EQ(record->version, "0.1.33");
  EXPECT_EQ(record->platform, "linux");
  EXPECT_EQ(record->thread, c.thread);
  EXPECT_TRUE(std::regex_match(record->message, std::regex(c.message_pattern))) << record->message;
  EXPECT_TRUE(std::regex_match(record->location, std::regex(c.location_pattern))) << record->location;
  EXPECT_GE(record->at_ms, before);
  EXPECT_LE(record->at_ms, after);

  // A multi-line list of frames, cleaned: no tabs or carriage returns, no user directory.
  EXPECT_GE(std::count(record->backtrace.begin(), record->backtrace.end(), '\n'), 1) << record->backtrace;
  // With position 0, rfind can match only at the start, which makes this a prefix test.
  EXPECT_EQ(record->backtrace.rfind("#0 ", 0), 0u) << record->backtrace;
  EXPECT_EQ(record->backtrace.find_first_of("\t\r"), std::string::npos);
  EXPECT_EQ(record->backtrace.find("/home/"), std::string::npos);
  EXPECT_LE(core::count_chars(record->backtrace), 6000u);
}

// The last three pieces of the child's source path, then line and column. The numbers stay
// patterns so that edits to the child do not break the cases.
const std::string LOCATION_IN_CHILD = R"(tests/crash/crash_child\.cpp:[0-9]+:[0-9]+)";

// The patterns differ on the address: segv expects exactly 0x0, ill, fpe and stack-overflow accept
// any hex address, and segv-kill, abort and bus must match without one, as regex_match rejects
// trailing text. The exception and terminate modes also end by SIGABRT, but their location tells
// them apart from a plain abort.
INSTANTIATE_TEST_SUITE_P(
    Modes, PanicHookChild,
    ::testing::Values(
        CrashCase{"panic", SIGABRT, "set-up failed: a window config named `main`", LOCATION_IN_CHILD, "main"},
        CrashCase{"exception", SIGABRT, "the widget store is gone", "<uncaught exception>", "main"},
        CrashCase{"exception-int", SIGABRT, "<non-string panic payload>", "<uncaught exception>", "main"},
        CrashCase{"terminate", SIGABRT, "terminate called without an active exception",
                  "<uncaught exception>", "main"},
        CrashCase{"segv", SIGSEGV, R"(fatal signal SIGSEGV \(segmentation fault\) at address 0x0)",
                  "<signal SIGSEGV>", "main"},
        CrashCase{"segv-kill", SIGSEGV, R"(fatal signal SIGSEGV \(segmentation fault\))", "<signal SIGSEGV>",
                  "main"},
        CrashCase{"abort", SIGABRT, R"(fatal signal SIGABRT \(aborted\))", "<signal SIGABRT>", "main"},
        CrashCase{"ill", SIGILL, R"(fatal signal SIGILL \(illegal instruction\) at address 0x[0-9a-f]+)",
                  "<signal SIGILL>", "main"},
        CrashCase{"fpe", SIGFPE, R"(fatal signal SIGFPE \(arithmetic exception\) at address 0x[0-9a-f]+)",
                  "<signal SIGFPE>", "main"},
        CrashCase{"bus", SIGBUS, R"(fatal signal SIGBUS \(bus error\))", "<signal SIGBUS>", "main"},
        CrashCase{"stack-overflow", SIGSEGV,
                  R"(fatal signal SIGSEGV \(segmentation fault\) at address 0x[0-9a-f]+)", "<signal SIGSEGV>",
                  "main"},
        CrashCase{"thread-named-segv", SIGSEGV, R"(fatal signal SIGSEGV .*)", "<signal SIGSEGV>", "worker-7"},
        CrashCase{"thread-named-panic", SIGABRT, "worker gave up", LOCATION_IN_CHILD, "worker-7"},
        CrashCase{"thread-unnamed-panic", SIGABRT, "worker gave up", LOCATION_IN_CHILD, "<unnamed>"}),
    [](const ::testing::TestParamInfo<CrashCase>& param_info) {
      std::string name = param_info.param.mode;
      // GoogleTest allows only letters, digits and underscores in these names, so segv-kill
      // becomes segv_kill.
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(PanicHook, PanicRecordsScrubbedCleanedAndCutMessage) {
  TempDir temp;
  fs::path crash_dir = temp.path() / "crash";
  // The child is given this as its home. A path below it must come out with ~, while another
  // user's path under /home keeps its shape and loses just the name.
  const std::string home = "/srv/people/ann";
  ChildEnd end = run_child({"panic-home", crash_dir.string(), home}, temp.path() / "stderr.txt");
  expect_ended_by(end, SIGABRT);
  auto record = core::read_spool_line(read_file(crash_dir / "panic.spool"));
  ASSERT_TRUE(record.has_value());
  std::string full = "cannot open ~/notes/today.txt or /home/<user>/x\nsecond line " + std::string(1500, 'z');
  // The cut keeps 999 characters and adds one ellipsis, 1000 in all. substr counts bytes, which
  // equal characters here because the text is ASCII.
  EXPECT_EQ(record->message, full.substr(0, 999) + "\u2026");
  EXPECT_EQ(core::count_chars(record->message), 1000u);
  // The default hook's line on standard error names the thread and place, without the home directory.
  EXPECT_NE(end.stderr_text.find("[larkspin] thread 'main' panicked at tests/crash/crash_child.cpp:"),
            std::string::npos)
      << end.stderr_text;
  EXPECT_EQ(end.stderr_text.find(home), std::string::npos);
}

TEST(PanicHook, AppendsToAnExistingSpoolAndSkipsAFullOne) {
  TempDir temp;
  fs::path crash_dir = temp.path() / "crash";
  fs::create_directories(crash_dir);
  // The empty part between the last two tabs is the backtrace. The line has to parse, or the count
  // of three records below would not hold.
  const std::string earlier = "v1\t1\t0.1.32\tlinux\tmain\tx.rs:1:1\tearlier\t\t.\n";
  { std::ofstream(crash_dir / "panic.spool", std::ios::binary) << earlier; }
  run_child({"segv", crash_dir.string()}, temp.path() / "stderr.txt");
  run_child({"panic", crash_dir.string()}, temp.path() / "stderr.txt");
  auto records = core::read_spool_text(read_file(crash_dir / "panic.spool"));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].message, "earlier");
  EXPECT_EQ(records[1].location, "<signal SIGSEGV>");
  EXPECT_EQ(records[2].message, "set-up failed: a window config named `main`");

  // A spool of exactly SPOOL_FULL_BYTES already counts as full: the children still crash, but the
  // file must not grow.
  std::string full(core::SPOOL_FULL_BYTES, 'x');
  { std::ofstream(crash_dir / "panic.spool", std::ios::binary | std::ios::trunc) << full; }
  for (std::string mode : {"segv", "panic"}) {
    ChildEnd end = run_child({mode, crash_dir.string()}, temp.path() / "stderr.txt");
    EXPECT_NE(end.signal, 0);
    EXPECT_EQ(fs::file_size(crash_dir / "panic.spool"), core::SPOOL_FULL_BYTES) << mode;
  }
}

TEST(PanicHook, UnwritableCrashDirectoryIsLoggedAndTheProcessStillEnds) {
  TempDir temp;
  { std::ofstream(temp.path() / "a-file") << "x"; }
  fs::path crash_dir = temp.path() / "a-file" / "crash";  // below a regular file: cannot be created
  for (auto [mode, sig] : {std::pair<std::string, int>{"panic", SIGABRT}, {"segv", SIGSEGV}}) {
    ChildEnd end = run_child({mode, crash_dir.string()}, temp.path() / "stderr.txt");
    expect_ended_by(end, sig);
    // Error 20 is ENOTDIR on Linux. Both the panic and the signal case must print the same text,
    // and the failed write must not change how the process ends.
    EXPECT_NE(
        end.stderr_text.find("[larkspin] could not record a panic report: create directory: Not a directory "
                             "(os error 20)\n"),
        std::string::npos)
        << mode << ": " << end.stderr_text;
  }
}

TEST(PanicHook, PanicBeforeInstallationWritesTheMessageAndAborts) {
  TempDir temp;
  fs::path crash_dir = temp.path() / "crash";
  ChildEnd end = run_child({"panic-before-install", crash_dir.string()}, temp.path() / "stderr.txt");
  // Compared directly, without expect_ended_by, because an abort is the expected end in a
  // sanitized build as well.
  EXPECT_EQ(end.signal, SIGABRT);
  EXPECT_NE(end.stderr_text.find("too early"), std::string::npos) << end.stderr_text;
  // Before installation nothing may touch the disk; not even the directory is made.
  EXPECT_FALSE(fs::exists(crash_dir));
}

TEST(PanicLocation, KeepsTheLastThreePiecesAfterScrubbing) {
  struct Case {
    std::string_view file;
    std::optional<std::string> home;
    std::string_view expected;
  };
  // Scrubbing comes before the cut: /home/ann/src/main.cpp becomes /home/<user>/src/main.cpp and
  // then <user>/src/main.cpp, while cutting first would leave ann/src/main.cpp with the name in
  // it. Empty pieces count, so /e has two and a//e three, and both stay whole. A trailing slash on
  // home makes no difference.
  const Case cases[] = {
      {"a/b/c/d/e", std::nullopt, "c/d/e:12:7"},
      {"d/e", std::nullopt, "d/e:12:7"},
      {"e", std::nullopt, "e:12:7"},
      {"/e", std::nullopt, "/e:12:7"},
      {"a//e", std::nullopt, "a//e:12:7"},
      {"C:\\src\\shell\\main.cpp", std::nullopt, "src/shell/main.cpp:12:7"},
      {"/home/ann/src/main.cpp", std::nullopt, "<user>/src/main.cpp:12:7"},
      {"/srv/ann/build/app/src/x.cpp", std::string("/srv/ann"), "app/src/x.cpp:12:7"},
      {"/srv/ann/x.cpp", std::string("/srv/ann"), "~/x.cpp:12:7"},
      {"/srv/ann/src/x.cpp", std::string("/srv/ann/"), "~/src/x.cpp:12:7"},
      {"dir/with\ttab/line\nfeed.cpp", std::nullopt, "dir/with tab/line feed.cpp:12:7"},
  };
  for (const auto& c : cases) EXPECT_EQ(panic_location_text(c.file, 12, 7, c.home), c.expected) << c.file;
  std::string long_name(300, 'n');
  // The limit covers the position too: 300 characters plus ":1:1" are cut to 199 and an ellipsis,
  // so line and column are lost for such a long name.
  std::string location = panic_location_text(long_name, 1, 1, std::nullopt);
  EXPECT_EQ(core::count_chars(location), 200u);
  EXPECT_EQ(location, long_name.substr(0, 199) + "\u2026");
}

TEST(PanicRecord, CleansAndCutsEveryText) {
  PanicHookSettings settings{"/tmp/crash", std::string("/Users/ann"),
                             "0.1.33\tbeta\n" + std::string(100, 'v'), "linux"};
  std::string backtrace = "#0 f (/Users/ann/lib.so)\r\n#1 g (/Users/anna/x)\n" + std::string(7000, 'b');
  core::SpoolRecord record = panic_record(settings, "worker\x01name", "x.cpp:1:2",
                                          "bad\tthing\x7f\nhappened at /Users/ann/x", backtrace, 77);
  // "0.1.33 beta " takes 12 characters, so 51 v's and the ellipsis fill the limit of 64. The tab
  // and the newline have each become a space.
  EXPECT_EQ(record.version, "0.1.33 beta " + std::string(51, 'v') + "\u2026");
  EXPECT_EQ(record.platform, "linux");
  EXPECT_EQ(record.thread, "workername");
  EXPECT_EQ(record.location, "x.cpp:1:2");
  // Unlike the version, the message keeps its line break. The tab turns into a space and the 0x7f
  // byte is dropped.
  EXPECT_EQ(record.message, "bad thing\nhappened at ~/x");
  // /Users/anna merely shares its first letters with the home /Users/ann, so it must not become
  // ~a; the general rule for /Users paths replaces the name instead.
  EXPECT_EQ(record.backtrace.rfind("#0 f (~/lib.so)\n#1 g (/Users/<user>/x)\nbbb", 0), 0u)
      << record.backtrace;
  EXPECT_EQ(core::count_chars(record.backtrace), 6000u);
  EXPECT_EQ(record.at_ms, 77u);
  // The placeholder has to pass through the cleaning unchanged, and empty texts must be accepted.
  EXPECT_EQ(panic_record(settings, "<unnamed>", "", "", "", 0).thread, "<unnamed>");
}

TEST(ThreadName, MainUnnamedAndNamedThreads) {
  EXPECT_EQ(current_thread_name(), "main");
  std::string unnamed, named;
  // On Linux a new thread starts with the name of its creator, so a name that was not set is not
  // empty; the answer must still be <unnamed>. The join makes the string ready to read below.
  std::thread([&] { unnamed = current_thread_name(); }).join();
  std::thread([&] {
    // Set from inside the thread, so the name is in place before it is asked for. Linux allows 15
    // characters, and this one has 10.
    pthread_setname_np(pthread_self(), "run-marker");
    named = current_thread_name();
  }).join();
  EXPECT_EQ(unnamed, "<unnamed>");
  EXPECT_EQ(named, "run-marker");
}

}  // namespace
}  // namespace larkspin::desktop
