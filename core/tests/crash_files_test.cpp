/*
 * Checks the crash spool and the run marker, both as text formats and as files on disk. The first
 * half runs without files: escaping of fields, the line writers, and readers that must accept what
 * the writers produce and refuse damaged lines. The second half works in a temporary directory
 * made for each test, where the spool grows by appending whole lines and the marker is replaced
 * through a temporary file. Concurrent writers and readers check that nobody sees a partial line
 * or marker.
 */
#include "larkspin/core/crash_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace larkspin::core {
namespace {

namespace fs = std::filesystem;

// The backtrace holds a line feed on purpose, so a writer that fails to escape it would break the
// record into two lines. The values are positional, with at_ms last, although the time is the
// second field of the written line.
SpoolRecord sample_record() {
  return SpoolRecord{"1.2.3", "linux", "main", "src/app.rs:12:7", "boom", "frame 1\nframe 2", 1700000000123};
}

// ----- field escaping -----

TEST(SpoolFieldEscape, EscapesExactlyTabLineFeedCarriageReturnAndPercent) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // The percent sign has to be escaped as well, or a text that already contains "%09" would come
  // back as a tab. Other control characters, such as vertical tab and form feed, stay raw because
  // they do not separate fields or lines.
  const Case cases[] = {
      {"50%\t\r\nx", "50%25%09%0D%0Ax"},
      {"", ""},
      {"plain text: a/b\\c \u00e9 \U0001F600", "plain text: a/b\\c \u00e9 \U0001F600"},
      {"%%", "%25%25"},
      {"\v\f\u0085", "\v\f\u0085"},
  };
  // Each row is checked in both directions, so the two functions must be exact inverses on these
  // texts.
  for (const Case& c : cases) {
    EXPECT_EQ(escape_spool_field(c.text), c.escaped) << c.text;
    EXPECT_EQ(unescape_spool_field(c.escaped), c.text) << c.escaped;
  }
}

TEST(SpoolFieldUnescape, DecodesAnyTwoDigitEscapeToValidUtf8) {
  struct Case {
    std::string field;
    std::optional<std::string> text;
  };
  // The reader accepts more than the writer produces: two hex digits of either case, for whatever
  // byte. In "%c3%A9" two escapes make one character, so validity can only be judged after the
  // whole field is decoded.
  const Case cases[] = {
      {"%41", "A"},
      {"%0a%0A", "\n\n"},
      {"%c3%A9", "\u00e9"},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"ab%", std::nullopt},
      {"ab%4", std::nullopt},
      {"%zz", std::nullopt},
      {"%4g", std::nullopt},
      {"%g4", std::nullopt},
      {"% 41", std::nullopt},
      {"%ff", std::nullopt},          // not UTF-8 once decoded
      {"%c3", std::nullopt},          // a truncated sequence
      {"\xff", std::nullopt},         // raw malformed bytes
      {"%2541", "%41"},               // decoded once only
      {"%00", std::string("\0", 1)},  // NUL is valid UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(unescape_spool_field(c.field), c.text) << c.field;
}

// ----- line writers -----

TEST(SpoolLine, NineTabSeparatedFieldsEndedByLineFeed) {
  // The final "." field marks a complete line, so a line cut short can be told from a whole one.
  SpoolRecord record = sample_record();
  record.message = "50%\t\r\nx";
  EXPECT_EQ(
      spool_line(record),
      "v1\t1700000000123\t1.2.3\tlinux\tmain\tsrc/app.rs:12:7\t50%25%09%0D%0Ax\tframe 1%0Aframe 2\t.\n");
  // An empty field keeps its tab, as the two tabs in a row below show, so the count stays at nine.
  record.backtrace.clear();
  record.at_ms = 0;
  EXPECT_EQ(spool_line(record), "v1\t0\t1.2.3\tlinux\tmain\tsrc/app.rs:12:7\t50%25%09%0D%0Ax\t\t.\n");
  record.at_ms = UINT64_MAX;
  // The 24 characters are "v1" and a tab, the 20 digits of the largest 64-bit value, and another
  // tab.
  EXPECT_EQ(spool_line(record).substr(0, 24), "v1\t18446744073709551615\t");
}

