// The SDL window on SDL's offscreen video driver: key events become the scan codes the PC
// reads, in order, through a bounded queue that drops a key whole when it does not fit; a
// presented picture reaches the window row by row, each pixel in its palette colour widened to
// eight bits.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dac_colour.h"
#include "platform/display/sdl_window.h"
#include "platform/display/window_geometry.h"
#include "platform/picture/crt_look.h"
#include "runtime/vga.h"
#include "tests/offscreen_sdl.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class OffscreenWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::UseOffscreenSdl(); }

  void SetUp() override {
    window = std::make_unique<platform::display::SdlWindow>(kWindowWidth, kWindowHeight);
    ASSERT_TRUE(window->IsOpen()) << window->FailureReason();
  }

  static void PushKey(SDL_Scancode key, bool pressed) { testing_support::PushKey(key, pressed); }

  // Hands a picture to the window, which also takes the events waiting for it.
  void Present() { window->Present(runtime::Progress{}, framebuffer, palette); }

  // Every scan code byte the window holds, in the order the PC reads them.
  Bytes TakeScanCodes() {
    Bytes codes;
    while (const std::optional<std::uint8_t> code = window->NextScanCode()) codes.push_back(*code);
    return codes;
  }

  // 1600x1200 is the 4:3 picture enlarged exactly 5 times across and 6 times down, so the
  // linear step copies pixels without blending them.
  static constexpr int kWindowWidth = 1600;
  static constexpr int kWindowHeight = 1200;
  std::unique_ptr<platform::display::SdlWindow> window;
  std::array<std::uint8_t, runtime::kFramebufferBytes> framebuffer{};
  std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
};

TEST_F(OffscreenWindow, KeysArriveAsScanCodesInTheOrderTyped) {
  PushKey(SDL_SCANCODE_A, true);
  PushKey(SDL_SCANCODE_A, false);
  PushKey(SDL_SCANCODE_RIGHT, true);  // a key of the separate block: E0h first
  PushKey(SDL_SCANCODE_RIGHT, false);
  PushKey(SDL_SCANCODE_LGUI, true);  // a key the PC lacks sends nothing
  PushKey(SDL_SCANCODE_ESCAPE, true);
  Present();
  EXPECT_EQ(TakeScanCodes(), (Bytes{0x1E, 0x9E, 0xE0, 0x4D, 0xE0, 0xCD, 0x01}));
  EXPECT_EQ(window->NextScanCode(), std::nullopt);
}

TEST_F(OffscreenWindow, TheQueueHolds256BytesAndDropsAKeyThatDoesNotFitWhole) {
  // Three bytes read first, so the full queue wraps around the end of its ring.
  for (int i = 0; i < 3; ++i) PushKey(SDL_SCANCODE_A, true);
  Present();
  EXPECT_EQ(TakeScanCodes(), (Bytes{0x1E, 0x1E, 0x1E}));

  for (int i = 0; i < 255; ++i) PushKey(SDL_SCANCODE_A, true);
  PushKey(SDL_SCANCODE_RIGHT, true);  // two bytes, one place left: dropped, not cut in half
  PushKey(SDL_SCANCODE_B, true);      // one byte: fills the last place
  PushKey(SDL_SCANCODE_C, true);      // the queue is full
  Present();
  Bytes expected(255, 0x1E);
  expected.push_back(0x30);
  EXPECT_EQ(TakeScanCodes(), expected);

  // Emptied, it takes keys again.
  PushKey(SDL_SCANCODE_RIGHT, true);
  Present();
  EXPECT_EQ(TakeScanCodes(), (Bytes{0xE0, 0x4D}));
}

