#include "log/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace larkspin::desktop {

namespace {

constexpr std::string_view kPrefix = "[larkspin] ";

// Writes all of `data`, retrying short and interrupted writes.
void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (written == 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void log_line(std::string_view text) {
  // Lines are formed on the stack so the call is usable from a crashing thread;
  // a text longer than the buffer is written in pieces, still ended by one newline.
  char buffer[4096];
  std::size_t used = 0;
  auto flush = [&] {
    write_all(buffer, used);
    used = 0;
  };
  auto put = [&](std::string_view piece) {
    while (!piece.empty()) {
      std::size_t room = sizeof buffer - used;
      if (room == 0) {
        flush();
        room = sizeof buffer;
      }
      std::size_t n = piece.size() < room ? piece.size() : room;
      std::memcpy(buffer + used, piece.data(), n);
      used += n;
      piece.remove_prefix(n);
    }
  };
  put(kPrefix);
  put(text);
  put("\n");
  flush();
}

}  // namespace larkspin::desktop
