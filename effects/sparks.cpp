// Placeholder until the spark fountains land.
#include "effects/sparks.h"

namespace effects {

void ClearSparks(Sparks&, const Single&) {}
void SpawnSpark(Sparks&, const Single&, const Single&, const Single&, const Single&, const Single&, const Single&) {}
void MoveSparks(Sparks&, const Single&, const Single&) {}
void PlotSparks(runtime::Pc&, const Sparks&, const Single&, const Single&) {}
void UpdateFountains(runtime::Pc&, Sparks&, const Single&, const Single&) {}

}  // namespace effects
