// The opening sequence and the frame loop, step by step in their fixed order. Every step that
// draws goes straight into the visible framebuffer, so the order decides what covers what.
#include "intro/run_intro.h"

#include <memory>

#include "effects/sparks.h"
#include "effects/title_card.h"
#include "effects/torch_and_flame.h"
#include "intro/palette_ramp.h"
#include "intro/scroller.h"
#include "runtime/pause_and_keys.h"
#include "runtime/program.h"

namespace intro {

void RunIntro(runtime::Pc& pc) {
  auto state = std::make_unique<IntroState>();
  RunIntro(pc, *state);
}

void RunIntro(runtime::Pc& pc, IntroState& state) {
  runtime::Screen& screen = pc.screen;

  // Opening sequence.
  state.gravity = 0.17f;  // the single nearest to 0.17
  screen.ClearScreen();
  state.sparkCount = 300;
  effects::InitRings(state.rings);
  state.outerRadius = 50;
  state.innerRadius = 40;
  screen.SetScreenMode(13);
  screen.SetDataSegment(runtime::kVideoSegment);
  const bool reference = pc.settings.referencePath;
  if (reference) {
    effects::DrawTitleCard(pc, state.rings, state.outerRadius, state.innerRadius);
  } else {
    effects::BuildRingTable(state.fast.ringTable, pc.powers, state.outerRadius, state.innerRadius);
    effects::DrawTitleCardFromTable(pc, state.rings, state.outerRadius, state.innerRadius,
                                    state.fast.ringTable);
  }
  runtime::Pause(pc, 2);
  screen.ClearScreen();
  LoadRampPalette(screen, 1);
  effects::ClearSparks(state.sparks, state.sparkCount);
  BuildScrollerLines(state);
  if (!reference) {
    effects::BuildFlameAndTorchTables(state.fast.flameAndTorch);
    BuildWaveRows(state.fast.waveRows);
  }

  // Frame loop.
  bool done = false;
  while (!done) {
    if (reference) {
      effects::UpdateFountains(screen, pc.random, state.sparks, state.sparkCount, state.gravity);
    } else {
      effects::UpdateFountainsTraced(screen, pc.random, state.sparks, state.sparkCount,
                                     state.gravity, state.fast.sparkTraces);
    }
    effects::SeedFlame(screen, pc.random);
    if (reference) {
      effects::SpreadFlame(screen);
      effects::DrawTorch(screen);
    } else {
      effects::SpreadFlameFromTable(screen, state.fast.flameAndTorch);
      effects::DrawTorchFromTable(screen, state.fast.flameAndTorch);
    }
    state.frameCount = state.frameCount + 1;
    if (reference) {
      DrawScroller(pc, state);
    } else {
      DrawScrollerFromTable(pc, state, state.fast.waveRows);
    }
    if (state.frameCount > 200) {
      state.fadeLevel = 1 - (state.frameCount - 200) / 64;
      LoadRampPalette(screen, state.fadeLevel);
    }
    // Both conditions are evaluated on every pass, the key poll first, so a key waiting at the
    // end of the last frame is still taken from the buffer.
    const bool keyWaiting = !runtime::PollKey(pc).empty();
    const bool limitPassed = state.frameCount > 263;
    done = keyWaiting | limitPassed;
  }
  runtime::EndProgram(pc);
}

}  // namespace intro
