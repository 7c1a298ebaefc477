/*
 * Turns the bytes of the crash spool into the JSON array the page receives. crash_take reads and
 * removes the file, then passes the text to crash_records_from_spool, which repairs the encoding,
 * parses, drops repeats and formats what is left. Because removal comes before parsing, the
 * content of the text has no say in whether the file goes. A spool that is too big or cannot be
 * read is treated as empty text, not as a failure.
 */
#include "commands/crash_take.hpp"

#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "larkspin/core/crash_files.hpp"
#include "larkspin/core/unicode.hpp"
#include "log/log.hpp"
#include "state/state.hpp"

namespace larkspin::desktop {

namespace {

// The bytes as UTF-8, every malformed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes) {
  if (core::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    // The position moves on by the decoded length for malformed input too, so the loop needs that
    // length to be at least one to end.
    core::DecodedChar c = core::decode_utf8(bytes, pos);
    if (c.valid) {
      out.append(bytes.substr(pos, c.length));
    } else {
      core::append_utf8(out, core::REPLACEMENT_CHAR);
    }
    pos += c.length;
  }
  return out;
}

std::vector<core::SpoolRecord> kept_records(std::string_view text) {
  std::vector<core::SpoolRecord> accepted;
  std::set<std::pair<std::string, std::string>> seen;
  for (core::SpoolRecord& record : core::read_spool_text(to_valid_utf8(text))) {
    // The first of several equal records stays, with its own time and backtrace. Dropping repeats
    // before the cap keeps one recurring crash from taking all the places.
    if (!seen.emplace(record.message, record.location).second) continue;
    accepted.push_back(std::move(record));
  }
  // Counts from the back: with seven distinct records, 7 - 5 = 2 are erased from the front.
  if (accepted.size() > MAX_CRASH_RECORDS)
    accepted.erase(accepted.begin(), accepted.end() - static_cast<std::ptrdiff_t>(MAX_CRASH_RECORDS));
  return accepted;
}

nlohmann::ordered_json record_json(const core::SpoolRecord& record) {
  // The location doubles as the marker of the record's kind; an unclean exit's stack line names
  // neither thread nor location.
  bool unclean = record.location == core::UNCLEAN_EXIT_LOCATION;
  std::string stack = unclean ? "native unclean exit " + record.version + " (" + record.platform + ")"
                              : "native panic " + record.version + " (" + record.platform + ") thread '" +
                                    record.thread + "' at " + record.location;
  if (!record.backtrace.empty()) stack += "\n" + record.backtrace;
  nlohmann::ordered_json out;
  out["name"] = unclean ? "UncleanExit" : "NativePanic";
  out["message"] = record.message;
  out["stack"] = std::move(stack);
  out["atMs"] = record.at_ms;
  return out;
}

}  // namespace

nlohmann::ordered_json crash_records_from_spool(std::string_view text) {
  nlohmann::ordered_json records = nlohmann::ordered_json::array();
  for (const core::SpoolRecord& record : kept_records(text)) records.push_back(record_json(record));
  return records;
}

InlineAnswer crash_take(Shell& shell) {
  std::optional<std::filesystem::path> dir = shell.crash_dir.get();
  if (!dir) return nlohmann::ordered_json::array();
  std::filesystem::path spool = *dir / std::string(core::SPOOL_FILE_NAME);
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(spool, error);
  std::string content;
  // A failed size query, for example on a missing file, still goes on to the open, which then
  // decides whether there is anything to read.
  if (error || size <= MAX_SPOOL_READ_BYTES) {
    std::ifstream in(spool, std::ios::binary);
    if (in) {
      content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // A read error may leave part of the text behind; it is dropped whole so that no cut-off
      // record is parsed.
      if (in.bad()) content.clear();
    }
  }
  std::filesystem::remove(spool, error);
  nlohmann::ordered_json records = crash_records_from_spool(content);
  log_line("native panic reports handed to the page: " + std::to_string(records.size()));
  return records;
}

}  // namespace larkspin::desktop
