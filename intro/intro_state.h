// The intro's variables for one run, under their own names. All are zero (strings empty) when
// the run begins; the driver and its steps set them as the sequence goes.
#pragma once

#include <string>

#include "effects/sparks.h"
#include "effects/title_card.h"
#include "runtime/numeric.h"

namespace intro {

using runtime::Single;

struct IntroState {
  Single gravity = 0;      // change of a spark's vertical speed per frame
  Single sparkCount = 0;   // spark slots in use; the bound of every spark loop
  Single frameCount = 0;   // frames begun so far
  Single fadeLevel = 0;    // palette fade factor, set in fade frames only
  Single outerRadius = 0;  // radii shared by the five rings
  Single innerRadius = 0;
  effects::Rings rings{};
  effects::Sparks sparks{};
  std::string barLine;      // the upper scroller string
  std::string messageLine;  // the lower scroller string
  Single scrollIndex = 0;   // position in the scroller strings that a column shows
};

}  // namespace intro
