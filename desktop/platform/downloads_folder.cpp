/*
 * Picks one candidate path, creates it with its missing parents and returns it only if a directory
 * is there.
 */
#include "platform/downloads_folder.hpp"

#include <system_error>

namespace larkspin::platform {

std::optional<std::filesystem::path> downloads_folder(const char* named, const char* home) {
  std::filesystem::path folder;
  if (named != nullptr && *named != '\0') {
    folder = named;
  } else if (home != nullptr && *home != '\0') {
    folder = std::filesystem::path(home) / "Downloads";
  } else {
    return std::nullopt;
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // Creation errors are not examined: this check decides, so a regular file at the path gives
  // nothing.
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

}  // namespace larkspin::platform
