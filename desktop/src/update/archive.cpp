/*
 * Unpacks a gzip-compressed tar held in memory into a directory, checking each entry before it is
 * written. libarchive's reader yields one header at a time; the path helpers normalise its name
 * and test link targets, then the same entry object, renamed to lie under the root, goes to
 * libarchive's disk writer with its data. Two sets of normalised names remember what earlier
 * entries wrote, so the order in the archive matters. The first refusal returns at once and leaves
 * what was already written in place.
 */
#include "update/archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace larkspin::desktop::update {

namespace {

struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// The components of a relative path with "." and empty components left out; nothing when the path is
// absolute or holds "..".
std::optional<std::vector<std::string_view>> components(std::string_view path) {
  // An empty path is refused as well, while "./" passes and gives an empty list, which
  // extract_archive handles by itself.
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    // Traced for "a//./b/": the parts seen are "a", "", "." and "b", then nothing is left, and the
    // result is a, b.
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// Gives each path one spelling, so that "a//b" and "./a/b" are the same name in the sets of
// extract_archive.
std::string join(const std::vector<std::string_view>& parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// A link target stays inside the root when it is relative and its ".." components all come first and
// climb no higher than the link's own directory. The link's directory is a real directory (nothing is
// written through a symbolic link), so leading ".." climbs real directories; after them the target only
// descends, through directories and links that obey the same rule.
bool link_stays_inside(std::string_view target, std::size_t link_depth) {
  if (target.empty() || target.front() == '/') return false;
  std::size_t climbs = 0;
  bool descended = false;
  while (!target.empty()) {
    std::size_t slash = target.find('/');
    std::string_view part = target.substr(0, slash);
    if (part == "..") {
      // In "x/../y" the name x may itself be a link, so the text alone does not tell which
      // directory the ".." would lead to.
      if (descended) return false;
      ++climbs;
    } else if (!part.empty() && part != ".") {
      descended = true;
    }
    if (slash == std::string_view::npos) break;
    target.remove_prefix(slash + 1);
  }
  return climbs <= link_depth;
}

}  // namespace

core::Status extract_archive(std::span<const std::uint8_t> bytes, const std::string& root) {
  std::unique_ptr<archive, ReadDeleter> reader(archive_read_new());
  std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
  if (!reader || !writer) return core::fail("out of memory");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  // SECURE_SYMLINKS makes the writer refuse to go through a symbolic link, which link_stays_inside
  // relies on. The option against absolute paths is not set, because the names handed to the
  // writer start with root.
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                        ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return core::fail("the archive is damaged or not a gzip-compressed tar archive");
  }

  std::set<std::string> files;    // regular files written so far: the only allowed hard-link targets
  std::set<std::string> written;  // every non-directory name, to refuse one given twice
  bool saw_entry = false;
  while (true) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      return core::fail("the archive is damaged or not a gzip-compressed tar archive");
    }
    saw_entry = true;

    const char* raw_path = archive_entry_pathname(entry);
    if (!raw_path || !*raw_path) return core::fail("the archive holds an entry without a name");
    std::string_view path = raw_path;
    if (path.front() == '/') return core::fail("the archive holds an absolute path");
    auto parts = components(path);
    if (!parts) return core::fail("the archive holds a path with \"..\"");

    const char* hardlink = archive_entry_hardlink(entry);
    mode_t type = archive_entry_filetype(entry);
    std::string relative = join(*parts);
    if (relative.empty()) {
      if (type == AE_IFDIR && !hardlink) continue;  // the archive's own "./"
      return core::fail("the archive holds an entry without a name");
    }

    // Tested before the type, since a hard-link entry may carry a file type as well.
    if (hardlink) {
      auto target = components(hardlink);
      if (!target || !files.contains(join(*target))) {
        return core::fail("the archive holds a hard link to something outside it");
      }
      // A hard-link target is looked up like any path, not relative to the link, so it needs the
      // root in front. A symbolic link's target is stored as it stands.
      archive_entry_set_hardlink(entry, (root + "/" + join(*target)).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      // parts includes the link's own name, so "a/b/l" has depth 2: the target "../../c" is
      // accepted and "../../../c" refused.
      if (!target || !link_stays_inside(target, parts->size() - 1)) {
        return core::fail("the archive holds a symbolic link that leads outside it");
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return core::fail("the archive holds a device, fifo or socket");
    }
    if (type != AE_IFDIR || hardlink) {
      if (!written.insert(relative).second) return core::fail("the archive holds a name twice");
      // The name of a hard link is not added, so a later hard link has to name the regular file
      // itself.
      if (type == AE_IFREG && !hardlink) files.insert(relative);
    }

    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    archive_entry_set_pathname(entry, (root + "/" + relative).c_str());
    // libarchive's failure codes are negative and get lower with severity, so this comparison lets
    // warnings pass and stops at real failures.
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
      return core::fail("an archive entry cannot be written");
    }
    if (archive_entry_size(entry) > 0 && type == AE_IFREG) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      while (true) {
        int read = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (read == ARCHIVE_EOF) break;
        if (read < ARCHIVE_WARN) return core::fail("the archive is damaged");
        // Passing the offset on keeps the holes of a sparse file where they were.
        if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
          return core::fail("an archive entry cannot be written");
        }
      }
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
      return core::fail("an archive entry cannot be written");
    }
  }
  if (!saw_entry) return core::fail("the archive is empty");
  // The disk writer puts off some directory permissions and times until it is closed, so this
  // result counts too; here even a warning is a failure.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return core::fail("the archive cannot be written");
  return core::Done{};
}

}  // namespace larkspin::desktop::update