// This writer fills memory supplied by the caller and returns the length written. A line that does
// not fit gives 0, never a shortened line.
TEST(SpoolLineWriter, WritesIntoTheCallersBufferOrNothingWhenItDoesNotFit) {
  SpoolFields fields{42, "1.0", "linux", "main", "src/a.cpp:1:2", "bad\tthing 100%", "#0 f\n#1 g"};
  const std::string expected =
      "v1\t42\t1.0\tlinux\tmain\tsrc/a.cpp:1:2\tbad%09thing 100%25\t#0 f%0A#1 g\t.\n";
  struct Case {
    std::size_t capacity;
    std::size_t length;
  };
  // The capacities are an exact fit, one with room to spare, one that is a single byte short, and
  // zero.
  for (Case c : {Case{expected.size(), expected.size()}, Case{expected.size() + 100, expected.size()},
                 Case{expected.size() - 1, 0}, Case{0, 0}}) {
    // Eight guard bytes follow the stated capacity; a write beyond it would change them and fail
    // the last check of the loop.
    std::string buffer(c.capacity + 8, '#');
    std::size_t length = write_spool_line(fields, buffer.data(), c.capacity);
    EXPECT_EQ(length, c.length) << c.capacity;
    if (length > 0) EXPECT_EQ(buffer.substr(0, length), expected);
    // Nothing is written past the capacity given.
    EXPECT_EQ(buffer.substr(c.capacity), std::string(8, '#')) << c.capacity;
  }
  // The bound may be too large but must not be too small, since callers size their buffer by it.
  EXPECT_GE(spool_line_bound(fields), expected.size());
}

// Both writers must give identical bytes for the same data, so that one reader serves both.
// SpoolFields starts with the time while SpoolRecord ends with it, which is why the 7 changes
// place.
TEST(SpoolLineWriter, AppendedLinesReadBackAsTheirRecords) {
  SpoolRecord record{"1.0", "linux", "t", "l", "m", "", 7};
  std::string line = spool_line(record);
  SpoolFields fields{7, "1.0", "linux", "t", "l", "m", ""};
  std::string buffer(spool_line_bound(fields), '\0');
  // The buffer starts at the bound and shrinks to the length written, which removes unused bytes
  // before the comparison.
  buffer.resize(write_spool_line(fields, buffer.data(), buffer.size()));
  EXPECT_EQ(buffer, line);
  EXPECT_EQ(read_spool_line(buffer), record);
}

TEST(MarkerLine, SixTabSeparatedFieldsEndedByLineFeed) {
  EXPECT_EQ(marker_line(RunMarker{5000, 65000, "1.2.3", "macos"}), "m1\t5000\t65000\t1.2.3\tmacos\t.\n");
  // The tab inside a text field is escaped, and the empty fourth value still keeps its place
  // between two tabs.
  EXPECT_EQ(marker_line(RunMarker{0, 1, "a\tb", ""}), "m1\t0\t1\ta%09b\t\t.\n");
}

// ----- spool reader -----

TEST(SpoolLineReader, RoundTripsWrittenRecords) {
  SpoolRecord record = sample_record();
  record.message = "50%\t\r\nx";
  EXPECT_EQ(read_spool_line(spool_line(record)), record);
  record.backtrace.clear();
  EXPECT_EQ(read_spool_line(spool_line(record)), record);
  // A record with nothing but empty texts and time 0 is valid too, so empty fields must not be
  // taken for missing ones.
  SpoolRecord empty{};
  EXPECT_EQ(read_spool_line(spool_line(empty)), empty);
}

