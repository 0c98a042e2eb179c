// The window's own keys and its shapes: which key events the window keeps from the PC, the
// starting size on displays of several sizes, and where each filter puts the picture.
#include <SDL2/SDL_keyboard.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/display/sdl_window.h"
#include "platform/display/window_geometry.h"
#include "platform/display/window_hotkeys.h"

namespace {

using platform::display::WindowHotkey;

struct KeyEvent {
  int scancode;
  bool pressed;
  bool repeat;
  unsigned modifiers;
  bool kept;  // by the window, away from the PC
  WindowHotkey fired;
};

void Play(const char* name, const std::vector<KeyEvent>& events) {
  SCOPED_TRACE(name);
  platform::display::HotkeyFilter filter;
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    const KeyEvent& e = events[i];
    WindowHotkey fired = WindowHotkey::kRecordGif;
    EXPECT_EQ(filter.Filter(e.scancode, e.pressed, e.repeat, e.modifiers, fired), e.kept);
    EXPECT_EQ(fired, e.fired);
  }
}

TEST(WindowHotkeys, TheWindowKeepsItsKeysAndTheModifiersReachThePc) {
  constexpr int kAlt = SDL_SCANCODE_LALT, kCtrl = SDL_SCANCODE_LCTRL, kEnter = SDL_SCANCODE_RETURN;
  constexpr int kF5 = SDL_SCANCODE_F5, kF6 = SDL_SCANCODE_F6, kF7 = SDL_SCANCODE_F7;
  constexpr auto kNone = WindowHotkey::kNone;
  Play("Alt+Enter, Enter repeating, released before Alt",
       {{kAlt, true, false, KMOD_LALT, false, kNone},
        {kEnter, true, false, KMOD_LALT, true, WindowHotkey::kFullscreen},
        {kEnter, true, true, KMOD_LALT, true, kNone},
        {kEnter, false, false, KMOD_LALT, true, kNone},
        {kAlt, false, false, KMOD_NONE, false, kNone}});
  Play("Alt let go before Enter: the release is still the window's",
       {{kEnter, true, false, KMOD_RALT, true, WindowHotkey::kFullscreen},
        {kEnter, true, true, KMOD_NONE, true, kNone},
        {kEnter, false, false, KMOD_NONE, true, kNone},
        {kEnter, true, false, KMOD_NONE, false, kNone},
        {kEnter, false, false, KMOD_NONE, false, kNone}});
  Play("Ctrl+F5, Ctrl+F6 and Ctrl+F7; F5, F6 and F7 alone are the PC's",
       {{kCtrl, true, false, KMOD_LCTRL, false, kNone},
        {kF5, true, false, KMOD_LCTRL, true, WindowHotkey::kScreenshot},
        {kF5, false, false, KMOD_LCTRL, true, kNone},
        {kF6, true, false, KMOD_LCTRL, true, WindowHotkey::kNextFilter},
        {kF6, true, true, KMOD_LCTRL, true, kNone},
        {kF6, false, false, KMOD_NONE, true, kNone},
        {kF6, true, false, KMOD_NONE, false, kNone},
        {kF6, false, false, KMOD_NONE, false, kNone},
        {kF7, true, false, KMOD_RCTRL, true, WindowHotkey::kRecordGif},
        {kF7, false, false, KMOD_NONE, true, kNone},
        {kF5, true, false, KMOD_NONE, false, kNone},
        {kF5, false, false, KMOD_NONE, false, kNone}});
  Play("Enter held down before Alt: its repeats and release stay the PC's",
       {{kEnter, true, false, KMOD_NONE, false, kNone},
        {kEnter, true, true, KMOD_LALT, false, kNone},
        {kEnter, false, false, KMOD_LALT, false, kNone}});
  Play("Ctrl+Alt+Enter and Ctrl+Alt+F5 are not the window's",
       {{kEnter, true, false, KMOD_LALT | KMOD_LCTRL, false, kNone},
        {kF5, true, false, KMOD_LALT | KMOD_LCTRL, false, kNone},
        {SDL_SCANCODE_KP_ENTER, true, false, KMOD_LALT, true, WindowHotkey::kFullscreen}});
}

