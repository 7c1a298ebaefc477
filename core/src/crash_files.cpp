/*
 * Keeps crash records and a run marker as tab-separated lines in files, and reads them back. A
 * record is formed in memory by write_spool_line and appended to the spool file; the marker goes
 * to a temporary file that is renamed over the old one. Each line opens with a tag and closes with
 * an end field, and text fields are escaped so that tabs and line breaks occur only as separators.
 * The readers undo this and give nothing for a line that does not fit. Appending reports an
 * IoError, while the marker functions fail silently.
 */
#include "larkspin/core/crash_files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

#include "larkspin/core/unicode.hpp"

namespace larkspin::core {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits come out lowest first, so they are stored and then copied backwards. Twenty places hold
// the largest 64-bit value, and the do loop makes 0 print as "0".
void append_decimal(std::string& out, std::uint64_t value) {
  char digits[20];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

// Escapes the bytes that would break the line format, plus "%" itself so that decoding is
// unambiguous. A tab (0x09) becomes "%09" and "%" becomes "%25"; other bytes, UTF-8 sequences
// included, pass unchanged.
void append_escaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '%') {
      auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(HEX_DIGITS[byte >> 4]);
      out.push_back(HEX_DIGITS[byte & 0xF]);
    } else {
      out.push_back(c);
    }
  }
}

// A non-empty run of decimal digits, optionally after a single "+", whose value fits 64 bits.
std::optional<std::uint64_t> parse_decimal_field(std::string_view field) {
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : field) {
    if (!is_ascii_digit(c)) return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap unnoticed. With value
    // 1844674407370955161, digit 5 passes and gives the 64-bit maximum, while digit 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Splits at every tab into `out`; gives false when there are more than `N` fields.
template <std::size_t N>
bool split_fields(std::string_view line, std::string_view (&out)[N], std::size_t& count) {
  count = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t tab = line.find('\t', start);
    // Checked before storing, so a field beyond the array is never written. A line with fewer tabs
    // still gives true with a smaller count, which callers must compare with the number they need.
    if (count == N) return false;
    if (tab == std::string_view::npos) {
      out[count++] = line.substr(start);
      return true;
    }
    out[count++] = line.substr(start, tab - start);
    start = tab + 1;
  }
}

// A NUL-terminated path built without allocating.
struct PathBuffer {
  char data[PATH_MAX];
  std::size_t length = 0;

  bool assign(std::string_view text) {
    // The test is >= because the terminating NUL needs a byte too.
    if (text.size() >= sizeof data) return false;
    std::memcpy(data, text.data(), text.size());
    length = text.size();
    data[length] = '\0';
    return true;
  }

  bool append_file(std::string_view dir, std::string_view name) {
    if (!assign(dir)) return false;
    bool needs_slash = length > 0 && data[length - 1] != '/';
    if (length + (needs_slash ? 1 : 0) + name.size() >= sizeof data) return false;
    if (needs_slash) data[length++] = '/';
    std::memcpy(data + length, name.data(), name.size());
    length += name.size();
    data[length] = '\0';
    return true;
  }
};

// mkdir -p with permission bits 0777 before the umask; gives 0 or an errno value.
int create_directories(std::string_view dir) {
  if (dir.empty()) return ENOENT;
  PathBuffer path;
  if (!path.assign(dir)) return ENAMETOOLONG;
  // Each prefix ending before a "/" is a parent; the whole path comes last.
  for (std::size_t i = 1; i <= path.length; ++i) {
    // For "/a/b" the loop calls mkdir on "/a", then on "/a/b". Starting at 1 skips the root slash,
    // which would give an empty prefix.
    if (i < path.length && path.data[i] != '/') continue;
    if (i < path.length && path.data[i - 1] == '/') continue;  // repeated slashes
    char saved = path.data[i];
    // The path is cut in place by a temporary NUL, which must be put back before the next, longer
    // prefix is tried.
    path.data[i] = '\0';
    int err = 0;
    if (::mkdir(path.data, 0777) != 0) {
      err = errno;
      // An existing entry is fine when it is a directory or a link to one, as stat follows links;
      // otherwise the result is ENOTDIR. This also covers another process creating the directory
      // first.
      if (err == EEXIST) {
        struct stat info;
        err = (::stat(path.data, &info) == 0 && S_ISDIR(info.st_mode)) ? 0 : ENOTDIR;
      }
    }
    path.data[i] = saved;
    if (err != 0) return err;
  }
  return 0;
}

// Writes all of `bytes`, retrying interrupted writes; gives 0, an errno value, or -1 for no progress.
int write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // write() may accept fewer bytes than asked, so the loop goes on from the first unwritten
    // byte.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return -1;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Maps the -1 of write_all to os_error 0, which IoError::text prints as "no progress".
