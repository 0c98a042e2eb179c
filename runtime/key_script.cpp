// Placeholder until the scripted keys land.
#include "runtime/key_script.h"

namespace runtime {

std::optional<ScriptedKey> ParseScriptedKey(std::string_view) { return std::nullopt; }

}  // namespace runtime
