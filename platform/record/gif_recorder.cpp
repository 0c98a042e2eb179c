// giflib writes through our own buffered output function so that a failed write keeps its
// errno; the colour map, the row and the picture kept for the next comparison are allocated
// once, before the first picture. What changed is found on the VGA's own 320x200 pixels (equal
// rows skipped whole, the colours in use marked without branches) and written as the blocks
// those pixels become, LZW-coded by GifLzw: giflib's codes, its table probed inline.
#include "platform/record/gif_recorder.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dac_colour.h"
#include "platform/quoted_text.h"
#include "runtime/picture_sink.h"

namespace platform::record {
namespace {

int WriteToRecorder(GifFileType* gif, const GifByteType* bytes, int length) {
  return static_cast<GifRecorder*>(gif->UserData)->Write(bytes, length);
}

// The longest delay a picture's control block holds; a longer time is the picture and then
// empty pictures for the rest.
constexpr std::int64_t kLongestDelay = 65535;

// The NETSCAPE2.0 application block: loop count 0, forever.
constexpr std::uint8_t kLoopName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
constexpr std::uint8_t kLoopForever[] = {1, 0, 0};

}  // namespace

std::int64_t GifRecorder::FrameStart(std::int64_t frame, int rate) {
  return (frame * 100 * 2 + rate) / (2 * rate);
}

GifRecorder::GifRecorder(int output, std::string name, const RecordingSettings& settings)
    : fd(output),
      path(std::move(name)),
      framesPerSecond(settings.framesPerSecond > 0
                          ? std::min(settings.framesPerSecond, kGifFramesPerSecond)
                          : kGifFramesPerSecond),
      width(settings.width > 0 ? settings.width : runtime::kScreenWidth),
      height(settings.height > 0 ? settings.height : runtime::kScreenHeight),
      timeline(framesPerSecond),
      row(static_cast<std::size_t>(width)) {
  for (int x = 0; x <= runtime::kScreenWidth; ++x)
    columnStart[x] = (x * width + runtime::kScreenWidth - 1) / runtime::kScreenWidth;
  for (int y = 0; y <= runtime::kScreenHeight; ++y)
    rowStart[y] = (y * height + runtime::kScreenHeight - 1) / runtime::kScreenHeight;
  int error = 0;
  gif = EGifOpen(this, WriteToRecorder, &error);
  if (!gif) {
    throw runtime::OutputFailure("cannot record " + Quoted(path) + ": " + GifErrorString(error));
  }
  colours = GifMakeMapObject(256, nullptr);
  if (!colours) Fail("out of memory");
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) != GIF_OK) {
    Fail("the GIF encoder failed");
  }
  if (settings.loop && (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
                        EGifPutExtensionBlock(gif, sizeof kLoopName, kLoopName) != GIF_OK ||
                        EGifPutExtensionBlock(gif, sizeof kLoopForever, kLoopForever) != GIF_OK ||
                        EGifPutExtensionTrailer(gif) != GIF_OK)) {
    Fail("the GIF encoder failed");
  }
}

GifRecorder::~GifRecorder() {
  if (gif) EGifCloseFile(gif, nullptr);
  if (colours) GifFreeMapObject(colours);
}

void GifRecorder::Fail(const char* what) {
  const std::string reason = writeError          ? std::strerror(writeError)
                             : gif && gif->Error ? GifErrorString(gif->Error)
                                                 : what;
  throw runtime::OutputFailure("cannot record " + Quoted(path) + ": " + reason);
}

int GifRecorder::Write(const std::uint8_t* bytes, int length) {
  const auto size = static_cast<std::size_t>(length);
  if (buffered + size > buffer.size() && !Flush()) return 0;
  if (size > buffer.size()) return WriteAll(bytes, size) ? length : 0;
  std::memcpy(buffer.data() + buffered, bytes, size);
  buffered += size;
  return length;
}