TEST(SpoolLineReader, ValidityRules) {
  // Supplies the seven fields after the time, so the rows that use it vary only the version tag,
  // the number or the line end.
  const std::string tail = "\tver\tplat\tthr\tloc\tmsg\tbt\t.";
  struct Case {
    std::string line;
    std::optional<std::uint64_t> at_ms;  // nothing: the line is invalid
  };
  // A number may carry one plus sign and leading zeros, but no minus sign, blank or letter.
  // 18446744073709551616 is 2^64 and must be refused, not wrapped to 0. One line feed, alone or
  // after a carriage return, may end the line.
  const Case cases[] = {
      {"v1\t42" + tail, 42},
      {"v1\t42" + tail + "\n", 42},
      {"v1\t42" + tail + "\r\n", 42},
      {"v1\t42" + tail + "\r", std::nullopt},  // a lone carriage return spoils the last field
      {"v1\t+17" + tail, 17},
      {"v1\t007" + tail, 7},
      {"v1\t18446744073709551615" + tail, UINT64_MAX},
      {"v1\t18446744073709551616" + tail, std::nullopt},
      {"v1\t99999999999999999999" + tail, std::nullopt},
      {"v1\t-17" + tail, std::nullopt},
      {"v1\t+" + tail, std::nullopt},
      {"v1\t++1" + tail, std::nullopt},
      {"v1\t" + tail, std::nullopt},
      {"v1\t4a" + tail, std::nullopt},
      {"v1\t 4" + tail, std::nullopt},
      {"v2\t42" + tail, std::nullopt},
      {"V1\t42" + tail, std::nullopt},
      {"m1\t42" + tail, std::nullopt},
      {"v1\t42\tver\tplat\tthr\tloc\tmsg\tbt\t", std::nullopt},  // no "."
      {"v1\t42\tver\tplat\tthr\tloc\tmsg\tbt\t..", std::nullopt},
      {"v1\t42\tver\tplat\tthr\tloc\tmsg\t.", std::nullopt},         // eight fields
      {"v1\t42\tver\tplat\tthr\tloc\tmsg\tbt\tx\t.", std::nullopt},  // ten fields
      {"v1\t42\tver\tplat\tthr\tloc\tmsg\tbt\t.\t", std::nullopt},
      {"v1\t42\tver\tplat\tthr\tloc\tmsg%\tbt\t.", std::nullopt},
      {"v1\t42\tver\tplat\tthr\tloc\tmsg%4\tbt\t.", std::nullopt},
      {"v1\t42\tver\tplat\tthr\tloc\tmsg%xy\tbt\t.", std::nullopt},
      {"v1\t42\tver%ff\tplat\tthr\tloc\tmsg\tbt\t.", std::nullopt},
      {"v1\t42\tver\tplat\tthr\tloc\tmsg\tbt%C3\t.", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
  };
  for (const Case& c : cases) {
    auto record = read_spool_line(c.line);
    // Stops the test on a mismatch, so once a record is present the expected time can be read as
    // well.
    ASSERT_EQ(record.has_value(), c.at_ms.has_value()) << c.line;
    if (record) {
      EXPECT_EQ(record->at_ms, *c.at_ms) << c.line;
    }
  }
}

TEST(SpoolLineReader, UnescapesEveryTextField) {
  auto record = read_spool_line("v1\t1\t%31.0\tli%6Eux\tt%09h\tl%25\tm%0D%0A\t%41\t.\n");
  ASSERT_TRUE(record);
  // The parentheses keep the preprocessor from splitting the braced list at its commas into
  // several macro arguments.
  EXPECT_EQ(*record, (SpoolRecord{"1.0", "linux", "t\th", "l%", "m\r\n", "A", 1}));
}

TEST(SpoolTextReader, KeepsValidLinesInFileOrder) {
  SpoolRecord first = sample_record();
  SpoolRecord second = sample_record();
  second.location = std::string(UNCLEAN_EXIT_LOCATION);
  second.backtrace.clear();
  SpoolRecord third = sample_record();
  third.message = "third";
  std::string final_line = spool_line(third);
  final_line.pop_back();  // a final line without its line feed still counts

  // Invalid lines of several kinds stand between the good ones: plain garbage, too few fields, an
  // empty line and a time that is no number. Each is skipped without ending the read, and the good
  // records keep their order.
  std::string text = spool_line(first) + "garbage\n" + "v1\t1\tonly\tfour\n" + "\n" + spool_line(second) +
                     "v1\tx\ta\tb\tc\td\te\tf\t.\r\n" + final_line;
  EXPECT_EQ(read_spool_text(text), (std::vector<SpoolRecord>{first, second, third}));

  std::string crlf = spool_line(first);
  // Inserts the carriage return just before the final line feed, which makes a CRLF line end.
  crlf.insert(crlf.size() - 1, "\r");
  EXPECT_EQ(read_spool_text(crlf + crlf), (std::vector<SpoolRecord>{first, first}));

  std::string trailing_cr = spool_line(first);
  // Here the carriage return replaces the line feed, so it stays in the last field, which is then
  // no longer ".". Only the other record survives.
  trailing_cr.back() = '\r';
  EXPECT_EQ(read_spool_text(spool_line(second) + trailing_cr), std::vector<SpoolRecord>{second});
  EXPECT_TRUE(read_spool_text("").empty());
  EXPECT_TRUE(read_spool_text("\n\n\n").empty());
}

// ----- marker reader -----

TEST(MarkerReader, ValidityRules) {
  const RunMarker marker{5000, 65000, "1.2.3", "macos"};
  struct Case {
    std::string text;
    bool valid;
  };
  // In contrast to the spool, the file must hold exactly one marker. Line feeds and carriage
  // returns in whatever mix may follow it, but a line feed in front, a blank after the "." or a
  // second marker makes the whole text invalid.
  const Case cases[] = {
      {"m1\t5000\t65000\t1.2.3\tmacos\t.\n", true},
      {"m1\t5000\t65000\t1.2.3\tmacos\t.", true},
      {"m1\t5000\t65000\t1.2.3\tmacos\t.\n\n\r\n\r\r", true},
      {"m1\t+5000\t+65000\t1.2.3\tmacos\t.\n", true},
      {"m1\t5000\t65000\t1.2.3\tmacos\t.\nm1\t5000\t65000\t1.2.3\tmacos\t.\n", false},
      {"m1\t5000\t65000\t1.2.3\t.\n", false},
      {"m1\t5000\t65000\t1.2.3\tmacos\tx\t.\n", false},
      {"m2\t5000\t65000\t1.2.3\tmacos\t.\n", false},
      {"v1\t5000\t65000\t1.2.3\tmacos\t.\n", false},
      {"m1\t5000\t65000\t1.2.3\tmacos\t,\n", false},
      {"m1\t-5000\t65000\t1.2.3\tmacos\t.\n", false},
      {"m1\t5000\t+\t1.2.3\tmacos\t.\n", false},
      {"m1\t\t65000\t1.2.3\tmacos\t.\n", false},
      {"m1\t5000\t18446744073709551616\t1.2.3\tmacos\t.\n", false},
      {"m1\t5000\t65000\t1.2.3%\tmacos\t.\n", false},
      {"m1\t5000\t65000\t1.2.3\tmac%ffos\t.\n", false},
      {"m1\t5000\t65000\t1.2.3\tmacos\t.\n\xff", false},  // the whole file must be UTF-8
      {"m1\t5000\t65000\t1.2.3\tmacos\t. \n", false},
      {"\nm1\t5000\t65000\t1.2.3\tmacos\t.\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    auto read = read_run_marker(c.text);
    EXPECT_EQ(read.has_value(), c.valid) << c.text;
    // When a text was accepted by mistake, the check above has already failed, so the comparison
    // is left out.
    if (read && c.valid) {
      EXPECT_EQ(*read, marker) << c.text;
    }
  }
  // The largest 64-bit number is accepted, and escapes are decoded in marker fields as they are in
  // the spool.
  EXPECT_EQ(read_run_marker("m1\t0\t18446744073709551615\t%31.0%09x\t\t.\n"),
            (RunMarker{0, UINT64_MAX, "1.0\tx", ""}));
  // Carriage return, line feed, percent and tab inside the fields must survive writing and
  // reading, as they would otherwise end the line or add a field.
  RunMarker odd{1, 2, "v\r\n%", "p\tq"};
  EXPECT_EQ(read_run_marker(marker_line(odd)), odd);
}

// ----- file operations -----

class CrashFilesTest : public ::testing::Test {
 protected:
  // Each test gets a fresh directory of its own, so no spool or marker carries over from one to
  // the next.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "crash-files-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and m_root
    // may be set only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed removal cannot disturb the
    // test's result.
    fs::remove_all(m_root, ignored);
  }

  // A file that is missing or cannot be opened reads as an empty string, so checks against
  // expected content fail normally. Binary mode keeps line ends as they are.
  static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The directory must already exist: a failed open is not reported, and the file would simply be
  // absent.
  static void write_file(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }

  fs::path m_root;
};

TEST_F(CrashFilesTest, AppendCreatesMissingDirectoriesAndAppendsWholeLines) {
  // None of the three levels exists yet, so the append has to create the whole chain.
  fs::path dir = m_root / "a" / "b" / "crash";
  SpoolRecord first = sample_record();
  SpoolRecord second = sample_record();
  second.message = "second\twith tab";

  ASSERT_TRUE(append_spool_record(dir.string(), first).ok());
  ASSERT_TRUE(append_spool_record(dir.string() + "/", second).ok());  // a trailing slash is harmless

  fs::path spool = dir / SPOOL_FILE_NAME;
  EXPECT_EQ(read_file(spool), spool_line(first) + spool_line(second));
  EXPECT_EQ(read_spool_text(read_file(spool)), (std::vector<SpoolRecord>{first, second}));
}

TEST_F(CrashFilesTest, AppendNeverRewritesAnExistingSpool) {
  fs::path spool = m_root / SPOOL_FILE_NAME;
  write_file(spool, "old content without line end");
  ASSERT_TRUE(append_spool_record(m_root.string(), sample_record()).ok());
  // Existing bytes stay as they are, even an unfinished last line, and no line feed is put between
  // them and the new record.
  EXPECT_EQ(read_file(spool), "old content without line end" + spool_line(sample_record()));
}

TEST_F(CrashFilesTest, FullSpoolDropsTheRecordAndSucceeds) {
  struct Case {
    std::size_t existing_bytes;
    bool appended;
  };
  // The limit looks at the size before the write. At 65535 bytes a whole line is still added and
  // carries the file past the limit, while from 65536 on the record is dropped. Dropping counts as
  // success.
  const Case cases[] = {{65535, true}, {65536, false}, {70000, false}, {0, true}};
  for (const Case& c : cases) {
    fs::path dir = m_root / std::to_string(c.existing_bytes);
    fs::create_directories(dir);
    std::string existing(c.existing_bytes, 'x');
    write_file(dir / SPOOL_FILE_NAME, existing);

    IoResult result = append_spool_record(dir.string(), sample_record());
    EXPECT_TRUE(result.ok()) << c.existing_bytes;
    std::string expected = c.appended ? existing + spool_line(sample_record()) : existing;
    EXPECT_EQ(read_file(dir / SPOOL_FILE_NAME), expected) << c.existing_bytes;
  }
}

TEST_F(CrashFilesTest, AppendReportsDirectoryAndOpenFailures) {
  // A regular file where a directory should be.
  write_file(m_root / "file", "x");
  IoResult blocked = append_spool_record((m_root / "file" / "crash").string(), sample_record());
  // Stops the test here on an unexpected success, because there would be no error to read below.
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().step, IoStep::CreateDirectory);
  // The path leads through a regular file, for which the system reports ENOTDIR.
  EXPECT_EQ(blocked.error().os_error, ENOTDIR);

  IoResult is_file = append_spool_record((m_root / "file").string(), sample_record());
  ASSERT_FALSE(is_file.ok());
  EXPECT_EQ(is_file.error().step, IoStep::CreateDirectory);

  // The spool itself is a directory: it cannot be opened for writing.
  fs::path dir = m_root / "spool-is-dir";
  fs::create_directories(dir / SPOOL_FILE_NAME);
  IoResult unopenable = append_spool_record(dir.string(), sample_record());
  ASSERT_FALSE(unopenable.ok());
  EXPECT_EQ(unopenable.error().step, IoStep::Open);
  // The directory already exists and passes its step, so the failure belongs to opening the spool.
  EXPECT_EQ(unopenable.error().os_error, EISDIR);

  // The error text is fit for a log line: the step and the reason, never the path.
  std::string text = unopenable.error().text();
  EXPECT_EQ(text.rfind("open: ", 0), 0u) << text;
  // 21 is the value of EISDIR on Linux and macOS.
  EXPECT_NE(text.find("(os error 21)"), std::string::npos) << text;
  EXPECT_EQ(text.find(m_root.string()), std::string::npos) << text;

  // An empty directory name is a failure as well and does not stand for the current directory.
  EXPECT_FALSE(append_spool_record("", sample_record()).ok());
}

