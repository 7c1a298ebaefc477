// Refused: the same for a task command's answer.
#include <string>

#include "answers/answers.hpp"

larkspin::desktop::CommandAnswer task_answer(std::string text) { return text; }
