// The user's downloads folder on Linux.
#pragma once

#include <filesystem>
#include <optional>

namespace larkspin::platform {

// The folder downloads go to: the one the desktop's user directories name (`named`; null or empty when
// they name none, as on a desktop without a user-dirs file), else `home`/Downloads, the desktop's own
// default; made when it does not exist. Nothing when neither is known or the folder cannot be made.
std::optional<std::filesystem::path> downloads_folder(const char* named, const char* home);

}  // namespace larkspin::platform
