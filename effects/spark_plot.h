// The plot of one spark's disc in the program's own extended arithmetic, for every sample
// point: the plain fountains draw and erase with it, and the traced ones fall back on it for a
// disc the quick plot does not serve. Kept apart from the fountains' per-frame loops so that
// those can be built for speed and this, rarely the hot path, for size.
#pragma once

#include "effects/sparks.h"
#include "runtime/screen.h"

namespace effects {

// Stores the disc of live spark s with each colour multiplied by factor (0 erases).
void PlotDisc(runtime::Screen& screen, const Spark& s, const Single& factor);

// The same stores, keeping their offsets in trace (which the caller has emptied); the trace is
// marked invalid when the disc has more points than it holds.
void PlotDiscTraced(runtime::Screen& screen, const Spark& s, const Single& factor,
                    SparkTrace& trace);

}  // namespace effects
