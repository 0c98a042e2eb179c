// The torch and its flame. The flame's heat lives only in video memory: SeedFlame
// writes the source row, SpreadFlame lets every row take the heat of the row below it as that
// row stands in the framebuffer, and DrawTorch repaints the shaded bar below. Every counting
// loop runs on a single counter whose bounds are fixed before the first pass, and every value
// is formed in extended precision and stored as a single only where it is kept.
#include "effects/torch_and_flame.h"

#include <cmath>

namespace effects {

using runtime::Extended;

namespace {

// The flame's window; its source row is row 100 (offset 32000).
constexpr Single kFlameLeft = 150;
constexpr Single kFlameRight = 170;
constexpr Single kFlameTop = 50;
constexpr Single kFlameBottom = 99;

// The torch's colour in column x: 255 - |160 - x| * 4, the same for every row.
Extended TorchColour(const Single& x) { return 255 - std::fabs(160 - Extended(x)) * 4; }

// Paints columns left..right of rows top..bottom (column outer, row inner) in the torch colour.
void PaintTorchBlock(runtime::Pc& pc, Single left, Single right, Single top, Single bottom) {
  for (Single x = left; Extended(x) <= Extended(right); x = runtime::NextCount(x)) {
    const Extended colour = TorchColour(x);
    for (Single y = top; Extended(y) <= Extended(bottom); y = runtime::NextCount(y)) {
      pc.screen.StoreByte(Extended(y) * 320 + Extended(x), colour);
    }
  }
}

}  // namespace

void ReadPixel(runtime::Pc& pc, const Single& x, const Single& y, Single& result) {
  // LoadByte converts the extended offset with ToByteOffset and gives the byte as a single.
  result = pc.screen.LoadByte(Extended(y) * 320 + Extended(x));
}

void SeedFlame(runtime::Pc& pc) {
  // 21 random numbers, the first to column 150 and the last to column 170.
  for (Single x = kFlameLeft; Extended(x) <= Extended(kFlameRight); x = runtime::NextCount(x)) {
    const Single r = pc.random.NextRandom();
    const Extended value = runtime::FloorReal(Extended(r) * 127) + 64;  // 64..190
    pc.screen.StoreByte(32000 + Extended(x), value);                       // row 100
  }
}

void SpreadFlame(runtime::Pc& pc) {
  // Top row first, so each row reads the row below as the previous frame left it (row 99
  // reads the seed row of this frame). No pixel written in this call is read again.
  for (Single y = kFlameTop; Extended(y) <= Extended(kFlameBottom); y = runtime::NextCount(y)) {
    const Single below = static_cast<Single>(Extended(y) + 1);
    for (Single x = kFlameLeft; Extended(x) <= Extended(kFlameRight); x = runtime::NextCount(x)) {
      const Single left = static_cast<Single>(Extended(x) - 1);
      const Single right = static_cast<Single>(Extended(x) + 1);
      Single a = 0;
      Single b = 0;
      Single c = 0;
      ReadPixel(pc, left, below, a);
      ReadPixel(pc, x, below, b);
      ReadPixel(pc, right, below, c);
      Single v = static_cast<Single>((Extended(a) + Extended(b) + Extended(c)) / 3 - 5);
      if (Extended(v) < 0) v = 0;
      pc.screen.StoreByte(Extended(y) * 320 + Extended(x), runtime::TruncateReal(v));
    }
  }
}

void DrawTorch(runtime::Pc& pc) {
  PaintTorchBlock(pc, 150, 170, 105, 199);  // body
  PaintTorchBlock(pc, 145, 175, 101, 104);  // rim
}

}  // namespace effects
