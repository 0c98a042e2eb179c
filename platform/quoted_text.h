// Text from outside (a path, an argument, a variable of the environment, a library's message)
// made safe to show: no message sends raw control codes (ESC, BEL, a line end) to the terminal
// the user reads it on.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The text with control bytes and bytes that are not printable UTF-8 as \xNN.
std::string Escaped(std::string_view text);
// The same in single quotes, as messages name a path or a value: 'a\x1bb'.
std::string Quoted(std::string_view text);

}  // namespace platform