TEST(WindowShape, StartsAtTheLargestScaleThatFitsTheUsableArea) {
  struct Case {
    int scale;
    bool aspect;
    int usableWidth, usableHeight;
    platform::display::WindowSize expected;
  };
  const Case cases[] = {
      {0, true, 1920, 1040, {960, 720}},  // at most 3 by default
      {0, true, 1280, 680, {640, 480}},   // 3 would not fit 680 rows
      {0, true, 800, 560, {640, 480}},    {0, true, 600, 400, {320, 240}},
      {0, true, 300, 200, {267, 200}},     // not even 1 fits: the largest 4:3 that does
      {0, false, 1920, 1040, {960, 600}},  // square pixels: 320x200 based
      {4, true, 3840, 2100, {1280, 960}},  // asked for
      {5, true, 1920, 1040, {1280, 960}},  // asked for more than fits: the largest that does
      {2, true, 0, 0, {640, 480}},         // usable area unknown
      {0, true, 0, 0, {960, 720}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale) + (c.aspect ? " 4:3 " : " 8:5 ") +
                 std::to_string(c.usableWidth) + "x" + std::to_string(c.usableHeight));
    const platform::display::WindowSize size =
        platform::display::StartingSize(c.scale, c.aspect, c.usableWidth, c.usableHeight);
    EXPECT_EQ(size, c.expected) << size.width << "x" << size.height;
    if (c.usableWidth > 0) {
      EXPECT_LE(size.width, c.usableWidth);
      EXPECT_LE(size.height, c.usableHeight);
    }
  }
}

// The CRT look wants 2 pixels a scanline at least: 1080 picture lines where the screen holds
// them, else the largest picture it holds, which may be under 800 (the window then says so).
TEST(WindowShape, TheCrtLookStartsAt1080LinesOrTheLargestThatFits) {
  struct Case {
    bool aspect;
    int usableWidth, usableHeight;
    platform::display::WindowSize expected;
  };
  const Case cases[] = {
      {true, 1920, 1080, {1440, 1080}},   // a whole screen
      {true, 1920, 1040, {1387, 1040}},   // under a panel: 2.6 pixels a scanline
      {true, 1280, 1024, {1280, 960}},    // narrow: width bounds it
      {true, 3840, 2100, {1440, 1080}},   // 4K: no larger than asked
      {true, 1366, 728, {971, 728}},      // too small for the look: the largest that fits
      {false, 1920, 1080, {1728, 1080}},  // square pixels, 8:5
      {true, 0, 0, {1440, 1080}},         // usable area unknown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.aspect ? "4:3 " : "8:5 ") + std::to_string(c.usableWidth) + "x" +
                 std::to_string(c.usableHeight));
    const platform::display::WindowSize size =
        platform::display::CrtStartingSize(c.aspect, c.usableWidth, c.usableHeight);
    EXPECT_EQ(size, c.expected) << size.width << "x" << size.height;
  }
}

TEST(WindowShape, EachFilterPlacesThePictureInsideTheArea) {
  struct Case {
    bool nearest;
    bool aspect;
    int width, height;
    platform::display::PictureRect expected;
  };
  const Case cases[] = {
      {false, false, 960, 720, {0, 60, 960, 600}},  // square pixels: 8:5, letterboxed
      {false, false, 1920, 1080, {96, 0, 1728, 1080}},
      {true, true, 1600, 1200, {0, 0, 1600, 1200}},      // 5x6: exactly 4:3
      {true, true, 1920, 1080, {320, 40, 1280, 1000}},   // 4x5, the nearest whole shape to 4:3
      {true, true, 3840, 2160, {640, 80, 2560, 2000}},   // 8x10
      {true, false, 1920, 1080, {160, 40, 1600, 1000}},  // square: 5x5
      {true, true, 300, 200, {0, 0, 0, 0}},              // not even 1x1 fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nearest ? "nearest " : "sharp ") + (c.aspect ? "4:3 " : "8:5 ") +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    const platform::display::PictureRect rect =
        c.nearest ? platform::display::WholePicture(c.width, c.height, c.aspect)
                  : platform::display::FitPicture(c.width, c.height, c.aspect);
    EXPECT_EQ(rect, c.expected) << rect.x << "," << rect.y << " " << rect.width << "x"
                                << rect.height;
    EXPECT_LE(rect.x + rect.width, c.width);
    EXPECT_LE(rect.y + rect.height, c.height);
    if (c.nearest && rect.width > 0) {
      EXPECT_EQ(rect.width % 320, 0);
      EXPECT_EQ(rect.height % 200, 0);
    }
  }
}

}  // namespace