bool GifRecorder::WriteAll(const std::uint8_t* bytes, std::size_t size) {
  if (writeError) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(
        fd, bytes + done, static_cast<unsigned>(std::min<std::size_t>(size - done, 1u << 30)));
    if (written < 0) {
      if (errno == EINTR) continue;
      writeError = errno;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool GifRecorder::Flush() {
  const bool written = WriteAll(buffer.data(), buffered);
  buffered = 0;
  return written;
}

void GifRecorder::Take(std::int64_t, runtime::FramebufferView framebuffer,
                       runtime::PaletteView palette, std::int64_t durationMicroseconds) {
  if (!gif) return;
  timeline.Take(framebuffer, palette, durationMicroseconds, *this);
}

void GifRecorder::Show(runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                       std::int64_t firstFrame, std::int64_t count) {
  std::int64_t delay =
      FrameStart(firstFrame + count, framesPerSecond) - FrameStart(firstFrame, framesPerSecond);
  // The first part shows the picture; the rest, if any, changes nothing.
  do {
    const std::int64_t part = std::min(delay, kLongestDelay);
    Encode(framebuffer, palette, static_cast<int>(part));
    delay -= part;
  } while (delay > 0);
}

void GifRecorder::Encode(runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                         int delay) {
  for (int i = 0; i < 256; ++i) {
    colours->Colors[i].Red = WidenComponent(palette[i * 3 + 0]);
    colours->Colors[i].Green = WidenComponent(palette[i * 3 + 1]);
    colours->Colors[i].Blue = WidenComponent(palette[i * 3 + 2]);
  }

  // A pixel may stay as the decoder already shows it when both its index and that index's
  // colour are unchanged: the decoded picture then still has the exact index and palette.
  // Outside the fade no colour moves, and a row that compares equal is skipped whole; in a
  // changed row only the stretches up to its first and from its last change are looked at.
  std::array<std::uint8_t, 256> colourMoved;
  bool anyColourMoved = false;
  for (int i = 0; i < 256; ++i) {
    colourMoved[i] = first || !std::equal(palette.begin() + i * 3, palette.begin() + i * 3 + 3,
                                          shownPalette.begin() + i * 3);
    anyColourMoved |= colourMoved[i] != 0;
  }
  const std::uint8_t* now = framebuffer.data();
  const std::uint8_t* shown = shownPixels.data();
  const auto changed = [&](int offset) {
    return static_cast<std::uint8_t>((now[offset] != shown[offset]) | colourMoved[now[offset]]);
  };
  const auto same = [&](int offset) { return changed(offset) == 0; };
  constexpr int kWidth = runtime::kScreenWidth;
  int left = kWidth, right = -1, top = runtime::kScreenHeight, bottom = -1;
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    const int start = y * kWidth;
    if (!anyColourMoved && std::memcmp(now + start, shown + start, kWidth) == 0) continue;
    int x = 0;
    while (x < kWidth && !changed(start + x)) ++x;
    if (x == kWidth) continue;
    left = std::min(left, x);
    x = kWidth - 1;
    while (!changed(start + x)) --x;
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) left = right = top = bottom = 0;  // nothing changed: one transparent pixel

  // The transparent index is one that no changed pixel inside the rectangle needs. Every
  // pixel's mark is stored without a branch (the scattered sparks would mispredict it), into
  // four tables in turn so that neighbouring pixels of one colour do not wait on each other.
  // Outside the fade, eight pixels equal to the shown ones are passed over at once.
  std::array<std::array<std::uint8_t, 256>, 4> marks{};
  for (int y = top; y <= bottom; ++y) {
    const int end = y * kWidth + right + 1;
    int offset = y * kWidth + left;
    if (!anyColourMoved) {
      while (offset + 8 <= end) {
        std::uint64_t a, b;
        std::memcpy(&a, now + offset, 8);
        std::memcpy(&b, shown + offset, 8);
        if (a != b) {
          for (int k = 0; k < 8; ++k, ++offset) marks[offset & 3][now[offset]] |= changed(offset);
        } else {
          offset += 8;
        }
      }
    }
    for (; offset < end; ++offset) marks[offset & 3][now[offset]] |= changed(offset);
  }
  int unused = 0;
  while (unused < 256 &&
         (marks[0][unused] | marks[1][unused] | marks[2][unused] | marks[3][unused])) {
    ++unused;
  }
  const int transparent = unused == 256 ? NO_TRANSPARENT_COLOR : unused;

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = transparent;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  // The rectangle in the picture's own pixels: the blocks of the VGA pixels it covers.
  const int outLeft = columnStart[left], outWidth = columnStart[right + 1] - outLeft;
  const int outTop = rowStart[top], outHeight = rowStart[bottom + 1] - outTop;
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK ||
      EGifPutImageDesc(gif, outLeft, outTop, outWidth, outHeight, false, colours) != GIF_OK) {
    Fail("the GIF encoder failed");
  }
  lzw.Begin(gif);
  for (int y = top; y <= bottom; ++y) {
    int column = 0;
    for (int x = left; x <= right; ++x) {
      const int offset = y * runtime::kScreenWidth + x;
      const std::uint8_t index = transparent != NO_TRANSPARENT_COLOR && same(offset)
                                     ? static_cast<std::uint8_t>(transparent)
                                     : framebuffer[offset];
      for (int end = columnStart[x + 1] - outLeft; column < end; ++column) row[column] = index;
    }
    for (int repeat = rowStart[y + 1] - rowStart[y]; repeat > 0; --repeat) {
      if (!lzw.Add(row.data(), outWidth)) Fail("the GIF encoder failed");
    }
  }
  if (!lzw.Finish()) Fail("the GIF encoder failed");
  std::copy(framebuffer.begin(), framebuffer.end(), shownPixels.begin());
  std::copy(palette.begin(), palette.end(), shownPalette.begin());
  first = false;
}

void GifRecorder::Finish() {
  if (!gif) return;
  timeline.Finish(*this);
  int error = 0;
  const int closed = EGifCloseFile(gif, &error);
  gif = nullptr;
  if (closed != GIF_OK) {
    const std::string reason = writeError ? std::strerror(writeError) : GifErrorString(error);
    throw runtime::OutputFailure("cannot record " + Quoted(path) + ": " + reason);
  }
  if (!Flush()) Fail("write failed");
}

}  // namespace platform::record
