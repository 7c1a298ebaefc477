// The two small files of the crash directory: "panic.spool", one line per crash record, and
// "running.marker", one line that exists while the application runs.
//
// Both are tab-separated lines of percent-escaped fields. The line writers and readers here are pure; the
// three file operations at the end are the only functions of the core that touch the file system. The
// writers also run on a crashing thread, so they take no lock and allocate nothing beyond the line itself:
// paths are assembled in stack buffers and the files are written with plain POSIX calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "larkspin/core/result.hpp"

namespace larkspin::core {

inline constexpr std::string_view SPOOL_FILE_NAME = "panic.spool";
inline constexpr std::string_view MARKER_FILE_NAME = "running.marker";
inline constexpr std::string_view MARKER_TEMP_FILE_NAME = "running.marker.tmp";

// A spool that already holds this many bytes takes no further record.
inline constexpr std::uint64_t SPOOL_FULL_BYTES = 65536;

// The `location` of a record written for a previous run that ended without a clean shutdown.
inline constexpr std::string_view UNCLEAN_EXIT_LOCATION = "unclean-exit";

inline constexpr std::string_view SPOOL_LINE_TAG = "v1";
inline constexpr std::string_view MARKER_LINE_TAG = "m1";
inline constexpr std::string_view LINE_END_FIELD = ".";

// One crash record, one line of "panic.spool".
struct SpoolRecord {
  std::string version;
  std::string platform;
  std::string thread;
  std::string location;  // UNCLEAN_EXIT_LOCATION marks an unclean-exit record
  std::string message;
  std::string backtrace;  // may be empty
  std::uint64_t at_ms = 0;

  friend bool operator==(const SpoolRecord&, const SpoolRecord&) = default;
};

// The content of "running.marker".
struct RunMarker {
  std::uint64_t started_ms = 0;
  std::uint64_t alive_ms = 0;
  std::string version;
  std::string platform;

  friend bool operator==(const RunMarker&, const RunMarker&) = default;
};

// Tab, line feed, carriage return and "%" become %09, %0A, %0D and %25; every other byte is copied.
std::string escape_spool_field(std::string_view text);

// Decodes every "%" followed by two hexadecimal digits (either case) into its byte. Nothing when a "%" is
// not followed by two hexadecimal digits or when the decoded bytes are not valid UTF-8.
std::optional<std::string> unescape_spool_field(std::string_view field);

// The texts of one spool line, borrowed: what a crashing thread has in its own buffers.
struct SpoolFields {
  std::uint64_t at_ms = 0;
  std::string_view version;
  std::string_view platform;
  std::string_view thread;
  std::string_view location;
  std::string_view message;
  std::string_view backtrace;
};

// The most bytes the spool line of `fields` can take (every text byte escaped).
std::size_t spool_line_bound(const SpoolFields& fields);

// The one writer of the spool line format: "v1", at_ms, the six escaped texts and "." joined by tabs,
// ended by a line feed, into `out` (`capacity` bytes). Gives the line's length, or 0 when it does not fit
// (nothing useful is left in `out` then). Allocates nothing and takes no lock, so the signal path of the
// crash hook uses it as it stands.
std::size_t write_spool_line(const SpoolFields& fields, char* out, std::size_t capacity);

// The line of a record, through write_spool_line.
std::string spool_line(const SpoolRecord& record);

// "m1", started_ms, alive_ms, the escaped version and platform and "." joined by tabs, ended by a line feed.
std::string marker_line(const RunMarker& marker);

// Reads one spool line. A line feed, or a carriage return and line feed, at its end is removed first (a lone
// carriage return stays and spoils the last field). Nothing unless the line has exactly nine tab-separated
// fields, "v1" first and "." last, a decimal at_ms (an optional single "+", fitting 64 bits) and six fields
// that unescape.
std::optional<SpoolRecord> read_spool_line(std::string_view line);

// Every valid record of a spool file's text, in file order; invalid lines are skipped one by one. Lines end
// at a line feed; text after the last line feed is a final line. The text should already be valid UTF-8
// (a field holding malformed bytes does not unescape, so its line is skipped).
std::vector<SpoolRecord> read_spool_text(std::string_view text);

// Reads the whole text of a marker file: nothing unless it is valid UTF-8 and, after every line feed and
// carriage return at its end is dropped, splits at tabs into exactly "m1", two decimal times, two fields
// that unescape, and ".".
std::optional<RunMarker> read_run_marker(std::string_view file_text);

// Which step of a file operation failed.
enum class IoStep { CreateDirectory, Open, Write, Close };

struct IoError {
  IoStep step;
  int os_error;  // errno; 0 for a write that made no progress

  // For log lines: the step and the system's description, never a path.
  std::string text() const;

  friend bool operator==(const IoError&, const IoError&) = default;
};

using IoResult = Result<Done, IoError>;

// Appends the record's line to "panic.spool" in `dir`, creating `dir` and its missing parents. When the
// spool already holds SPOOL_FULL_BYTES or more the record is dropped and the call still succeeds. The line
// goes out in one write() on a descriptor opened with O_APPEND (interrupted writes are retried), so lines
// from concurrent writers never interleave.
IoResult append_spool_record(std::string_view dir, const SpoolRecord& record);

// Appends one line, formed already by write_spool_line, to "panic.spool" in `dir`, with the rules of
// append_spool_record. Allocates nothing: the crash hook's signal path calls it.
IoResult append_spool_line(std::string_view dir, std::string_view line);

// Replaces "running.marker" in `dir` whole: the line is written to "running.marker.tmp", flushed, and
// renamed over the marker. Every failure is ignored and leaves the previous marker as it was.
void write_run_marker(std::string_view dir, const RunMarker& marker);

// Deletes "running.marker" in `dir`; a missing file or any other failure is ignored.
void remove_run_marker(std::string_view dir);

}  // namespace larkspin::core
