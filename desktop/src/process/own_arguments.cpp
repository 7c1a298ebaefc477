/*
 * Splits the NUL-separated argument list the system keeps for this process, so empty arguments and
 * those with spaces come through unchanged.
 */
#include "process/own_arguments.hpp"

#include <fstream>
#include <iterator>

namespace larkspin::desktop {

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    // A last argument without a closing NUL still counts.
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace larkspin::desktop
