// Text on the graphics screen: a 40 x 25 grid of 8x8 cells over the framebuffer, with a
// cursor and a colour. With standard output redirected, text goes there instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/numeric.h"
#include "runtime/pc.h"

namespace runtime {

// The 8x8 glyphs of code page 437: 8 bytes a character, top row first, bit 7 leftmost.
extern const std::array<std::uint8_t, 2048> kFont8x8;

// Places the cursor. Row 1..24 or 25, column 1..40; anything else is "Illegal function call".
void SetTextCursor(Pc& pc, std::int16_t row, std::int16_t column, Where where = Where::current());
// Sets the text colour 0..255; a background colour is not accepted ("Illegal function call").
void SetTextColour(Pc& pc, std::int16_t colour,
                   std::optional<std::int16_t> background = std::nullopt,
                   Where where = Where::current());
// Draws the text at the cursor and ends the line.
void WriteTextLine(Pc& pc, std::string_view text);

// What a reader reads of a line: from its first to its last printable character other than
// the blank (codes 21h..7Eh), so the blanks and block glyphs around a text are left out; empty
// for a line of none.
std::string_view ReadableText(std::string_view line);
// Hands the readable text of a line the intro shows to every picture sink (TakeText); nothing
// when it has none.
void AnnounceText(Pc& pc, std::string_view line);

}  // namespace runtime
