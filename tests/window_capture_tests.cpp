// The window's own keys on SDL's offscreen driver: Alt+Enter turns fullscreen on and off and
// Ctrl+F5 and Ctrl+F7 save files, none of them reaching the PC but their Alt or Ctrl; the
// files take the first free number and never replace one, and a GIF holds what was shown.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dac_colour.h"
#include "platform/display/sdl_window.h"
#include "platform/picture/crt_look.h"
#include "platform/record/window_capture.h"
#include "tests/offscreen_sdl.h"
#include "tests/test_files.h"
#include "tests/video_decoding.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class WindowKeys : public testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::UseOffscreenSdl(); }

  void SetUp() override { Open(platform::record::PngShape::kEnlarged, {}); }

  // A 640x480 window in graphics mode whose keys save through a capture of these settings.
  void Open(platform::record::PngShape shape, const platform::record::RecordingSettings& gif,
            const platform::picture::PictureControls& controls = {}) {
    window.reset();
    capture.reset();
    std::string error;
    capture =
        platform::record::WindowCapture::Open(directory.path.string(), error, shape, gif, controls);
    ASSERT_TRUE(capture) << error;
    platform::display::WindowSettings settings;
    settings.width = 640;
    settings.height = 480;
    settings.capture = capture.get();
    window = std::make_unique<platform::display::SdlWindow>(settings);
    ASSERT_TRUE(window->IsOpen()) << window->FailureReason();
    std::string failure;
    ASSERT_TRUE(window->EnterGraphicsMode(failure)) << failure;
  }

  // Modifier down, the key pressed and released, the modifier up.
  static void Chord(SDL_Scancode modifier, Uint16 modifierBit, SDL_Scancode key) {
    using testing_support::PushKey;
    PushKey(modifier, true, modifierBit);
    PushKey(key, true, modifierBit);
    PushKey(key, false, modifierBit);
    PushKey(modifier, false, KMOD_NONE);
  }

  // Picture `n` of a test run: its own pixels and palette, shown at a key poll.
  void Show(int n) {
    for (std::size_t i = 0; i < framebuffer.size(); ++i)
      framebuffer[i] = static_cast<std::uint8_t>(i / 320 + n * 3);
    for (std::size_t i = 0; i < palette.size(); ++i)
      palette[i] = static_cast<std::uint8_t>((i + static_cast<std::size_t>(n)) % 64);
    runtime::Progress progress;
    progress.moment = n == 0 ? runtime::Moment::kTitlePause : runtime::Moment::kKeyPoll;
    progress.framesPolled = n;
    window->Present(progress, framebuffer, palette);
  }

  // Lets `milliseconds` pass in the window's own wait, which handles the keys as a paced run
  // does between its frames; the scan codes that arrive are kept for TakeScanCodes.
  void Wait(int milliseconds) {
    const std::int64_t until = window->NowMicroseconds() + milliseconds * 1000;
    while (window->NowMicroseconds() < until) {
      window->SleepUntil(until);
      while (const std::optional<std::uint8_t> code = window->NextScanCode())
        waited.push_back(*code);
    }
  }

  Bytes TakeScanCodes() {
    Bytes codes = std::move(waited);
    waited.clear();
    while (const std::optional<std::uint8_t> code = window->NextScanCode()) codes.push_back(*code);
    return codes;
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory.path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::TemporaryDirectory directory{"window-keys"};
  std::unique_ptr<platform::record::WindowCapture> capture;
  std::unique_ptr<platform::display::SdlWindow> window;
  std::array<std::uint8_t, runtime::kFramebufferBytes> framebuffer{};
  std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
  Bytes waited;
};

TEST_F(WindowKeys, AltEnterTogglesFullscreenAndOnlyAltReachesThePc) {
  Show(0);
  EXPECT_FALSE(window->IsFullscreen());
  Chord(SDL_SCANCODE_LALT, KMOD_LALT, SDL_SCANCODE_RETURN);
  Show(1);
  EXPECT_TRUE(window->IsFullscreen());
  EXPECT_EQ(TakeScanCodes(), (Bytes{0x38, 0xB8})) << "Alt's press and release, no Enter";
  Chord(SDL_SCANCODE_RALT, KMOD_RALT, SDL_SCANCODE_RETURN);
  Show(2);
  EXPECT_FALSE(window->IsFullscreen());
  EXPECT_EQ(TakeScanCodes(), (Bytes{0xE0, 0x38, 0xE0, 0xB8}));
  EXPECT_TRUE(Files().empty());
}

