// The wave scroller: two text lines that scroll right to left along a fixed sine wave, the
// message with its bar of blocks below, a shorter bar above.
#pragma once

#include "intro/intro_state.h"
#include "runtime/pc.h"

namespace intro {

// Sets barLine (104 blanks and 8 blocks) and messageLine (the message and 10 blocks). Called
// once, just before the frame loop.
void BuildScrollerLines(IntroState& state);
// Writes the 80 cells of the two lines for the current frameCount. Called once per frame,
// after the torch and before the fade.
void DrawScroller(runtime::Pc& pc, IntroState& state);

// Fills the text rows of the two lines in each column (WaveRows) from the wave's arithmetic,
// once at the start of a run; DrawScroller with its rows from them.
void BuildWaveRows(WaveRows& rows);
void DrawScrollerFromTable(runtime::Pc& pc, IntroState& state, const WaveRows& rows);

}  // namespace intro
