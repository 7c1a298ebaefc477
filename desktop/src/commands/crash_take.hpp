// Hands the records of the crash spool to the page, once: read, remove, parse, de-duplicate, answer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "commands/dispatch.hpp"

namespace larkspin::desktop {

class Shell;

// A spool larger than this is not read (but still removed).
inline constexpr std::uintmax_t MAX_SPOOL_READ_BYTES = 262144;
// At most this many records are handed over: the last ones.
inline constexpr std::size_t MAX_CRASH_RECORDS = 5;

// The array of {"name", "message", "stack", "atMs"} for the spool text `text` (any bytes), duplicates of
// (message, location) skipped, the last five kept.
nlohmann::ordered_json crash_records_from_spool(std::string_view text);

// Without a crash directory: [] and nothing else. Otherwise reads "panic.spool" there (unless it is too
// big), removes it in every case, logs "native panic reports handed to the page: {n}" and answers the
// records.
InlineAnswer crash_take(Shell& shell);

}  // namespace larkspin::desktop
