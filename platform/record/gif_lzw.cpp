// giflib's compressor step for step (codes widen once the next code no longer fits, a clear
// when 4095 codes are taken, 255-byte sub-blocks), with its hash table's probe written inline.
#include "platform/record/gif_lzw.h"

#include <gif_lib.h>

namespace platform::record {
namespace {

constexpr std::uint32_t kKeyMask = 8191;

std::uint32_t Hash(std::uint32_t key) { return ((key >> 12) ^ key) & kKeyMask; }

}  // namespace

void GifLzw::Begin(GifFileType* file) {
  gif = file;
  firstBlock = true;
  block[0] = 0;
  runningCode = kEnd + 1;
  runningBits = 9;
  maxCode1 = 1 << runningBits;
  current = kNoCode;
  shiftBits = 0;
  shiftCount = 0;
  ClearTable();
  Output(kClear);  // cannot fail: one byte into the empty block
}

bool GifLzw::PutByte(std::uint8_t byte) {
  if (block[0] == 255) {
    const int written =
        firstBlock ? EGifPutCode(gif, 8, block.data()) : EGifPutCodeNext(gif, block.data());
    if (written != GIF_OK) return false;
    firstBlock = false;
    block[0] = 0;
  }
  block[++block[0]] = byte;
  return true;
}

bool GifLzw::Output(int code) {
  shiftBits |= static_cast<std::uint32_t>(code) << shiftCount;
  shiftCount += runningBits;
  while (shiftCount >= 8) {
    if (!PutByte(static_cast<std::uint8_t>(shiftBits))) return false;
    shiftBits >>= 8;
    shiftCount -= 8;
  }
  if (runningCode >= maxCode1 && code <= 4095) maxCode1 = 1 << ++runningBits;
  return true;
}

bool GifLzw::Add(const std::uint8_t* pixels, int count) {
  int i = 0;
  int code = current;
  if (code == kNoCode && count > 0) code = pixels[i++];
  for (; i < count; ++i) {
    const std::uint8_t pixel = pixels[i];
    const std::uint32_t key = static_cast<std::uint32_t>(code) << 8 | pixel;
    std::uint32_t slot = Hash(key);
    int found = -1;
    while (table[slot] != kEmpty) {
      if (table[slot] >> 12 == key) {
        found = static_cast<int>(table[slot] & 0x0FFF);
        break;
      }
      slot = (slot + 1) & kKeyMask;
    }
    if (found >= 0) {
      code = found;
      continue;
    }
    if (!Output(code)) return false;
    code = pixel;
    if (runningCode >= 4095) {
      if (!Output(kClear)) return false;
      runningCode = kEnd + 1;
      runningBits = 9;
      maxCode1 = 1 << runningBits;
      ClearTable();
    } else {
      table[slot] = key << 12 | static_cast<std::uint32_t>(runningCode++);
    }
  }
  current = code;
  return true;
}

bool GifLzw::Flush() {
  while (shiftCount > 0) {
    if (!PutByte(static_cast<std::uint8_t>(shiftBits))) return false;
    shiftBits >>= 8;
    shiftCount -= 8;
  }
  shiftCount = 0;
  if (block[0] != 0) {
    const int written =
        firstBlock ? EGifPutCode(gif, 8, block.data()) : EGifPutCodeNext(gif, block.data());
    if (written != GIF_OK) return false;
    firstBlock = false;
  }
  return EGifPutCodeNext(gif, nullptr) == GIF_OK;  // the empty sub-block that ends the data
}

bool GifLzw::Finish() {
  if (current != kNoCode && !Output(current)) return false;
  return Output(kEnd) && Flush();
}

}  // namespace platform::record
