// The intro's variables for one run, under their own names. All are zero (strings empty) when
// the run begins; the driver and its steps set them as the sequence goes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "effects/sparks.h"
#include "effects/title_card.h"
#include "effects/torch_and_flame.h"
#include "runtime/numeric.h"

namespace intro {

using runtime::Single;

// The text rows of the scroller's two lines in each of the 40 columns.
struct WaveRows {
  std::array<std::int16_t, 40> upper{};
  std::array<std::int16_t, 40> lower{};
};

// What the frame loop keeps beside the program's variables to compute less: tables of small
// finite domains, filled at the start of the run by the arithmetic they stand for, and the
// pixels of the sparks' last draw. Unused when the run takes the reference path.
struct FastPath {
  effects::FlameAndTorchTables flameAndTorch{};
  WaveRows waveRows{};
  effects::SparkTraces sparkTraces{};
  effects::RingTable ringTable{};
};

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
  FastPath fast{};          // not a variable of the program: see FastPath
};

}  // namespace intro
