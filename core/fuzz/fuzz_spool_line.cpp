// Reads arbitrary bytes as a spool line and checks the line format's round trips:
// - a line that reads gives a record whose written line reads back to the same record;
// - the bytes cut into fields, written as a record, read back unchanged when the fields are valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "larkspin/core/crash_files.hpp"
#include "larkspin/core/unicode.hpp"

namespace {

using namespace larkspin::core;

void check(bool condition) {
  if (!condition) std::abort();
}

void check_escaped(std::string_view field) { check(field.find_first_of("\t\n\r") == std::string_view::npos); }

void check_line_shape(const std::string& line) {
  check(!line.empty() && line.back() == '\n');
  check(line.find('\n') == line.size() - 1);
  check(line.find('\r') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto record = read_spool_line(input)) {
    std::string line = spool_line(*record);
    check_line_shape(line);
    auto again = read_spool_line(line);
    check(again.has_value() && *again == *record);
    check(read_spool_text(line + line).size() == 2);
  }
  std::vector<SpoolRecord> records = read_spool_text(input);
  for (const SpoolRecord& record : records) check(read_spool_line(spool_line(record)) == record);

  // Eight bytes of time, then six texts separated by NUL bytes.
  std::uint64_t at_ms = 0;
  if (size >= 8) {
    std::memcpy(&at_ms, data, 8);
    input.remove_prefix(8);
  }
  std::string fields[6];
  std::size_t index = 0;
  for (char c : input) {
    if (c == '\0') {
      if (++index == 6) break;
    } else {
      fields[index].push_back(c);
    }
  }
  for (const std::string& field : fields) {
    std::string escaped = escape_spool_field(field);
    check_escaped(escaped);
    auto unescaped = unescape_spool_field(escaped);
    check(unescaped.has_value() == is_valid_utf8(field));
    if (unescaped) check(*unescaped == field);
  }
  SpoolRecord record{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], at_ms};
  std::string line = spool_line(record);
  check_line_shape(line);
  bool all_valid = true;
  for (const std::string& field : fields) all_valid = all_valid && is_valid_utf8(field);
  auto read = read_spool_line(line);
  check(read.has_value() == all_valid);
  if (read) check(*read == record);
  return 0;
}