TEST_F(CrashFilesTest, ConcurrentAppendsLandAsWholeLines) {
  constexpr int THREADS = 8;
  constexpr int RECORDS = 25;
  std::vector<std::thread> writers;
  // The threads only count failures; the total is checked after the joins.
  std::atomic<int> failures{0};
  for (int t = 0; t < THREADS; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < RECORDS; ++i) {
        SpoolRecord record = sample_record();
        record.thread = "writer-" + std::to_string(t);
        record.message = std::to_string(t) + ":" + std::to_string(i);
        // Lengths range from 150 to 372 bytes and each writer has its own letter, so mixed lines
        // would show. The whole file comes to 64298 bytes, closely below the 65536 at which
        // records are dropped, so raising THREADS or RECORDS calls for shorter backtraces.
        record.backtrace = std::string(150 + 37 * ((t + i) % 7), static_cast<char>('a' + t));
        if (!append_spool_record(m_root.string(), record).ok()) ++failures;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);

  std::string text = read_file(m_root / SPOOL_FILE_NAME);
  ASSERT_LT(text.size(), SPOOL_FULL_BYTES);  // every record fits under the limit
  std::vector<SpoolRecord> records = read_spool_text(text);
  ASSERT_EQ(records.size(), static_cast<std::size_t>(THREADS * RECORDS));
  // The reader skips damaged lines silently, so line feeds are counted too: more of them than
  // records would mean broken lines.
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), records.size());

  std::set<std::string> messages;
  std::vector<int> next(THREADS, 0);
  for (const SpoolRecord& record : records) {
    // The message has the form "t:i", from which the expected backtrace is computed again.
    int t = std::stoi(record.message.substr(0, record.message.find(':')));
    int i = std::stoi(record.message.substr(record.message.find(':') + 1));
    EXPECT_EQ(record.backtrace, std::string(150 + 37 * ((t + i) % 7), static_cast<char>('a' + t)));
    // next[t] holds the number expected from writer t. Records of different writers may alternate
    // freely, but within one writer none may be missing, repeated or out of order.
    EXPECT_EQ(i, next[t]++) << "each writer's records stay in its own order";
    messages.insert(record.message);
  }
  EXPECT_EQ(messages.size(), records.size());
}

