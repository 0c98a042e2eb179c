// What the intro costs without a display: a whole headless run (the title card, the pause on
// the virtual clock and all 264 frames) on the fast path and on the reference path of plain
// arithmetic, the title card alone, the parts of one frame of the scene, and whole runs with
// the checksum log and with each recorder.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "effects/sparks.h"
#include "effects/title_card.h"
#include "effects/torch_and_flame.h"
#include "intro/intro_state.h"
#include "intro/palette_ramp.h"
#include "intro/run_intro.h"
#include "intro/scroller.h"
#include "platform/composed_host.h"
#include "platform/console/process_console.h"
#include "platform/headless.h"
#include "platform/record/checksum_line.h"
#include "platform/record/frame_capture.h"
#include "platform/record/recording.h"
#include "runtime/program.h"
#include "runtime/run_error.h"
#include "tests/fake_host.h"
#include "tests/test_files.h"

namespace {

// One whole run with these settings; false when it did not end normally.
bool RunOnce(const runtime::Settings& settings) {
  // Headless, with the console taken as a terminal whatever the benchmark's output is, so
  // the scroller draws instead of writing to standard output.
  platform::console::ProcessConsole console(platform::console::ProcessConsole::AsTerminal{});
  platform::Headless display;
  platform::ComposedHost host(display, console);
  return runtime::StartProgram(host, settings, intro::RunIntro) == 0;
}

void Whole(benchmark::State& state, bool referencePath) {
  runtime::Settings settings;
  settings.paced = false;
  settings.referencePath = referencePath;
  for (auto _ : state) {
    if (!RunOnce(settings)) state.SkipWithError("the intro did not end normally");
  }
  state.SetItemsProcessed(state.iterations() * 264);
}

// The fast path, as a run takes it.
void WholeRun(benchmark::State& state) { Whole(state, false); }
BENCHMARK(WholeRun)->Unit(benchmark::kMillisecond);

void WholeRunReference(benchmark::State& state) { Whole(state, true); }
BENCHMARK(WholeRunReference)->Unit(benchmark::kMillisecond);

// The title card alone: the flood fill, the five rings and the note, on a fresh PC; the fast
// path fills its ring table first.
void Card(benchmark::State& state, bool referencePath) {
  runtime::SetFloatingPointMode();
  testing_support::FakeHost host;
  for (auto _ : state) {
    runtime::Pc pc(host, runtime::Settings{});
    auto intro = std::make_unique<intro::IntroState>();
    pc.screen.SetScreenMode(13);
    effects::InitRings(intro->rings);
    const runtime::Single outer = 50;
    const runtime::Single inner = 40;
    if (referencePath) {
      effects::DrawTitleCard(pc, intro->rings, outer, inner);
    } else {
      effects::BuildRingTable(intro->fast.ringTable, pc.powers, outer, inner);
      effects::DrawTitleCardFromTable(pc, intro->rings, outer, inner, intro->fast.ringTable);
    }
    benchmark::DoNotOptimize(pc.screen.Bytes().data());
  }
}
void TitleCard(benchmark::State& state) { Card(state, false); }
void TitleCardReference(benchmark::State& state) { Card(state, true); }
BENCHMARK(TitleCard)->Unit(benchmark::kMicrosecond);
BENCHMARK(TitleCardReference)->Unit(benchmark::kMicrosecond);

// The parts of a frame of the scene, on the state a run has after 150 frames.
class SceneFrame : public benchmark::Fixture {
 public:
  void SetUp(benchmark::State&) override {
    runtime::SetFloatingPointMode();
    host = std::make_unique<testing_support::FakeHost>();
    pc = std::make_unique<runtime::Pc>(*host, runtime::Settings{});
    state = std::make_unique<intro::IntroState>();
    pc->screen.SetScreenMode(13);
    intro::LoadRampPalette(pc->screen, 1);
    state->gravity = 0.17f;
    state->sparkCount = 300;
    effects::ClearSparks(state->sparks, state->sparkCount);
    intro::BuildScrollerLines(*state);
    effects::BuildFlameAndTorchTables(state->fast.flameAndTorch);
    intro::BuildWaveRows(state->fast.waveRows);
    for (int frame = 1; frame <= 150; ++frame) Sparks();
    state->frameCount = 150;
  }
  void TearDown(benchmark::State&) override {
    state.reset();
    pc.reset();
    host.reset();
  }
  void Sparks() {
    effects::UpdateFountainsTraced(pc->screen, pc->random, state->sparks, state->sparkCount,
                                   state->gravity, state->fast.sparkTraces);
  }

