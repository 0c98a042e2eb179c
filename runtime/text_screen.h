// The state of text output on the graphics screen: the cursor, the colour and the grid.
#pragma once

#include <cstdint>

namespace runtime {

struct TextScreen {
  std::uint8_t row = 1;      // cursor row, 1-based
  std::uint8_t column = 1;   // cursor column, 1-based; 41 means a wrap is pending
  std::uint8_t colour = 15;  // text colour, the screen's foreground colour
  std::uint8_t width = 40;   // columns of the grid
  std::uint8_t rows = 25;    // rows of the grid
  std::uint8_t top = 1;      // first row of the scrolling area
  std::uint8_t bottom = 24;  // last row of the scrolling area
};

}  // namespace runtime
