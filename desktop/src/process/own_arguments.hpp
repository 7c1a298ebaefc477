// The command line this process was started with.
#pragma once

#include <string>
#include <vector>

namespace larkspin::desktop {

// The arguments the process was started with, argv[0] first, read from /proc/self/cmdline; empty when that
// cannot be read.
std::vector<std::string> own_arguments();

}  // namespace larkspin::desktop