TEST_F(CrashFilesTest, MarkerIsWrittenThroughTheTemporaryFile) {
  fs::path dir = m_root / "nested" / "crash";
  write_run_marker(dir.string(), RunMarker{5000, 65000, "1.2.3", "macos"});
  EXPECT_EQ(read_file(dir / MARKER_FILE_NAME), "m1\t5000\t65000\t1.2.3\tmacos\t.\n");
  // The temporary file must be gone afterwards, as it is after a rename onto the final name.
  EXPECT_FALSE(fs::exists(dir / MARKER_TEMP_FILE_NAME));
}

TEST_F(CrashFilesTest, MarkerIsReplacedWhole) {
  // The long marker goes first, so an overwrite in place that did not truncate would leave some of
  // its 500 letters behind the short one.
  RunMarker long_marker{1, 2, std::string(500, 'v'), "linux"};
  RunMarker short_marker{1, 3, "v", "linux"};
  write_run_marker(m_root.string(), long_marker);
  write_run_marker(m_root.string(), short_marker);
  EXPECT_EQ(read_file(m_root / MARKER_FILE_NAME), marker_line(short_marker));

  // A left-over temporary file from an interrupted write is truncated, not appended to.
  write_file(m_root / MARKER_TEMP_FILE_NAME, std::string(1000, 'z'));
  write_run_marker(m_root.string(), long_marker);
  EXPECT_EQ(read_file(m_root / MARKER_FILE_NAME), marker_line(long_marker));
}