IoError write_error(int code) { return IoError{IoStep::Write, code < 0 ? 0 : code}; }

}  // namespace

std::string escape_spool_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::optional<std::string> unescape_spool_field(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out.push_back(field[i]);
      continue;
    }
    // Both hex digits must lie inside the field: "%4" at the end is refused, while "%41" gives
    // "A".
    if (i + 2 >= field.size()) return std::nullopt;
    int high = hex_value(field[i + 1]);
    int low = hex_value(field[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // Checked after decoding because escapes can yield bytes that are not UTF-8, such as "%FF".
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::size_t spool_line_bound(const SpoolFields& fields) {
  // Tag, 20 digits, eight tabs, the end field and the line feed, and three bytes per escaped text byte.
  return SPOOL_LINE_TAG.size() + 20 + 8 + LINE_END_FIELD.size() + 1 +
         3 * (fields.version.size() + fields.platform.size() + fields.thread.size() + fields.location.size() +
              fields.message.size() + fields.backtrace.size());
}

// Writes into the caller's buffer without heap allocation. The escape rule of append_escaped is
// repeated here, so the two must change together or the readers will see two formats.
std::size_t write_spool_line(const SpoolFields& fields, char* out, std::size_t capacity) {
  std::size_t size = 0;
  bool fits = true;
  auto put = [&](char c) {
    if (size < capacity) {
      out[size++] = c;
    } else {
      // A byte past the capacity is dropped and remembered, so the caller gets 0 and never the
      // length of a cut line.
      fits = false;
    }
  };
  auto put_text = [&](std::string_view text) {
    for (char c : text) put(c);
  };
  put_text(SPOOL_LINE_TAG);
  put('\t');
  char digits[20];
  std::size_t n = 0;
  std::uint64_t value = fields.at_ms;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) put(digits[--n]);
  for (std::string_view text :
       {fields.version, fields.platform, fields.thread, fields.location, fields.message, fields.backtrace}) {
    put('\t');
    for (char c : text) {
      if (c == '\t' || c == '\n' || c == '\r' || c == '%') {
        auto byte = static_cast<unsigned char>(c);
        put('%');
        put(HEX_DIGITS[byte >> 4]);
        put(HEX_DIGITS[byte & 0xF]);
      } else {
        put(c);
      }
    }
  }
  put('\t');
  put_text(LINE_END_FIELD);
  put('\n');
  return fits ? size : 0;
}

std::string spool_line(const SpoolRecord& record) {
  SpoolFields fields{record.at_ms,    record.version, record.platform, record.thread,
                     record.location, record.message, record.backtrace};
  // The bound counts every text byte as escaped, so the line fits, and resize cuts off the unused
  // end. A three-byte text with a tab in the middle reserves 9 bytes and uses 5.
  std::string line(spool_line_bound(fields), '\0');
  line.resize(write_spool_line(fields, line.data(), line.size()));
  return line;
}

std::string marker_line(const RunMarker& marker) {
  std::string line;
  line.reserve(56 + marker.version.size() + marker.platform.size());
  line.append(MARKER_LINE_TAG);
  line.push_back('\t');
  append_decimal(line, marker.started_ms);
  line.push_back('\t');
  append_decimal(line, marker.alive_ms);
  line.push_back('\t');
  append_escaped(line, marker.version);
  line.push_back('\t');
  append_escaped(line, marker.platform);
  line.push_back('\t');
  line.append(LINE_END_FIELD);
  line.push_back('\n');
  return line;
}

std::optional<SpoolRecord> read_spool_line(std::string_view line) {
  if (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  std::string_view fields[9];
  std::size_t count = 0;
  // Splitting comes before unescaping, so a tab decoded from "%09" can no longer be taken for a
  // separator.
  if (!split_fields(line, fields, count) || count != 9) return std::nullopt;
  // The end field shows that the line was written to its end; a line cut short lacks it or has too
  // few fields.
  if (fields[0] != SPOOL_LINE_TAG || fields[8] != LINE_END_FIELD) return std::nullopt;
  auto at_ms = parse_decimal_field(fields[1]);
  if (!at_ms) return std::nullopt;
  std::optional<std::string> texts[6];
  for (std::size_t i = 0; i < 6; ++i) {
    texts[i] = unescape_spool_field(fields[i + 2]);
    if (!texts[i]) return std::nullopt;
  }
  return SpoolRecord{std::move(*texts[0]),
                     std::move(*texts[1]),
                     std::move(*texts[2]),
                     std::move(*texts[3]),
                     std::move(*texts[4]),
                     std::move(*texts[5]),
                     *at_ms};
}

std::vector<SpoolRecord> read_spool_text(std::string_view text) {
  std::vector<SpoolRecord> records;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    // The piece keeps its line feed for read_spool_line to strip. A line that cannot be read is
    // skipped and the scan goes on with the next; the last line may lack a line feed.
    if (auto record = read_spool_line(text.substr(start, next - start)))
      records.push_back(std::move(*record));
    start = next;
  }
  return records;
}

std::optional<RunMarker> read_run_marker(std::string_view file_text) {
  if (!is_valid_utf8(file_text)) return std::nullopt;
  while (!file_text.empty() && (file_text.back() == '\n' || file_text.back() == '\r'))
    file_text.remove_suffix(1);
  std::string_view fields[6];
  std::size_t count = 0;
  if (!split_fields(file_text, fields, count) || count != 6) return std::nullopt;
  if (fields[0] != MARKER_LINE_TAG || fields[5] != LINE_END_FIELD) return std::nullopt;
  auto started_ms = parse_decimal_field(fields[1]);
  auto alive_ms = parse_decimal_field(fields[2]);
  if (!started_ms || !alive_ms) return std::nullopt;
  auto version = unescape_spool_field(fields[3]);
  auto platform = unescape_spool_field(fields[4]);
  if (!version || !platform) return std::nullopt;
  return RunMarker{*started_ms, *alive_ms, std::move(*version), std::move(*platform)};
}

std::string IoError::text() const {
  const char* what = "write";
  switch (step) {
    case IoStep::CreateDirectory:
      what = "create directory";
      break;
    case IoStep::Open:
      what = "open";
      break;
    case IoStep::Write:
      what = "write";
      break;
    case IoStep::Close:
      what = "close";
      break;
  }
  std::string out = what;
  out += ": ";
  if (os_error == 0) {
    out += "no progress";
  } else {
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    auto message = strerror_r(os_error, buffer, sizeof buffer);
    // The XSI variant returns an int and fills the buffer, the GNU one returns the text. Testing
    // the type of the result supports both.
    if constexpr (std::is_same_v<decltype(message), char*>) {
      out += message;
    } else {
      out += message == 0 ? buffer : "unknown error";
    }
    out += " (os error ";
    append_decimal(out, static_cast<std::uint64_t>(os_error));
    out += ")";
  }
  return out;
}

IoResult append_spool_record(std::string_view dir, const SpoolRecord& record) {
  return append_spool_line(dir, spool_line(record));
}

IoResult append_spool_line(std::string_view dir, std::string_view line) {
  if (int err = create_directories(dir); err != 0) return fail(IoError{IoStep::CreateDirectory, err});
  PathBuffer path;
  if (!path.append_file(dir, SPOOL_FILE_NAME)) return fail(IoError{IoStep::Open, ENAMETOOLONG});

  struct stat info;
  // A full spool counts as success and the record is dropped. The size is tested before the
  // append, so the last line accepted may carry the file past the limit.
  if (::stat(path.data, &info) == 0 && static_cast<std::uint64_t>(info.st_size) >= SPOOL_FULL_BYTES) {
    return Done{};
  }

  int fd = ::open(path.data, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail(IoError{IoStep::Open, errno});

  // The whole line is formed first and handed to one write(): with O_APPEND it lands at the current end
  // of the file, whole, even while other threads or processes append.
  int err = write_all(fd, line);
  if (err != 0) {
    ::close(fd);
    return fail(write_error(err));
  }
  // On Linux the descriptor is already released when close() reports EINTR, so this is no failure
  // and the call must not be repeated.
  if (::close(fd) != 0 && errno != EINTR) return fail(IoError{IoStep::Close, errno});
  return Done{};
}

void write_run_marker(std::string_view dir, const RunMarker& marker) {
  if (create_directories(dir) != 0) return;
  PathBuffer temp;
  PathBuffer target;
  if (!temp.append_file(dir, MARKER_TEMP_FILE_NAME) || !target.append_file(dir, MARKER_FILE_NAME)) return;

  // Until the rename below, the target keeps its old line, and a failure on the way returns with
  // it untouched.
  int fd = ::open(temp.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  std::string line = marker_line(marker);
  // Flushing before the rename keeps the "old line or new line" promise across a power loss too.
  bool written = write_all(fd, line) == 0 && ::fdatasync(fd) == 0;
  if (::close(fd) != 0 && errno != EINTR) written = false;
  if (!written) return;
  ::rename(temp.data, target.data);
}

void remove_run_marker(std::string_view dir) {
  PathBuffer target;
  // Without the test for an empty dir, append_file would give the bare file name and the file
  // would be removed from the working directory.
  if (dir.empty() || !target.append_file(dir, MARKER_FILE_NAME)) return;
  ::unlink(target.data);
}

}  // namespace larkspin::core
