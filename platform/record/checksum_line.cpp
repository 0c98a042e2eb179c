// The checksum line of a picture and the CRC-32 it is made of.
#include "platform/record/checksum_line.h"

#include <cstdio>
#include <cstring>

#if defined(INTRO_HAVE_ISAL)
#include <isa-l/crc.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#elif defined(__EMSCRIPTEN__)
#include "platform/record/portable_crc32.h"
#else
#include <zlib.h>
#endif

namespace platform::record {

int WritePictureName(std::int64_t frame, char* out, std::size_t size) {
  if (frame == 0) return std::snprintf(out, size, "title");
  if (frame < 0 || size < 26) {  // "frame-", up to 19 digits and the end
    return std::snprintf(out, size, "frame-%04lld", static_cast<long long>(frame));
  }
  // The checksum log names every picture: without snprintf, which costs as much here as the
  // rest of the line.
  char digits[20];
  int count = 0;
  for (auto rest = static_cast<std::uint64_t>(frame); rest != 0 || count < 4; rest /= 10)
    digits[count++] = static_cast<char>('0' + rest % 10);
  std::memcpy(out, "frame-", 6);
  for (int i = 0; i < count; ++i) out[6 + i] = digits[count - 1 - i];
  out[6 + count] = '\0';
  return 6 + count;
}

#if defined(INTRO_HAVE_ISAL) && defined(__x86_64__)
namespace {
// ISA-L's widest CRC returns with the upper halves of the vector registers in use, and until
// they are cleared the processor runs the scalar SSE arithmetic of the run (the sparks' discs)
// slower; a processor without AVX has no upper halves to clear.
__attribute__((target("avx"))) void ClearUpperHalves() { _mm256_zeroupper(); }
bool HasUpperHalves() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}
}  // namespace
#endif

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
#if defined(INTRO_HAVE_ISAL)
  const auto crc = static_cast<std::uint32_t>(crc32_gzip_refl(0, bytes.data(), bytes.size()));
#if defined(__x86_64__)
  static const bool upperHalves = HasUpperHalves();
  if (upperHalves) ClearUpperHalves();
#endif
  return crc;
#elif defined(__EMSCRIPTEN__)
  return PortableCrc32(bytes);
#else
  return static_cast<std::uint32_t>(
      ::crc32(::crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
#endif
}

void FormatChecksumLine(std::int64_t frame, runtime::FramebufferView framebuffer,
                        runtime::PaletteView palette, ChecksumLineText& line) {
  FormatChecksumLine(frame, Crc32(framebuffer), Crc32(palette), line);
}

std::size_t FormatChecksumLine(std::int64_t frame, std::uint32_t pictureCrc,
                               std::uint32_t paletteCrc, ChecksumLineText& line) {
  // Longest: "frame-" and 19 digits, then 18 characters of CRCs, within the 48.
  std::size_t length = static_cast<std::size_t>(WritePictureName(frame, line.data(), line.size()));
  for (const std::uint32_t crc : {pictureCrc, paletteCrc}) {
    line[length++] = ' ';
    for (int shift = 28; shift >= 0; shift -= 4)
      line[length++] = "0123456789abcdef"[crc >> shift & 15u];
  }
  line[length] = '\0';
  return length;
}

std::string ChecksumLine(std::int64_t frame, runtime::FramebufferView framebuffer,
                         runtime::PaletteView palette) {
  ChecksumLineText line;
  FormatChecksumLine(frame, framebuffer, palette, line);
  return line.data();
}

}  // namespace platform::record
