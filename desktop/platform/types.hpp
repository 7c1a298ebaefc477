// Plain value types shared by the platform roles. Standard library only: nothing here may name a toolkit
// type.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "larkspin/core/result.hpp"

namespace larkspin::platform {

// Success, or the platform's error text.
using Status = core::Result<core::Done>;

// One answer of the application's URL scheme.
struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Serves one request of the application's URL scheme; the argument is the full request URL. Called on the
// main thread; must always answer.
using SchemeHandler = std::function<SchemeResponse(std::string_view url)>;

// A raw RGBA image, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

}  // namespace larkspin::platform
