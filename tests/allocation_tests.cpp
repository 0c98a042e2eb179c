// Nothing allocates while the frames run: this test binary replaces the global operator new
// with one that counts while a whole run goes from frame 2 to frame 264, in the fast and the
// reference path, headless and in the window (SDL's offscreen driver, drawn by the CPU), and
// with each picture sink the command line can add (checksum log, PNG frames, GIF, MP4, MKV);
// and none while study mode seeks, steps and plays its kept run, headless and in the window.
// Allocations of C libraries (malloc in libpng, giflib, FFmpeg) are theirs and not seen here.
// The same operator new can refuse an allocation, for the parts that must survive a failed one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "intro/run_intro.h"
#include "platform/composed_host.h"
#include "platform/console/process_console.h"
#include "platform/display/sdl_window.h"
#include "platform/headless.h"
#include "platform/record/frame_capture.h"
#include "platform/record/recording.h"
#include "platform/study/kept_run.h"
#include "platform/study/study_player.h"
#include "platform/terminal/cell_diff.h"
#include "platform/terminal/terminal_picture.h"
#include "runtime/program.h"
#include "tests/environment_variable.h"
#include "tests/test_files.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
// While positive, counts down the allocations; the one that brings it to 0 is refused.
std::atomic<long> refuseIn{0};

// Aligned blocks need their own free on Windows, whose C library has no aligned_alloc.
void* AlignedAllocation(std::size_t align, std::size_t size) {
#if defined(_WIN32)
  return ::_aligned_malloc(size, align);
#else
  return std::aligned_alloc(align, size);
#endif
}

void AlignedFree(void* p) {
#if defined(_WIN32)
  ::_aligned_free(p);
#else
  std::free(p);
#endif
}

void* Allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (refuseIn.load() > 0 && refuseIn.fetch_sub(1) == 1) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
  if (void* p = AlignedAllocation(align, (size + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { AlignedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { AlignedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { AlignedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { AlignedFree(p); }

namespace {

// Counts from the end of frame 1 (once every sink before it has taken the frame) to the end of
// frame 264; the last sink of the run.
class CountFrames2To264 : public runtime::PictureSink {
 public:
  void Take(std::int64_t frame, runtime::FramebufferView, runtime::PaletteView,
            std::int64_t) override {
    if (frame == 1) {
      allocations = 0;
      counting = true;
    }
    if (frame == 264) {
      counting = false;
      seen = true;
    }
  }
  void Finish() override { counting = false; }
  bool seen = false;
};

struct Case {
  const char* what;
  bool referencePath = false;
  bool window = false;
  bool crt = false;  // the window, or the MP4, in the CRT look
  // Adds the run's sink; empty for none.
  std::function<std::unique_ptr<runtime::PictureSink>(const testing_support::TemporaryDirectory&)>
      sink;
};

std::unique_ptr<runtime::PictureSink> Recorder(
    const testing_support::TemporaryDirectory& directory, const char* name,
    platform::record::RecordingFormat format,
    const platform::record::RecordingSettings& shape = {}) {
  std::string error;
  auto recording =
      platform::record::Recording::Open((directory / name).string(), format, 70, shape, error);
  EXPECT_NE(recording, nullptr) << error;
  return recording;
}

TEST(Allocations, NoneFromFrame2ToFrame264) {
  // SDL's offscreen driver and its own renderer, which the window draws without.
  testing_support::SetEnvironment("SDL_VIDEODRIVER", "offscreen");
  testing_support::SetEnvironment("SDL_RENDER_DRIVER", "software");
  const Case cases[] = {
      {"the frame loop, headless", false, false, false, {}},
      {"the reference path, headless", true, false, false, {}},
      {"the window", false, true, false, {}},
      {"the window in the CRT look", false, true, true, {}},
      {"the checksum log", false, false, false,
       [](const testing_support::TemporaryDirectory& directory)
           -> std::unique_ptr<runtime::PictureSink> {
         std::string reason;
         auto log =
             platform::record::ChecksumLog::Open((directory / "frames.crc").string(), reason);
         EXPECT_NE(log, nullptr) << reason;
         return log;
       }},
      {"PNG frames", false, false, false,
       [](const testing_support::TemporaryDirectory& directory)
           -> std::unique_ptr<runtime::PictureSink> {
         std::string reason;
         auto frames = platform::record::PngFrames::Open((directory / "frames").string(), reason);
         EXPECT_NE(frames, nullptr) << reason;
         return frames;
       }},
      {"a GIF recording", false, false, false,
       [](const testing_support::TemporaryDirectory& d) {
         return Recorder(d, "run.gif", platform::record::RecordingFormat::kGif);
       }},
      {"an MP4 recording", false, false, false,
       [](const testing_support::TemporaryDirectory& d) {
         return Recorder(d, "run.mp4", platform::record::RecordingFormat::kMp4);
       }},
      {"an MP4 recording in the CRT look", false, false, false,
       [](const testing_support::TemporaryDirectory& d) {
         platform::record::RecordingSettings shape;
         shape.crt = true;
         shape.controls = {10, 10, 10};
         return Recorder(d, "crt.mp4", platform::record::RecordingFormat::kMp4, shape);
       }},
      {"a GIF at 1600x1200 and 25 frames a second", false, false, false,
       [](const testing_support::TemporaryDirectory& d) {
         platform::record::RecordingSettings shape;
         shape.width = 1600;
         shape.height = 1200;
         shape.framesPerSecond = 25;
         return Recorder(d, "big.gif", platform::record::RecordingFormat::kGif, shape);
       }},
      {"a WebM recording at 60 frames a second", false, false, false,
       [](const testing_support::TemporaryDirectory& d) {
         platform::record::RecordingSettings shape;
         shape.framesPerSecond = 60;
         return Recorder(d, "run.webm", platform::record::RecordingFormat::kWebm, shape);
       }},
      {"an MKV recording", false, false, false,
       [](const testing_support::TemporaryDirectory& d) {
         return Recorder(d, "run.mkv", platform::record::RecordingFormat::kMkv);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TemporaryDirectory directory("allocations");
    runtime::Settings settings;
    settings.paced = false;
    settings.referencePath = c.referencePath;
    std::unique_ptr<runtime::PictureSink> sink = c.sink ? c.sink(directory) : nullptr;
    if (c.sink) {
      ASSERT_NE(sink, nullptr);
      settings.sinks.push_back(sink.get());
    }
    CountFrames2To264 counter;
    settings.sinks.push_back(&counter);
    std::unique_ptr<platform::Display> display;
    if (c.window) {
      platform::display::WindowSettings windowSettings;
      windowSettings.width = c.crt ? 1440 : 960;
      windowSettings.height = c.crt ? 1080 : 720;
      windowSettings.filter =
          c.crt ? platform::display::WindowFilter::kCrt : platform::display::WindowFilter::kSharp;
      windowSettings.controls = {10, 10, 10};
      auto window = std::make_unique<platform::display::SdlWindow>(windowSettings);
      ASSERT_TRUE(window->IsOpen()) << window->FailureReason();
      display = std::move(window);
    } else {
      display = std::make_unique<platform::Headless>();
    }
    platform::console::ProcessConsole console(platform::console::ProcessConsole::AsTerminal{});
    platform::ComposedHost host(*display, console);
    EXPECT_EQ(runtime::StartProgram(host, settings, intro::RunIntro), 0);
    EXPECT_TRUE(counter.seen);
    EXPECT_EQ(allocations.load(), 0);
  }
}

TEST(Allocations, NoneWhileStudyModeSeeksStepsAndPlays) {
  testing_support::SetEnvironment("SDL_VIDEODRIVER", "offscreen");
  testing_support::SetEnvironment("SDL_RENDER_DRIVER", "software");
  platform::study::KeptRun kept(264);
  ASSERT_EQ(platform::study::ComputeRun(kept, runtime::Settings{}, {}, intro::RunIntro), 0);
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "the window" : "headless");
    std::unique_ptr<platform::Display> display;
    if (window) {
      auto opened = std::make_unique<platform::display::SdlWindow>(960, 720);
      ASSERT_TRUE(opened->IsOpen()) << opened->FailureReason();
      display = std::move(opened);
    } else {
      display = std::make_unique<platform::Headless>();
    }
    platform::console::ProcessConsole console;
    platform::study::StudyPlayer player(*display, console, kept, {});
    std::string failure;
    ASSERT_TRUE(display->EnterGraphicsMode(failure)) << failure;
    using platform::study::StudyAction;
    // One of each first: the window's title keeps its room from then on.
    player.Apply({StudyAction::kGoTo, 1}, 0);
    player.Apply({StudyAction::kToggleLoop, 0}, 0);
    player.Apply({StudyAction::kToggleLoop, 0}, 0);
    allocations = 0;
    counting = true;
    std::int64_t now = 0;
    for (std::int64_t i = 0; i < 300; ++i) {
      player.Apply({StudyAction::kGoTo, (i * 97) % 265}, now);
      player.Apply({StudyAction::kStep, i % 2 == 0 ? 10 : -1}, now);
    }
    player.Apply({StudyAction::kGoTo, 0}, now);
    player.Apply({StudyAction::kToggleLoop, 0}, now);
    player.Apply({StudyAction::kTogglePlay, 0}, now);
    // Past the end and round again: the title card's pause and 264 frames, twice.
    for (int frame = 0; frame < 600; ++frame) {
      now += 1'000'000 / 70 + (frame % 265 == 0 ? 2'000'000 : 0);
      player.Advance(now);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_TRUE(player.Playing());
  }
}

// A terminal that grows while memory is short: each allocation of the new size refused in turn.
// The part stays whole at its old size, so the prompt after the out-of-memory report still
// draws into buffers that match it.
TEST(FailedAllocations, ATerminalResizeThatFailsLeavesThePartsAsTheyWere) {
  using platform::terminal::CellColours;
  using platform::terminal::ColourDepth;
  const std::vector<std::uint8_t> framebuffer(runtime::kScreenWidth * runtime::kScreenHeight, 7);
  std::vector<std::uint8_t> palette(runtime::kPaletteBytes, 0);
  palette[7 * 3] = 63;
  const runtime::FramebufferView pixels(framebuffer);
  const runtime::PaletteView colours(palette);
  struct Part {
    const char* name;
    // Makes the part at 80x24, then resizes it to 320x100; whether it is still whole at 80x24.
    std::function<bool(long refused)> resizeStaysWhole;
  };
  const Part parts[] = {
      {"the picture",
       [&](long refused) {
         platform::terminal::TerminalPicture picture(ColourDepth::kTrueColour);
         picture.Resize(80, 24);
         const std::vector<CellColours> before(picture.Compose(pixels, colours).begin(),
                                               picture.Screen().end());
         refuseIn = refused;
         bool failed = false;
         try {
           picture.Resize(320, 100);
         } catch (const std::bad_alloc&) {
           failed = true;
         }
         refuseIn = 0;
         if (!failed) return true;
         const auto after = picture.Compose(pixels, colours);
         return picture.Layout() == platform::terminal::FitHalfBlocks(80, 24) &&
                std::equal(after.begin(), after.end(), before.begin(), before.end());
       }},
      {"the cell diff",
       [&](long refused) {
         platform::terminal::CellDiff diff(ColourDepth::kTrueColour);
         diff.Reset(80, 24);
         const std::vector<CellColours> screen(80 * 24, CellColours{0xFF0000, 0xFF0000});
         refuseIn = refused;
         bool failed = false;
         try {
           diff.Reset(320, 100);
         } catch (const std::bad_alloc&) {
           failed = true;
         }
         refuseIn = 0;
         if (!failed) return true;
         // Every cell of the old size is still there to be written, each as a space.
         const std::string_view bytes = diff.Encode(screen, 1 << 20);
         return std::count(bytes.begin(), bytes.end(), ' ') == 80 * 24 && diff.Complete();
       }},
  };
  for (const Part& part : parts) {
    SCOPED_TRACE(part.name);
    for (long refused = 1; refused <= 16; ++refused) {
      SCOPED_TRACE(testing::Message() << "allocation " << refused << " refused");
      EXPECT_TRUE(part.resizeStaysWhole(refused));
    }
  }
}

}  // namespace
