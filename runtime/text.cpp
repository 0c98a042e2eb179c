// Placeholder until the text service lands.
#include "runtime/text.h"

namespace runtime {

void SetTextCursor(Pc& pc, std::int16_t row, std::int16_t column, Where) {
  pc.screen.textScreen.row = static_cast<std::uint8_t>(row);
  pc.screen.textScreen.column = static_cast<std::uint8_t>(column);
}

void SetTextColour(Pc& pc, std::int16_t colour, std::optional<std::int16_t>, Where) {
  pc.screen.textScreen.colour = static_cast<std::uint8_t>(colour);
}

void WriteTextLine(Pc&, std::string_view) {}

}  // namespace runtime
