// The crash hand-off: the spool read once, parsed, de-duplicated, the last five answered, the file gone.
#include "commands/crash_take.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "larkspin/core/crash_files.hpp"
#include "support.hpp"

namespace larkspin::desktop {
namespace {

using testing::ShellHarness;
using testing::StderrCapture;
using testing::TempDir;
using Lines = std::vector<std::string>;

// Built with core::spool_line, so the text is escaped as a real spool line would be.
std::string panic_line(const std::string& message, std::uint64_t at = 1, const std::string& backtrace = "") {
  return core::spool_line(
      core::SpoolRecord{"0.1.33", "linux", "main", "src/a.cpp:1:2", message, backtrace, at});
}

// The location unclean-exit sets this apart from a panic line; the answer names it UncleanExit.
std::string unclean_line(std::uint64_t at) {
  return core::spool_line(
      core::SpoolRecord{"0.1.32", "linux", "<none>", "unclean-exit", "the previous run ended", "", at});
}

class CrashTake : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // take reads it.
  void write(const std::string& text) { std::ofstream(spool(), std::ios::binary) << text; }
  std::filesystem::path spool() const { return dir.path() / "panic.spool"; }
  std::string take() { return crash_take(*h.shell).value().dump(); }
  ShellHarness h;
  TempDir dir;
  // crash_take finds the spool through this setting.
  void SetUp() override { h.shell->crash_dir.set(dir.path()); }
};

TEST_F(CrashTake, AnswersBothKindsInFileOrderAndRemovesTheFile) {
  write(panic_line("boom", 42, "frame 1\nframe 2") + unclean_line(43));
  StderrCapture err;
  EXPECT_EQ(
      take(),
      R"J([{"name":"NativePanic","message":"boom","stack":"native panic 0.1.33 (linux) thread 'main' at src/a.cpp:1:2\nframe 1\nframe 2","atMs":42},)J"
      R"J({"name":"UncleanExit","message":"the previous run ended","stack":"native unclean exit 0.1.32 (linux)","atMs":43}])J");
  EXPECT_EQ(err.lines(), Lines{"[larkspin] native panic reports handed to the page: 2"});
  EXPECT_FALSE(std::filesystem::exists(spool()));
  // With the file gone, a second call answers an empty list but still logs its count.
  StderrCapture again;
  EXPECT_EQ(take(), "[]");
  EXPECT_EQ(again.lines(), Lines{"[larkspin] native panic reports handed to the page: 0"});
}

TEST_F(CrashTake, KeepsTheLastFiveAfterDroppingRepeats) {
  // A comes twice with different times, 1 and 9, so the time does not make a record distinct. The
  // first A is kept in its place, leaving A to F, and the last five are B to F. Cutting before
  // dropping repeats, or keeping the later A, would put A at the end.
  std::string text = panic_line("A", 1);
  for (const char* m : {"B", "C", "D", "E", "F"}) text += panic_line(m, 2);
  text += panic_line("A", 9);
  write(text);
  StderrCapture err;
  nlohmann::ordered_json records = crash_take(*h.shell).value();
  std::vector<std::string> messages;
  for (const auto& r : records) messages.push_back(r["message"]);
  EXPECT_EQ(messages, (Lines{"B", "C", "D", "E", "F"}));
  EXPECT_EQ(err.lines(), Lines{"[larkspin] native panic reports handed to the page: 5"});
}

TEST_F(CrashTake, SkipsBadLinesAndReadsCrLfAndPlusTimes) {
  std::string good = panic_line("ok", 7);
  std::string crlf = good.substr(0, good.size() - 1) + "\r\n";
  std::string plus = "v1\t+42\t0.1.33\tlinux\tmain\tsrc/b.cpp:1:1\tplus\t\t.\n";
  // Five lines must be skipped: another tag, a negative time, a time one above the largest 64-bit
  // value, an extra part, and a bad escape.
  write("v2\t1\ta\tb\tc\td\te\tf\t.\n" + std::string("v1\t-1\ta\tb\tc\td\te\tf\t.\n") +
        "v1\t18446744073709551616\ta\tb\tc\td\te\tf\t.\n" + "v1\t1\ta\tb\tc\td\te\tf\t.\textra\n" + crlf +
        plus + "v1\t1\ta\tb\tc\td\tbad%zz\tf\t.\n");
  nlohmann::ordered_json records = crash_take(*h.shell).value();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["message"], "ok");
  EXPECT_EQ(records[1]["atMs"], 42);
}

TEST_F(CrashTake, AnOversizedSpoolIsRemovedUnread) {
  std::string line = panic_line("big");
  std::string text = line;
  // One byte over the limit. The text still begins with a valid line, so an empty answer shows
  // that the size decided.
  text.resize(262145, 'x');
  write(text);
  EXPECT_EQ(take(), "[]");
  EXPECT_FALSE(std::filesystem::exists(spool()));
  // Exactly at the limit the file is read: the valid line counts, and the x's form a second line
  // that is dropped. The -1 leaves room for the newline.
  std::string exact = line + std::string(262144 - line.size() - 1, 'x') + "\n";
  ASSERT_EQ(exact.size(), 262144u);
  write(exact);
  EXPECT_EQ(crash_take(*h.shell).value().size(), 1u);
}

TEST_F(CrashTake, MalformedBytesAreReplacedNotFatal) {
  write(panic_line("caf\xc3\xa9", 1) + "v1\t1\ta\tb\tc\td\t\xff\xfe\t\t.\n");
  nlohmann::ordered_json records = crash_take(*h.shell).value();
  ASSERT_EQ(records.size(), 2u);
  // Each of the two invalid bytes becomes its own U+FFFD. By default nlohmann's dump throws on
  // invalid UTF-8, so they must not reach the answer.
  EXPECT_EQ(records[1]["message"], "\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(CrashTakeOff, WithoutACrashDirectoryAnswersEmptyQuietly) {
  ShellHarness h;
  StderrCapture err;
  // No directory is set here. Unlike a missing spool, this leaves no log line, not even a count of
  // 0.
  EXPECT_EQ(crash_take(*h.shell).value().dump(), "[]");
  EXPECT_TRUE(err.lines().empty());
}

}  // namespace
}  // namespace larkspin::desktop