TEST_F(WindowKeys, CtrlF5SavesThePictureUnderTheFirstFreeNumber) {
  // A GIF already has number 2: it is neither replaced nor given a PNG of the same number.
  std::ofstream(directory / "vgaintro-0002.gif") << "not ours";
  Show(0);
  Chord(SDL_SCANCODE_LCTRL, KMOD_LCTRL, SDL_SCANCODE_F5);
  Show(1);
  Chord(SDL_SCANCODE_RCTRL, KMOD_RCTRL, SDL_SCANCODE_F5);
  Show(2);
  EXPECT_EQ(TakeScanCodes(), (Bytes{0x1D, 0x9D, 0xE0, 0x1D, 0xE0, 0x9D})) << "Ctrl only, no F5";
  EXPECT_EQ(Files(), (std::vector<std::string>{"vgaintro-0001.png", "vgaintro-0002.gif",
                                               "vgaintro-0003.png"}));

  // Each holds the picture on the screen when the key was pressed: 0, then 1.
  for (const auto& [name, n] :
       {std::pair{"vgaintro-0001.png", 0}, std::pair{"vgaintro-0003.png", 1}}) {
    SCOPED_TRACE(name);
    const tests::IndexedPng png = tests::ReadIndexedPng((directory / name).string());
    ASSERT_EQ(png.error, "");
    // 4:3 as the window shows it: each VGA pixel 5x6, row 10 at rows 60 to 65.
    ASSERT_EQ(png.width, 1600);
    ASSERT_EQ(png.height, 1200);
    EXPECT_EQ(png.indices[1600 * 60], static_cast<std::uint8_t>(10 + n * 3));
    EXPECT_EQ(png.indices[1600 * 65 + 4], static_cast<std::uint8_t>(10 + n * 3));
    EXPECT_EQ(png.indices[1600 * 66], static_cast<std::uint8_t>(11 + n * 3));
    EXPECT_EQ(png.palette[0], platform::WidenComponent(static_cast<std::uint8_t>(n)));
    EXPECT_TRUE(png.hasPhys && png.physX == png.physY) << "square pixels";
  }
  std::ifstream old(directory / "vgaintro-0002.gif");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "not ours");
}

// With --screenshot-filter=crt, Ctrl+F5 saves the CRT look at 1600x1200 through the knobs,
// whatever the window's own filter and size.
TEST_F(WindowKeys, CtrlF5SavesTheCrtLookWhenAskedTo) {
  const platform::picture::PictureControls controls{5, -5, 50};
  Open(platform::record::PngShape::kCrt, {}, controls);
  if (HasFatalFailure()) return;
  Show(1);
  Chord(SDL_SCANCODE_LCTRL, KMOD_LCTRL, SDL_SCANCODE_F5);
  Show(2);
  ASSERT_EQ(Files(), std::vector<std::string>{"vgaintro-0001.png"});
  const tests::RgbPng png = tests::ReadRgbPng((directory / "vgaintro-0001.png").string());
  ASSERT_EQ(png.error, "");
  ASSERT_EQ(png.width, 1600);
  ASSERT_EQ(png.height, 1200);
  Show(1);  // picture 1 again, as it was when the key was pressed
  platform::picture::CrtLook look;
  look.Plan(1600, 1200);
  look.SetColours(palette, controls);
  std::vector<std::uint32_t> expected(1600u * 1200u);
  look.Draw(framebuffer, expected.data(), 1600);
  int wrong = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c)
      wrong += png.rgb[i * 3 + c] != ((expected[i] >> (16 - 8 * c)) & 0xFFu);
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(WindowKeys, CtrlF7RecordsWhatTheWindowShowsUntilPressedAgain) {
  // Each picture stays 30 ms, longer than a frame of the GIF's 50 a second: each has a frame.
  Show(0);
  Wait(30);
  Show(1);
  Chord(SDL_SCANCODE_LCTRL, KMOD_LCTRL, SDL_SCANCODE_F7);
  Wait(30);  // the key is handled here: the GIF starts with picture 1, still on the screen
  Show(2);
  Wait(30);
  Show(3);
  Wait(30);
  Show(4);
  Wait(30);
  Chord(SDL_SCANCODE_LCTRL, KMOD_LCTRL, SDL_SCANCODE_F7);
  Wait(1);  // handled here, before picture 5 is shown: the GIF ends with picture 4
  Show(5);
  Show(6);
  EXPECT_EQ(TakeScanCodes(), (Bytes{0x1D, 0x9D, 0x1D, 0x9D}));
  ASSERT_EQ(Files(), std::vector<std::string>{"vgaintro-0001.gif"});
  const tests::DecodedGif gif = tests::DecodeGif((directory / "vgaintro-0001.gif").string());
  ASSERT_EQ(gif.error, "");
  ASSERT_EQ(gif.pictures.size(), 4u);
  for (std::size_t i = 0; i < gif.pictures.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gif.pictures[i].indices[320 * 10], static_cast<std::uint8_t>(10 + (i + 1) * 3));
    EXPECT_GE(gif.pictures[i].delay, 2) << "whole frames of 2/100 s";
    EXPECT_EQ(gif.pictures[i].delay % 2, 0);
  }
}