TEST_F(OffscreenWindow, ThePictureReachesTheWindowPixelByPixelInItsPaletteColours) {
  // Neighbouring rows start at different entries, so a row written at the wrong place shows.
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    for (int x = 0; x < runtime::kScreenWidth; ++x) {
      framebuffer[static_cast<std::size_t>(y * runtime::kScreenWidth + x)] =
          static_cast<std::uint8_t>(x + 7 * y);
    }
  }
  for (int entry = 0; entry < 256; ++entry) {
    palette[static_cast<std::size_t>(entry * 3)] = static_cast<std::uint8_t>(entry % 64);
    palette[static_cast<std::size_t>(entry * 3 + 1)] = static_cast<std::uint8_t>(63 - entry % 64);
    palette[static_cast<std::size_t>(entry * 3 + 2)] = static_cast<std::uint8_t>(entry / 4);
  }
  std::string failure;
  ASSERT_TRUE(window->EnterGraphicsMode(failure)) << failure;
  Present();

  SDL_Window* sdlWindow = nullptr;
  for (Uint32 id = 1; id < 16 && sdlWindow == nullptr; ++id) sdlWindow = SDL_GetWindowFromID(id);
  ASSERT_NE(sdlWindow, nullptr);
  // SDL's software renderer rasterises on the CPU, so the window draws into its own surface
  // without one; the pixels are read back from there.
  EXPECT_EQ(SDL_GetRenderer(sdlWindow), nullptr);
  SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow);
  ASSERT_NE(surface, nullptr) << SDL_GetError();
  const int width = surface->w;
  const int height = surface->h;
  ASSERT_EQ(width, kWindowWidth);
  ASSERT_EQ(height, kWindowHeight);
  std::vector<std::uint32_t> shown(static_cast<std::size_t>(width * height));
  ASSERT_EQ(SDL_ConvertPixels(width, height, surface->format->format, surface->pixels,
                              surface->pitch, SDL_PIXELFORMAT_ARGB8888, shown.data(), width * 4),
            0)
      << SDL_GetError();
  for (std::uint32_t& pixel : shown) pixel |= 0xFF000000u;  // the surface's xRGB has no alpha

  int wrong = 0;
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    for (int x = 0; x < runtime::kScreenWidth; ++x) {
      const std::size_t entry =
          framebuffer[static_cast<std::size_t>(y * runtime::kScreenWidth + x)];
      const std::uint32_t expected =
          0xFF000000u | std::uint32_t{platform::WidenComponent(palette[entry * 3])} << 16 |
          std::uint32_t{platform::WidenComponent(palette[entry * 3 + 1])} << 8 |
          platform::WidenComponent(palette[entry * 3 + 2]);
      // Every window pixel of the source pixel's 5x6 block.
      for (int dy = 0; dy < 6; ++dy) {
        for (int dx = 0; dx < 5; ++dx) {
          const std::uint32_t actual =
              shown[static_cast<std::size_t>((6 * y + dy) * width + 5 * x + dx)];
          if (actual != expected && ++wrong <= 5) {
            ADD_FAILURE() << "picture pixel (" << x << ", " << y << ") shows " << std::hex << actual
                          << " at (+" << dx << ", +" << dy << "), expected " << expected;
          }
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The window's pixels as ARGB8888, read from the surface it draws into.
std::vector<std::uint32_t> WindowPixels() {
  SDL_Window* sdlWindow = nullptr;
  for (Uint32 id = 1; id < 64 && sdlWindow == nullptr; ++id) sdlWindow = SDL_GetWindowFromID(id);
  if (sdlWindow == nullptr) return {};
  SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow);
  if (surface == nullptr) return {};
  std::vector<std::uint32_t> shown(static_cast<std::size_t>(surface->w * surface->h));
  if (SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                        surface->pitch, SDL_PIXELFORMAT_ARGB8888, shown.data(),
                        surface->w * 4) != 0)
    return {};
  for (std::uint32_t& pixel : shown) pixel |= 0xFF000000u;
  return shown;
}

struct CrtPicture {
  CrtPicture() {
    for (std::size_t i = 0; i < framebuffer.size(); ++i)
      framebuffer[i] = static_cast<std::uint8_t>(i % 320 + 3 * (i / 320));
    for (std::size_t i = 0; i < palette.size(); ++i)
      palette[i] = static_cast<std::uint8_t>((i * 5) % 64);
  }
  // The picture in the CRT look at width x height through the controls.
  std::vector<std::uint32_t> Look(int width, int height,
                                  const platform::picture::PictureControls& controls) const {
    platform::picture::CrtLook look;
    look.Plan(width, height);
    look.SetColours(runtime::PaletteView(palette.data(), palette.size()), controls);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
    look.Draw(runtime::FramebufferView(framebuffer.data(), framebuffer.size()), pixels.data(),
              width);
    return pixels;
  }
  std::array<std::uint8_t, runtime::kFramebufferBytes> framebuffer{};
  std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
};

// With --filter=crt the window shows the CRT look's own bytes, through the knobs, drawn whole
// and then only where the picture changed; Ctrl+F6 moves on to sharp, nearest and back to crt,
// and only its Ctrl reaches the PC.
TEST(CrtWindow, ShowsTheLooksPixelsAndCtrlF6CyclesTheFilters) {
  testing_support::UseOffscreenSdl();
  const platform::picture::PictureControls controls{10, 20, -30};
  platform::display::WindowSettings settings;
  settings.width = 1440;
  settings.height = 1080;
  settings.filter = platform::display::WindowFilter::kCrt;
  settings.controls = controls;
  platform::display::SdlWindow window(settings);
  ASSERT_TRUE(window.IsOpen()) << window.FailureReason();
  std::string failure;
  ASSERT_TRUE(window.EnterGraphicsMode(failure)) << failure;
  CrtPicture picture;
  window.Present(runtime::Progress{}, picture.framebuffer, picture.palette);
  EXPECT_EQ(WindowPixels(), picture.Look(1440, 1080, controls)) << "drawn whole";
  EXPECT_NE(picture.Look(1440, 1080, controls), picture.Look(1440, 1080, {}));

  for (const std::size_t at : {0u, 12345u, 63999u}) picture.framebuffer[at] ^= 0x55;
  window.Present(runtime::Progress{}, picture.framebuffer, picture.palette);
  EXPECT_EQ(WindowPixels(), picture.Look(1440, 1080, controls)) << "drawn where it changed";

  const auto chord = [&] {
    testing_support::PushKey(SDL_SCANCODE_LCTRL, true, KMOD_LCTRL);
    testing_support::PushKey(SDL_SCANCODE_F6, true, KMOD_LCTRL);
    testing_support::PushKey(SDL_SCANCODE_F6, false, KMOD_LCTRL);
    testing_support::PushKey(SDL_SCANCODE_LCTRL, false, KMOD_NONE);
    window.Present(runtime::Progress{}, picture.framebuffer, picture.palette);
    std::vector<std::uint8_t> codes;
    while (const std::optional<std::uint8_t> code = window.NextScanCode()) codes.push_back(*code);
    return codes;
  };
  EXPECT_EQ(chord(), (Bytes{0x1D, 0x9D})) << "Ctrl only, no F6";
  const std::vector<std::uint32_t> sharp = WindowPixels();
  EXPECT_NE(sharp, picture.Look(1440, 1080, controls));
  chord();
  const std::vector<std::uint32_t> nearest = WindowPixels();
  EXPECT_NE(nearest, sharp);
  EXPECT_EQ(nearest[0], 0xFF000000u) << "nearest's black bars (4x5 blocks in 1440x1080)";
  chord();
  EXPECT_EQ(WindowPixels(), picture.Look(1440, 1080, controls)) << "crt again";
}

// Below 800 picture lines the CRT look falls back to the sharp picture, pixel for pixel.
TEST(CrtWindow, UnderEightHundredLinesItIsTheSharpPicture) {
  testing_support::UseOffscreenSdl();
  const CrtPicture picture;
  std::vector<std::uint32_t> shown[2];
  for (const auto filter :
       {platform::display::WindowFilter::kSharp, platform::display::WindowFilter::kCrt}) {
    platform::display::WindowSettings settings;
    settings.width = 960;
    settings.height = 720;
    settings.filter = filter;
    platform::display::SdlWindow window(settings);
    ASSERT_TRUE(window.IsOpen()) << window.FailureReason();
    std::string failure;
    ASSERT_TRUE(window.EnterGraphicsMode(failure)) << failure;
    window.Present(runtime::Progress{}, picture.framebuffer, picture.palette);
    shown[filter == platform::display::WindowFilter::kCrt] = WindowPixels();
  }
  ASSERT_EQ(shown[0].size(), 960u * 720u);
  EXPECT_EQ(shown[1], shown[0]);
}

TEST(WindowSize, AWindowLargerThanAnyIsPutBackBeforeItIsDrawn) {
  // 9000 pixels across is more than any window is drawn at (8192); thin, so the test's window
  // memory stays small. The first picture finds it put back to 8192.
  testing_support::UseOffscreenSdl();
  platform::display::SdlWindow window(9000, 150);
  ASSERT_TRUE(window.IsOpen()) << window.FailureReason();
  std::array<std::uint8_t, runtime::kFramebufferBytes> framebuffer{};
  std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
  window.Present(runtime::Progress{}, framebuffer, palette);
  SDL_Window* sdlWindow = nullptr;
  for (Uint32 id = 1; id < 16 && sdlWindow == nullptr; ++id) sdlWindow = SDL_GetWindowFromID(id);
  ASSERT_NE(sdlWindow, nullptr);
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(sdlWindow, &width, &height);
  EXPECT_EQ(width, 8192);
  EXPECT_EQ(height, 150);
}

}  // namespace
