// giflib writes through our own buffered output function so that a failed write keeps its
// errno; the colour map, the row and the picture kept for the next comparison are allocated
// once, before the first picture.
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

// The title card's delay in hundredths of a second, to the nearest one; never less than the
// scene's, which is the shortest delay every viewer honours.
int TitleDelay(std::int64_t durationMicroseconds) {
  const std::int64_t hundredths = (durationMicroseconds + 5000) / 10000;
  return static_cast<int>(std::clamp<std::int64_t>(hundredths, GifRecorder::kSceneDelay, 65535));
}

}  // namespace

GifRecorder::GifRecorder(int output, std::string name) : fd(output), path(std::move(name)) {
  int error = 0;
  gif = EGifOpen(this, WriteToRecorder, &error);
  if (!gif) {
    throw runtime::OutputFailure("cannot record " + Quoted(path) + ": " + GifErrorString(error));
  }
  colours = GifMakeMapObject(256, nullptr);
  if (!colours) Fail("out of memory");
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, runtime::kScreenWidth, runtime::kScreenHeight, 8, 0, nullptr) !=
      GIF_OK) {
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
    const ssize_t written = ::write(fd, bytes + done, size - done);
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

void GifRecorder::Take(std::int64_t frame, runtime::FramebufferView framebuffer,
                       runtime::PaletteView palette, std::int64_t durationMicroseconds) {
  if (!gif) return;
  for (int i = 0; i < 256; ++i) {
    colours->Colors[i].Red = WidenComponent(palette[i * 3 + 0]);
    colours->Colors[i].Green = WidenComponent(palette[i * 3 + 1]);
    colours->Colors[i].Blue = WidenComponent(palette[i * 3 + 2]);
  }

  // A pixel may stay as the decoder already shows it when both its index and that index's
  // colour are unchanged: the decoded picture then still has the exact index and palette.
  std::array<bool, 256> entrySame{};
  for (int i = 0; i < 256; ++i) {
    entrySame[i] = !first && std::equal(palette.begin() + i * 3, palette.begin() + i * 3 + 3,
                                        shownPalette.begin() + i * 3);
  }
  const auto same = [&](int offset) {
    const std::uint8_t index = framebuffer[offset];
    return index == shownPixels[offset] && entrySame[index];
  };
  int left = runtime::kScreenWidth, right = -1, top = runtime::kScreenHeight, bottom = -1;
  for (int y = 0; y < runtime::kScreenHeight; ++y) {
    for (int x = 0; x < runtime::kScreenWidth; ++x) {
      if (same(y * runtime::kScreenWidth + x)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) left = right = top = bottom = 0;  // nothing changed: one transparent pixel

  // The transparent index is one that no changed pixel inside the rectangle needs.
  std::array<bool, 256> used{};
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const int offset = y * runtime::kScreenWidth + x;
      if (!same(offset)) used[framebuffer[offset]] = true;
    }
  }
  const auto unused = std::find(used.begin(), used.end(), false);
  const int transparent =
      unused == used.end() ? NO_TRANSPARENT_COLOR : static_cast<int>(unused - used.begin());

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = frame == 0 ? TitleDelay(durationMicroseconds) : kSceneDelay;
  control.TransparentColor = transparent;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK ||
      EGifPutImageDesc(gif, left, top, right - left + 1, bottom - top + 1, false, colours) !=
          GIF_OK) {
    Fail("the GIF encoder failed");
  }
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const int offset = y * runtime::kScreenWidth + x;
      row[x - left] = transparent != NO_TRANSPARENT_COLOR && same(offset)
                          ? static_cast<std::uint8_t>(transparent)
                          : framebuffer[offset];
    }
    if (EGifPutLine(gif, row.data(), right - left + 1) != GIF_OK) Fail("the GIF encoder failed");
  }
  std::copy(framebuffer.begin(), framebuffer.end(), shownPixels.begin());
  std::copy(palette.begin(), palette.end(), shownPalette.begin());
  first = false;
}

void GifRecorder::Finish() {
  if (!gif) return;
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
