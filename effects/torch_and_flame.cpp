// Placeholder until the torch and flame land.
#include "effects/torch_and_flame.h"

namespace effects {

void ReadPixel(runtime::Pc& pc, const Single& x, const Single& y, Single& result) {
  result = pc.screen.LoadByte(runtime::Extended(y) * 320 + runtime::Extended(x));
}
void SeedFlame(runtime::Pc&) {}
void SpreadFlame(runtime::Pc&) {}
void DrawTorch(runtime::Pc&) {}

}  // namespace effects
