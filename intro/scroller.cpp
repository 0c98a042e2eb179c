// Placeholder until the scroller lands.
#include "intro/scroller.h"

namespace intro {

void BuildScrollerLines(IntroState&) {}
void DrawScroller(runtime::Pc&, IntroState&) {}

}  // namespace intro
