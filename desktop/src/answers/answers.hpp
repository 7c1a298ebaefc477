// What a page command answers: its JSON value, or the text the page's promise is rejected with. Inline
// commands, the secret commands and the update commands all answer through these types.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "larkspin/core/result.hpp"

namespace larkspin::desktop {

// An inline command's answer: the JSON value (written compactly, members in insertion order) or the
// failure text the page's promise is rejected with.
using InlineAnswer = core::Result<nlohmann::ordered_json, std::string>;
// A task command's answer.
using CommandAnswer = core::Result<nlohmann::json, std::string>;

inline CommandAnswer answer_value(nlohmann::json value) { return CommandAnswer(std::move(value)); }
inline CommandAnswer answer_error(std::string text) { return core::fail(std::move(text)); }

}  // namespace larkspin::desktop
