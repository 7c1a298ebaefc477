// Unpacking a release archive (a gzip-compressed tar of the application directory's contents).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "larkspin/core/result.hpp"

namespace larkspin::desktop::update {

// Unpacks the archive into `root`, an existing empty directory given by an absolute path without symbolic
// links in it. Only directories, regular files, symbolic links and hard links to files of the same archive
// are accepted; the archive is refused as a whole (nothing said about what was already written) for an
// absolute path, a ".." component, a device, fifo or socket, a symbolic link that is absolute or leads out
// of `root`, a hard link to anything but an earlier file of the archive, a name given twice, and an archive
// that is not a .tar.gz. Set-user-id, set-group-id and sticky bits are dropped; owners are not restored.
// Nothing on success, else the reason (which names no path).
core::Status extract_archive(std::span<const std::uint8_t> archive, const std::string& root);

}  // namespace larkspin::desktop::update
