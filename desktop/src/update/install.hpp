// Replacing the installed application directory with a verified release archive. Internal to the updater.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "update/config.hpp"

namespace larkspin::desktop::update::detail {

// Unpacks the (already verified) archive beside config.app_dir and swaps it in.
core::Result<Done, Error> replace_application(const Config& config, std::span<const std::uint8_t> archive);

}  // namespace larkspin::desktop::update::detail