TEST_F(CrashFilesTest, ReadersNeverSeeAHalfWrittenMarker) {
  // The markers differ greatly in length, so a partial or mixed write would either fail to parse
  // or match neither of them.
  RunMarker markers[] = {{1, 1, std::string(3000, 'a'), "linux"}, {2, 2, "b", "linux"}};
  // Written before the thread starts, so the reader finds a marker from its first pass on and an
  // absent file counts as an error.
  write_run_marker(m_root.string(), markers[0]);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 400; ++i) write_run_marker(m_root.string(), markers[i % 2]);
    // Ends the reading loop after 400 replacements, so the test needs no timing of its own.
    stop = true;
  });
  int reads = 0;
  int bad = 0;
  while (!stop) {
    auto marker = read_run_marker(read_file(m_root / MARKER_FILE_NAME));
    if (!marker || (*marker != markers[0] && *marker != markers[1])) ++bad;
    ++reads;
  }
  writer.join();
  // Without at least one read, the check for bad reads would pass without having tested anything.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(bad, 0);
}

TEST_F(CrashFilesTest, FailedMarkerWriteKeepsThePreviousMarker) {
  RunMarker old_marker{1, 2, "old", "linux"};
  write_run_marker(m_root.string(), old_marker);
  fs::create_directories(m_root / MARKER_TEMP_FILE_NAME);  // the temporary file cannot be created
  write_run_marker(m_root.string(), RunMarker{3, 4, "new", "linux"});
  // The new marker never reached its final name, so the old one must still be there unchanged.
  EXPECT_EQ(read_run_marker(read_file(m_root / MARKER_FILE_NAME)), old_marker);

  // A directory that cannot be created: nothing is reported and nothing appears.
  write_file(m_root / "file", "x");
  write_run_marker((m_root / "file" / "crash").string(), old_marker);
  EXPECT_FALSE(fs::exists(m_root / "file" / "crash"));
}

TEST_F(CrashFilesTest, RemoveDeletesOnlyTheMarker) {
  write_run_marker(m_root.string(), RunMarker{1, 2, "v", "linux"});
  write_file(m_root / MARKER_TEMP_FILE_NAME, "partial");
  remove_run_marker(m_root.string());
  EXPECT_FALSE(fs::exists(m_root / MARKER_FILE_NAME));
  // The temporary file belongs to a write in progress, so removing the marker must leave it alone.
  EXPECT_EQ(read_file(m_root / MARKER_TEMP_FILE_NAME), "partial");

  // Removing again, or in a directory that does not exist, is harmless.
  remove_run_marker(m_root.string());
  remove_run_marker((m_root / "missing").string());
  // Removal must not create the directory it was given either.
  EXPECT_FALSE(fs::exists(m_root / "missing"));
}

}  // namespace
}  // namespace larkspin::core
