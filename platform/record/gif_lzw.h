// The LZW coding of a GIF image's pixels, done here rather than by giflib's EGifPutLine: the
// same codes, clears and sub-blocks as giflib writes (the files stay byte for byte the same),
// with the string table probed inline; giflib's probe was half of a recording's time.
#pragma once

#include <array>
#include <cstdint>

struct GifFileType;

namespace platform::record {

class GifLzw {
 public:
  // Starts an image's data, after EGifPutImageDesc (which has written the code size, 8).
  void Begin(GifFileType* gif);
  // Codes the next pixels of the image, row after row. False when giflib could not write.
  bool Add(const std::uint8_t* pixels, int count);
  // Codes what is left, the end code and the closing empty sub-block. False on a failure.
  bool Finish();

 private:
  static constexpr int kTableSize = 8192;  // a power of two above the 4096 codes
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr int kClear = 256;
  static constexpr int kEnd = 257;
  static constexpr int kNoCode = 4097;  // before the image's first pixel

  bool Output(int code);
  bool Flush();
  bool PutByte(std::uint8_t byte);
  void ClearTable() { table.fill(kEmpty); }

  GifFileType* gif = nullptr;
  bool firstBlock = true;
  int runningCode = 0;  // the code the next new string gets
  int runningBits = 0;  // the width of a code
  int maxCode1 = 0;     // 1 << runningBits
  int current = kNoCode;
  std::uint32_t shiftBits = 0;
  int shiftCount = 0;
  // Entries (key << 12 | code), key = prefix code << 8 | pixel; probed linearly.
  std::array<std::uint32_t, kTableSize> table{};
  std::array<std::uint8_t, 256> block{};  // block[0] = bytes in it
};

}  // namespace platform::record