TEST_F(WindowKeys, CtrlF7FollowsTheRecordingsSizeAndLoop) {
  platform::record::RecordingSettings gif;
  gif.width = 1600;
  gif.height = 1200;
  gif.loop = true;
  Open(platform::record::PngShape::kVgaPixels, gif);
  if (HasFatalFailure()) return;
  Show(0);
  Chord(SDL_SCANCODE_LCTRL, KMOD_LCTRL, SDL_SCANCODE_F7);
  Wait(30);
  Show(1);
  Chord(SDL_SCANCODE_LCTRL, KMOD_LCTRL, SDL_SCANCODE_F5);
  Chord(SDL_SCANCODE_LCTRL, KMOD_LCTRL, SDL_SCANCODE_F7);
  Wait(30);
  ASSERT_EQ(Files(), (std::vector<std::string>{"vgaintro-0001.png", "vgaintro-0002.gif"}));
  const tests::IndexedPng png = tests::ReadIndexedPng((directory / "vgaintro-0001.png").string());
  EXPECT_EQ(png.width, 320) << "--screenshot-aspect=off";
  const tests::DecodedGif decoded = tests::DecodeGif((directory / "vgaintro-0002.gif").string());
  ASSERT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.width, 1600);
  EXPECT_EQ(decoded.height, 1200);
  EXPECT_TRUE(decoded.loops);
  ASSERT_EQ(decoded.pictures.size(), 2u);
  EXPECT_EQ(decoded.pictures[1].indices[1600 * 60], 13) << "picture 1's row 10 at row 60";
}

TEST_F(WindowKeys, AGifStillRunningAtTheEndOfTheRunIsSaved) {
  Show(0);
  Chord(SDL_SCANCODE_LCTRL, KMOD_LCTRL, SDL_SCANCODE_F7);
  Wait(30);
  Show(1);
  Wait(30);
  Show(2);
  Wait(30);
  window->RestoreStartMode();
  ASSERT_EQ(Files(), std::vector<std::string>{"vgaintro-0001.gif"});
  const tests::DecodedGif gif = tests::DecodeGif((directory / "vgaintro-0001.gif").string());
  EXPECT_EQ(gif.pictures.size(), 3u) << "the title card, then pictures 1 and 2";
}

TEST_F(WindowKeys, ACaptureThatCannotBeSavedIsRememberedAsLostOutput) {
  // The run goes on after the report, but must not end as if every file had been saved.
  Show(0);
  Chord(SDL_SCANCODE_LCTRL, KMOD_LCTRL, SDL_SCANCODE_F5);
  Show(1);
  ASSERT_EQ(Files(), std::vector<std::string>{"vgaintro-0001.png"});
  EXPECT_FALSE(capture->LostOutput());
  for (const SDL_Scancode key : {SDL_SCANCODE_F5, SDL_SCANCODE_F7}) {
    SCOPED_TRACE(SDL_GetScancodeName(key));
    window.reset();  // the window first: it calls the capture as it closes
    capture.reset();
    SetUp();
#if defined(_WIN32)
    // Windows: the capture holds its directory, which cannot be removed while the window runs.
    std::error_code removal;
    fs::remove_all(directory.path, removal);
    EXPECT_TRUE(removal) << "the directory went while held";
    EXPECT_TRUE(fs::exists(directory.path));
    continue;
#endif
    fs::remove_all(directory.path);  // the directory goes while the window is open
    Show(2);
    Chord(SDL_SCANCODE_LCTRL, KMOD_LCTRL, key);
    Show(3);
    EXPECT_TRUE(capture->LostOutput());
    EXPECT_FALSE(fs::exists(directory.path));
    fs::create_directories(directory.path);
  }
}

}  // namespace
