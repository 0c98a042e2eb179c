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

namespace {

// The steps that come in two forms: the plain one computes every value by the program's
// arithmetic; the tabled one looks values up in tables filled at the start of the run by that
// same arithmetic, erases each spark from the pixels it was drawn on, and plots discs in the
// hardware's own arithmetic where that gives the same singles. Both store the same bytes and
// leave the same variables; a run takes one form for all of its steps.
struct Steps {
  void (*drawTitleCard)(runtime::Pc&, IntroState&);
  void (*prepareScene)(IntroState&);  // after the title card, before the first frame
  void (*updateFountains)(runtime::Pc&, IntroState&);
  void (*spreadFlame)(runtime::Screen&, const IntroState&);
  void (*drawTorch)(runtime::Screen&, const IntroState&);
  void (*drawScroller)(runtime::Pc&, IntroState&);
};

constexpr Steps kPlain = {
    [](runtime::Pc& pc, IntroState& state) {
      effects::DrawTitleCard(pc, state.rings, state.outerRadius, state.innerRadius);
    },
    [](IntroState&) {},
    [](runtime::Pc& pc, IntroState& state) {
      effects::UpdateFountains(pc.screen, pc.random, state.sparks, state.sparkCount, state.gravity);
    },
    [](runtime::Screen& screen, const IntroState&) { effects::SpreadFlame(screen); },
    [](runtime::Screen& screen, const IntroState&) { effects::DrawTorch(screen); },
    [](runtime::Pc& pc, IntroState& state) { DrawScroller(pc, state); },
};

constexpr Steps kTabled = {
    [](runtime::Pc& pc, IntroState& state) {
      effects::BuildRingTable(state.fast.ringTable, pc.powers, state.outerRadius,
                              state.innerRadius);
      effects::DrawTitleCardFromTable(pc, state.rings, state.outerRadius, state.innerRadius,
                                      state.fast.ringTable);
    },
    [](IntroState& state) {
      effects::BuildFlameAndTorchTables(state.fast.flameAndTorch);
      BuildWaveRows(state.fast.waveRows);
    },
    [](runtime::Pc& pc, IntroState& state) {
      effects::UpdateFountainsTraced(pc.screen, pc.random, state.sparks, state.sparkCount,
                                     state.gravity, state.fast.sparkTraces);
    },
    [](runtime::Screen& screen, const IntroState& state) {
      effects::SpreadFlameFromTable(screen, state.fast.flameAndTorch);
    },
    [](runtime::Screen& screen, const IntroState& state) {
      effects::DrawTorchFromTable(screen, state.fast.flameAndTorch);
    },
    [](runtime::Pc& pc, IntroState& state) {
      DrawScrollerFromTable(pc, state, state.fast.waveRows);
    },
};

}  // namespace

void RunIntro(runtime::Pc& pc) {
  auto state = std::make_unique<IntroState>();
  RunIntro(pc, *state);
}

void RunIntro(runtime::Pc& pc, IntroState& state) {
  runtime::Screen& screen = pc.screen;
  const Steps& steps = pc.settings.referencePath ? kPlain : kTabled;

  // Opening sequence.
  state.gravity = 0.17f;  // the single nearest to 0.17
  screen.ClearScreen();
  state.sparkCount = 300;
  effects::InitRings(state.rings);
  state.outerRadius = 50;
  state.innerRadius = 40;
  screen.SetScreenMode(13);
  screen.SetDataSegment(runtime::kVideoSegment);
  steps.drawTitleCard(pc, state);
  runtime::Pause(pc, 2);
  screen.ClearScreen();
  LoadRampPalette(screen, 1);
  effects::ClearSparks(state.sparks, state.sparkCount);
  BuildScrollerLines(state);
  steps.prepareScene(state);

  // Frame loop.
  bool done = false;
  while (!done) {
    steps.updateFountains(pc, state);
    effects::SeedFlame(screen, pc.random);
    steps.spreadFlame(screen, state);
    steps.drawTorch(screen, state);
    state.frameCount = state.frameCount + 1;
    steps.drawScroller(pc, state);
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