  std::unique_ptr<testing_support::FakeHost> host;
  std::unique_ptr<runtime::Pc> pc;
  std::unique_ptr<intro::IntroState> state;
};

BENCHMARK_F(SceneFrame, Sparks)(benchmark::State& s) {
  for (auto _ : s) Sparks();
}
BENCHMARK_F(SceneFrame, Flame)(benchmark::State& s) {
  for (auto _ : s) {
    effects::SeedFlame(pc->screen, pc->random);
    effects::SpreadFlameFromTable(pc->screen, state->fast.flameAndTorch);
  }
}
BENCHMARK_F(SceneFrame, Torch)(benchmark::State& s) {
  for (auto _ : s) effects::DrawTorchFromTable(pc->screen, state->fast.flameAndTorch);
}
BENCHMARK_F(SceneFrame, Scroller)(benchmark::State& s) {
  for (auto _ : s) intro::DrawScrollerFromTable(*pc, *state, state->fast.waveRows);
}
BENCHMARK_F(SceneFrame, Palette)(benchmark::State& s) {
  const runtime::Single level = 0.5f;
  for (auto _ : s) intro::LoadRampPalette(pc->screen, level);
}

// The checksum log's CRC of one picture of random bytes.
void PictureCrc(benchmark::State& state) {
  std::mt19937 random(365);
  std::vector<std::uint8_t> bytes(runtime::kFramebufferBytes);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  for (auto _ : state) benchmark::DoNotOptimize(platform::record::Crc32(bytes));
}
BENCHMARK(PictureCrc)->Unit(benchmark::kMicrosecond);

// Whole runs with one picture sink, made afresh for every run in a temporary directory.
template <typename MakeSink>
void WholeRunInto(benchmark::State& state, const MakeSink& makeSink) {
  testing_support::TemporaryDirectory directory("intro-bench");
  for (auto _ : state) {
    std::string reason;
    std::unique_ptr<runtime::PictureSink> sink = makeSink(directory, reason);
    if (!sink) {
      state.SkipWithError(reason.c_str());
      return;
    }
    runtime::Settings settings;
    settings.paced = false;
    settings.sinks.push_back(sink.get());
    if (!RunOnce(settings)) state.SkipWithError("the intro did not end normally");
  }
}

void WithChecksums(benchmark::State& state) {
  WholeRunInto(state, [](const testing_support::TemporaryDirectory& d, std::string& reason) {
    return platform::record::ChecksumLog::Open((d / "frames.crc").string(), reason);
  });
}
// The run's real time against the fast path's, with the CPU time of the whole process beside
// it, as for the recorders.
BENCHMARK(WithChecksums)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void RecordPngFrames(benchmark::State& state) {
  WholeRunInto(state, [](const testing_support::TemporaryDirectory& d, std::string& reason) {
    return platform::record::PngFrames::Open((d / "frames").string(), reason);
  });
}
// Recorders whose encoders run threads of their own (x264): the whole run's real time counts, and
// the CPU time is that of the whole process.
BENCHMARK(RecordPngFrames)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

template <platform::record::RecordingFormat kFormat>
void Record(benchmark::State& state, const char* name) {
  WholeRunInto(state, [name](const testing_support::TemporaryDirectory& d, std::string& reason) {
    return platform::record::Recording::Open((d / name).string(), kFormat, 70, {}, reason);
  });
}
void RecordGif(benchmark::State& state) {
  Record<platform::record::RecordingFormat::kGif>(state, "run.gif");
}
void RecordMp4(benchmark::State& state) {
  Record<platform::record::RecordingFormat::kMp4>(state, "run.mp4");
}
void RecordWebm(benchmark::State& state) {
  Record<platform::record::RecordingFormat::kWebm>(state, "run.webm");
}
void RecordMkv(benchmark::State& state) {
  Record<platform::record::RecordingFormat::kMkv>(state, "run.mkv");
}
BENCHMARK(RecordGif)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(RecordMp4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(RecordWebm)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(RecordMkv)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
