// The torch and its flame. The flame keeps no buffer: each byte of its window in video memory
// is both a cell's heat and its palette index, and the flame reads its previous state back.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/numeric.h"
#include "runtime/random_source.h"
#include "runtime/screen.h"

namespace effects {

using runtime::Single;

// result = the byte at (x, y) of video memory. Used by SpreadFlame.
void ReadPixel(runtime::Screen& screen, const Single& x, const Single& y, Single& result);
// Row 100, columns 150..170: floor(r * 127) + 64 for 21 random numbers, left to right.
void SeedFlame(runtime::Screen& screen, runtime::RandomSource& random);
// Rows 50..99, top row first: each pixel from the three below it, (a + b + c) / 3 - 5, not
// below 0, truncated.
void SpreadFlame(runtime::Screen& screen);
// The torch body (columns 150..170, rows 105..199) and rim (145..175, 101..104), in
// 255 - 4 |160 - x|.
void DrawTorch(runtime::Screen& screen);

// The frame loop's tables of the flame and the torch: each is a small finite domain, filled
// once at the start of a run by the arithmetic above, so the frame loop looks values up.
struct FlameAndTorchTables {
  // The byte a flame pixel gets from the sum of its three samples, 0..765.
  std::array<std::uint8_t, 766> spread{};
  // The torch's byte in columns 145..175 (index x - 145).
  std::array<std::uint8_t, 31> torch{};
};
void BuildFlameAndTorchTables(FlameAndTorchTables& tables);
// SpreadFlame and DrawTorch through the tables: the same bytes in the same pixels.
void SpreadFlameFromTable(runtime::Screen& screen, const FlameAndTorchTables& tables);
void DrawTorchFromTable(runtime::Screen& screen, const FlameAndTorchTables& tables);

}  // namespace effects
