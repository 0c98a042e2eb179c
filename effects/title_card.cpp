// Placeholder until the title card lands: the white ground only.
#include "effects/title_card.h"

namespace effects {

void InitRings(Rings&) {}

void DrawTitleCard(runtime::Pc& pc, const Rings&, const Single&, const Single&) { pc.screen.FloodFill(160, 100, 15); }

void DrawRing(runtime::Pc&, const Single&, const Rings&, const Single&, const Single&) {}

}  // namespace effects
