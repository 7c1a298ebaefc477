// Allowed: the two ways a command answers with a text, each saying which it is.
#include <nlohmann/json.hpp>
#include <string>

#include "answers/answers.hpp"

namespace larkspin::desktop {

InlineAnswer rejected_with(std::string text) { return core::fail(std::move(text)); }
InlineAnswer answered_with(std::string text) { return nlohmann::ordered_json(std::move(text)); }
CommandAnswer task_rejected_with(std::string text) { return answer_error(std::move(text)); }
CommandAnswer task_answered_with(std::string text) { return answer_value(std::move(text)); }

}  // namespace larkspin::desktop
