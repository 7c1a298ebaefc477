// Reads arbitrary bytes as a marker file and checks the marker format's round trips:
// - a marker that reads gives a line that reads back to the same marker;
// - the bytes cut into fields, written as a marker, read back unchanged when the texts are valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "larkspin/core/crash_files.hpp"
#include "larkspin/core/unicode.hpp"

namespace {

using namespace larkspin::core;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto marker = read_run_marker(input)) {
    check(is_valid_utf8(input));
    std::string line = marker_line(*marker);
    check(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
    check(read_run_marker(line) == marker);
    check(read_run_marker(line + "\r\n\n") == marker);
    check(!read_run_marker(line + line).has_value());
  }

  // Sixteen bytes of times, then two texts separated by a NUL byte.
  std::uint64_t started_ms = 0;
  std::uint64_t alive_ms = 0;
  if (size >= 16) {
    std::memcpy(&started_ms, data, 8);
    std::memcpy(&alive_ms, data + 8, 8);
    input.remove_prefix(16);
  }
  std::size_t nul = input.find('\0');
  std::string version(input.substr(0, nul));
  std::string platform(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));
  RunMarker marker{started_ms, alive_ms, version, platform};
  std::string line = marker_line(marker);
  auto read = read_run_marker(line);
  check(read.has_value() == (is_valid_utf8(version) && is_valid_utf8(platform)));
  if (read) check(*read == marker);
  return 0;
}
