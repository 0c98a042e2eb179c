// A run's pictures in, a recording's frames at a constant rate out, so that the recording lasts
// as long as the run did: frame k starts k/rate seconds after the first picture and shows the
// picture that was on the screen at that moment. Pictures are dropped or held, never blended;
// a run of equal pictures comes out as one, and the last picture is always kept (it takes the
// last frame when its own time held no frame's start).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "runtime/vga.h"

namespace platform::record {

class FrameTimeline {
 public:
  // What receives the frames.
  class Frames {
   public:
    // Frames `first` to `first + count - 1` of the recording show this picture.
    virtual void Show(runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                      std::int64_t first, std::int64_t count) = 0;

   protected:
    ~Frames() = default;
  };

  explicit FrameTimeline(int framesPerSecond) : rate(framesPerSecond) {}

  // The next picture, on the screen for `durationMicroseconds`. A picture is handed on once
  // the next different one has a frame of its own, or at Finish.
  void Take(runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t durationMicroseconds, Frames& out) {
    elapsed += std::max<std::int64_t>(durationMicroseconds, 0);
    // The frames that start before this picture's end. The run's times are whole microseconds,
    // rounded down: a frame that starts less than one before the end is the next picture's.
    const std::int64_t frames = elapsed > 0 ? ((elapsed - 1) * rate + 999'999) / 1'000'000 : 0;
    const std::int64_t count = frames - assigned;
    if (count == 0 || (havePending && Equal(pending, framebuffer, palette))) {
      // No frame of its own (or the same picture again): it waits, in case it is the last.
      lastUnshown = count == 0 && !(havePending && Equal(pending, framebuffer, palette));
      if (lastUnshown) Keep(latest, framebuffer, palette);
      pendingCount += count;
      assigned = frames;
      return;
    }
    if (havePending) out.Show(pending.pixels, pending.palette, pendingFirst, pendingCount);
    Keep(pending, framebuffer, palette);
    havePending = true;
    lastUnshown = false;
    pendingFirst = assigned;
    pendingCount = count;
    assigned = frames;
  }

  // Hands on what is held. A last picture without a frame takes the last frame (a recording
  // of a single picture that lasted no time is one frame of it).
  void Finish(Frames& out) {
    if (lastUnshown) {
      if (havePending && pendingCount > 1)
        out.Show(pending.pixels, pending.palette, pendingFirst, pendingCount - 1);
      const std::int64_t last = havePending ? pendingFirst + pendingCount - 1 : 0;
      out.Show(latest.pixels, latest.palette, last, 1);
    } else if (havePending) {
      out.Show(pending.pixels, pending.palette, pendingFirst, pendingCount);
    }
    havePending = lastUnshown = false;
  }

 private:
  struct Picture {
    std::array<std::uint8_t, runtime::kFramebufferBytes> pixels{};
    std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
  };
  static bool Equal(const Picture& picture, runtime::FramebufferView framebuffer,
                    runtime::PaletteView palette) {
    return std::equal(framebuffer.begin(), framebuffer.end(), picture.pixels.begin()) &&
           std::equal(palette.begin(), palette.end(), picture.palette.begin());
  }
  static void Keep(Picture& picture, runtime::FramebufferView framebuffer,
                   runtime::PaletteView palette) {
    std::copy(framebuffer.begin(), framebuffer.end(), picture.pixels.begin());
    std::copy(palette.begin(), palette.end(), picture.palette.begin());
  }

  int rate;
  std::int64_t elapsed = 0;   // microseconds from the first picture to the end of the last
  std::int64_t assigned = 0;  // frames given a picture so far
  Picture pending;            // the picture of frames [pendingFirst, pendingFirst + pendingCount)
  bool havePending = false;
  std::int64_t pendingFirst = 0;
  std::int64_t pendingCount = 0;
  Picture latest;  // a picture after `pending` that has had no frame of its own
  bool lastUnshown = false;
};

}  // namespace platform::record
