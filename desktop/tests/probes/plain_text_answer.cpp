// Refused: a text returned where a command's answer is due. It could be meant as the answer (a JSON
// string) or as the rejection; neither is taken for the other, because it does not compile.
#include <string>

#include "answers/answers.hpp"

larkspin::desktop::InlineAnswer inline_answer(std::string text) { return text; }
