// The torch and its flame. The flame's heat lives only in video memory: SeedFlame
// writes the source row, SpreadFlame lets every row take the heat of the row below it as that
// row stands in the framebuffer, and DrawTorch repaints the shaded bar below. Every counting
// loop runs on a single counter whose bounds are fixed before the first pass, and every value
// is formed in extended precision and stored as a single only where it is kept.
#include "effects/torch_and_flame.h"

#include <algorithm>
#include <array>

namespace effects {

using runtime::Extended;
using runtime::NextCount;

namespace {

// The flame's window; its source row is row 100 (offset 32000).
constexpr Single kFlameLeft = 150;
constexpr Single kFlameRight = 170;
constexpr Single kFlameTop = 50;
constexpr Single kFlameBottom = 99;

// The torch's colour in column x: 255 - |160 - x| * 4, the same for every row.
Extended TorchColour(const Single& x) { return 255 - runtime::AbsReal(160 - x) * 4; }

// A flame pixel from its three samples: (a + b + c) / 3 - 5, not below 0, truncated.
Extended SpreadHeat(const Single& a, const Single& b, const Single& c) {
  Single v = (a + b + c) / 3 - 5;
  if (v < 0) v = 0;
  return runtime::TruncateReal(v);
}

// The byte StoreByte keeps of a value.
std::uint8_t StoredByte(const Extended& value) {
  return static_cast<std::uint8_t>(runtime::RoundToInt16(value));
}

constexpr int kTorchFirstColumn = 145;
constexpr int kTorchLastColumn = 175;

// Paints columns left..right of rows top..bottom (column outer, row inner) in the torch colour.
void PaintTorchBlock(runtime::Screen& screen, Single left, Single right, Single top,
                     Single bottom) {
  for (Single x = left; x <= right; x = NextCount(x)) {
    const Extended colour = TorchColour(x);
    for (Single y = top; y <= bottom; y = NextCount(y)) screen.StoreByte(y * 320 + x, colour);
  }
}

}  // namespace

void ReadPixel(runtime::Screen& screen, const Single& x, const Single& y, Single& result) {
  // LoadByte converts the extended offset with ToByteOffset and gives the byte as a single.
  result = screen.LoadByte(y * 320 + x);
}

void SeedFlame(runtime::Screen& screen, runtime::RandomSource& random) {
  // 21 random numbers, the first to column 150 and the last to column 170.
  for (Single x = kFlameLeft; x <= kFlameRight; x = NextCount(x)) {
    const Single r = random.NextRandom();
    const Extended value = runtime::FloorReal(r * 127) + 64;  // 64..190
    screen.StoreByte(32000 + x, value);                       // row 100
  }
}

void SpreadFlame(runtime::Screen& screen) {
  // Top row first, so each row reads the row below as the previous frame left it (row 99
  // reads the seed row of this frame). No pixel written in this call is read again.
  for (Single y = kFlameTop; y <= kFlameBottom; y = NextCount(y)) {
    const Single below = y + 1;
    for (Single x = kFlameLeft; x <= kFlameRight; x = NextCount(x)) {
      const Single left = x - 1;
      const Single right = x + 1;
      Single a = 0;
      Single b = 0;
      Single c = 0;
      ReadPixel(screen, left, below, a);
      ReadPixel(screen, x, below, b);
      ReadPixel(screen, right, below, c);
      screen.StoreByte(y * 320 + x, SpreadHeat(a, b, c));
    }
  }
}

void DrawTorch(runtime::Screen& screen) {
  PaintTorchBlock(screen, 150, 170, 105, 199);  // body
  PaintTorchBlock(screen, 145, 175, 101, 104);  // rim
}

void BuildFlameAndTorchTables(FlameAndTorchTables& tables) {
  // Every sum of three bytes is reached with a = min(sum, 255) and the rest in b and c; the sum
  // is exact in extended, so the split does not matter.
  for (int sum = 0; sum < static_cast<int>(tables.spread.size()); ++sum) {
    const int a = std::min(sum, 255);
    const int b = std::min(sum - a, 255);
    tables.spread[static_cast<std::size_t>(sum)] = StoredByte(SpreadHeat(a, b, sum - a - b));
  }
  for (int x = kTorchFirstColumn; x <= kTorchLastColumn; ++x) {
    tables.torch[static_cast<std::size_t>(x - kTorchFirstColumn)] = StoredByte(TorchColour(x));
  }
}

void SpreadFlameFromTable(runtime::Screen& screen, const FlameAndTorchTables& tables) {
  const std::uint8_t* const bytes = screen.Bytes().data();
  for (int y = 50; y <= 99; ++y) {
    const std::uint8_t* below = bytes + (y + 1) * 320;
    std::array<std::uint8_t, 21> spread;
    for (int x = 150; x <= 170; ++x)
      spread[static_cast<std::size_t>(x - 150)] =
          tables.spread[below[x - 1] + below[x] + below[x + 1]];
    screen.StoreRun(static_cast<std::size_t>(y * 320 + 150), spread.data(), spread.size());
  }
}

void DrawTorchFromTable(runtime::Screen& screen, const FlameAndTorchTables& tables) {
  const std::uint8_t* colours = tables.torch.data();
  for (int y = 105; y <= 199; ++y) screen.StoreRun(y * 320 + 150, colours + 5, 21);  // body
  for (int y = 101; y <= 104; ++y) screen.StoreRun(y * 320 + 145, colours, 31);      // rim
}

}  // namespace effects
