// The line-by-line CRC-32. The CRC is affine in the message: for 64,000 bytes, crc(M) is the CRC
// of 64,000 zero bytes plus M(x)·x^32 mod P. Each 8-byte word of the picture is carry-less
// multiplied by its constant, x to the word's distance in bits from the end less one, mod P,
// which leaves a product of up to 95 bits; the products of a line are summed into its share,
// the shares into one sum, and the sum is reduced to 32 bits once per picture.
//
// Bits are reflected as zlib's CRC has them: bit j of a 32-bit value is the coefficient of
// x^(31 - j), and bit i of a word of the picture, loaded in the machine's order, that of
// x^(63 - i) in the word's own polynomial. A word times a constant then has bit k of the
// 128-bit product as the coefficient of x^(94 - k). The constants being one power of x short,
// bit k of the sum is the coefficient of x^(95 - k) in the CRC's polynomial before reduction:
// bits 64..95 are a 32-bit remainder as they stand, and bits 0..63 an 8-byte message whose own
// CRC (zero start, nothing added) is the rest.
#include "platform/record/framebuffer_crc.h"

#include <array>
#include <bit>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/record/checksum_line.h"

namespace platform::record {
namespace {

using Words = runtime::ChangedLines::Words;
using Share = FramebufferCrc::Share;
constexpr std::size_t kLines = runtime::ChangedLines::kPictureLines;
constexpr std::size_t kLineBytes = runtime::ChangedLines::kLineBytes;
constexpr std::size_t kWordsPerLine = kLineBytes / 8;
constexpr std::size_t kWords = kLines * kWordsPerLine;
static_assert(kWords * 8 == runtime::kFramebufferBytes);
static_assert(kLineBytes == 32, "the 256-bit engine takes a line as one register");

// The lines of the picture among a set of the segment's lines (the hidden ones dropped).
constexpr Words kPictureLines = [] {
  Words lines{};
  for (std::size_t line = 0; line < kLines; ++line)
    lines[line / 64] |= std::uint64_t{1} << (line % 64);
  return lines;
}();

// Arithmetic mod P on reflected 32-bit values.
constexpr std::uint32_t kOne = 0x80000000u;        // x^0
constexpr std::uint32_t kXTo32 = 0xEDB88320u;      // x^32 mod P: the polynomial less x^32
constexpr std::uint32_t TimesX(std::uint32_t v) {  // v·x
  return (v >> 1) ^ ((v & 1u) != 0 ? kXTo32 : 0u);
}
constexpr std::uint32_t Multiply(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  // Horner's rule from a's highest power (bit 0) down.
  for (int j = 0; j < 32; ++j) product = TimesX(product) ^ (((a >> j) & 1u) != 0 ? b : 0u);
  return product;
}
constexpr std::uint32_t XToThe(std::uint64_t n) {
  std::uint32_t power = kOne;
  for (std::uint32_t square = TimesX(kOne); n != 0; n >>= 1, square = Multiply(square, square))
    if ((n & 1u) != 0) power = Multiply(power, square);
  return power;
}
// v·x^8 is the low byte's entry of the bytewise CRC's table plus the rest moved down by a byte.
constexpr std::uint32_t TimesXTo8(std::uint32_t v) { return kCrc32Table[v & 0xFFu] ^ (v >> 8); }

// v·x^64 is the sum of one entry per byte of v: table i holds (b << 8i)·x^64.
constexpr std::array<std::array<std::uint32_t, 256>, 4> kTimesXTo64 = [] {
  std::array<std::array<std::uint32_t, 256>, 4> tables{};
  for (int i = 0; i < 4; ++i) {
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
      std::uint32_t v = byte << (8 * i);
      for (int k = 0; k < 8; ++k) v = TimesXTo8(v);
      tables[static_cast<std::size_t>(i)][byte] = v;
    }
  }
  return tables;
}();
constexpr std::uint32_t TimesXTo64(std::uint32_t v) {
  return kTimesXTo64[0][v & 0xFFu] ^ kTimesXTo64[1][(v >> 8) & 0xFFu] ^
         kTimesXTo64[2][(v >> 16) & 0xFFu] ^ kTimesXTo64[3][v >> 24];
}

// The constant of word t: x^(64·(7999 - t) + 31) mod P, each the one after it times x^64. Made
// when the program is built, so that a log costs nothing to start and its constants are part of
// the program's read-only data.
alignas(64) constexpr std::array<std::uint32_t, kWords> kConstants = [] {
  std::array<std::uint32_t, kWords> constants{};
  std::uint32_t c = XToThe(31);
  for (std::size_t i = kWords; i-- > 0;) {
    constants[i] = c;
    c = TimesXTo64(c);
  }
  return constants;
}();

// The CRC of 64,000 zero bytes: the register starts all ones, each zero byte multiplies it by
// x^8, the end inverts it.
constexpr std::uint32_t kZerosCrc =
    Multiply(0xFFFFFFFFu, XToThe(8 * runtime::kFramebufferBytes)) ^ 0xFFFFFFFFu;

// The CRC of the picture from the sum of its lines' shares: bits 64..95 are a remainder as they
// stand, bits 0..63 an 8-byte message to take the CRC of.
std::uint32_t Reduce(const Share& sum) {
  const std::uint64_t low = sum.words[0];
  const std::uint64_t high = sum.words[1];
  std::uint32_t rest = 0;
  for (int byte = 0; byte < 8; ++byte)
    rest = TimesXTo8(rest ^ static_cast<std::uint32_t>((low >> (8 * byte)) & 0xFFu));
  return rest ^ static_cast<std::uint32_t>(high) ^ kZerosCrc;
}

#if defined(__x86_64__)
// Each takes the lines marked in `lines` out of the sum and puts their new shares in. The
// constants are held in 32 bits (the scattered lines of a picture bring half as many cache
// lines in) and widened to 64 as they are loaded.
__attribute__((target("avx2,vpclmulqdq,pclmul"))) void RedoLinesVpclmul(
    const std::uint8_t* picture, const std::uint32_t* constants, Share* shares, Share& sum,
    const Words& lines) {
  __m128i total = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&sum));
  for (std::size_t w = 0; w < lines.size(); ++w) {
    for (std::uint64_t bits = lines[w]; bits != 0; bits &= bits - 1) {
      const std::size_t line = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      // A line is one 256-bit register of four words, and its four constants.
      const __m256i words =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picture + line * kLineBytes));
      const __m256i factors = _mm256_cvtepu32_epi64(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(constants + line * kWordsPerLine)));
      const __m256i products = _mm256_xor_si256(_mm256_clmulepi64_epi128(words, factors, 0x00),
                                                _mm256_clmulepi64_epi128(words, factors, 0x11));
      // The two halves' products added: a share of 128 bits keeps the shares in 32 KB.
      const __m128i share =
          _mm_xor_si128(_mm256_castsi256_si128(products), _mm256_extracti128_si256(products, 1));
      auto* kept = reinterpret_cast<__m128i*>(shares + line);
      total = _mm_xor_si128(total, _mm_xor_si128(_mm_loadu_si128(kept), share));
      _mm_storeu_si128(kept, share);
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&sum), total);
}

__attribute__((target("sse4.1,pclmul"))) void RedoLinesPclmul(const std::uint8_t* picture,
                                                              const std::uint32_t* constants,
                                                              Share* shares, Share& sum,
                                                              const Words& lines) {
  __m128i total = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&sum));
  for (std::size_t w = 0; w < lines.size(); ++w) {
    for (std::uint64_t bits = lines[w]; bits != 0; bits &= bits - 1) {
      const std::size_t line = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      const auto* bytes = reinterpret_cast<const __m128i*>(picture + line * kLineBytes);
      const std::uint32_t* factors = constants + line * kWordsPerLine;
      __m128i share = _mm_setzero_si128();
      for (std::size_t block = 0; block < kLineBytes / 16; ++block) {
        const __m128i data = _mm_loadu_si128(bytes + block);
        const __m128i factor = _mm_cvtepu32_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(factors + 2 * block)));
        share = _mm_xor_si128(share, _mm_xor_si128(_mm_clmulepi64_si128(data, factor, 0x00),
                                                   _mm_clmulepi64_si128(data, factor, 0x11)));
      }
      auto* kept = reinterpret_cast<__m128i*>(shares + line);
      total = _mm_xor_si128(total, _mm_xor_si128(_mm_loadu_si128(kept), share));
      _mm_storeu_si128(kept, share);
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&sum), total);
}
#endif

}  // namespace

bool FramebufferCrc::Supports(Engine engine) {
  switch (engine) {
    case Engine::kBest:
    case Engine::kWhole:
      return true;
    case Engine::kVpclmul:
#if defined(__x86_64__)
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq") &&
             __builtin_cpu_supports("pclmul");
#else
      return false;
#endif
    case Engine::kPclmul:
#if defined(__x86_64__)
      __builtin_cpu_init();
      return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("pclmul");
#else
      return false;
#endif
  }
  return false;
}

const char* FramebufferCrc::Name(Engine engine) {
  switch (engine) {
    case Engine::kBest:
      return "best";
    case Engine::kVpclmul:
      return "vpclmul";
    case Engine::kPclmul:
      return "pclmul";
    case Engine::kWhole:
      return "whole";
  }
  return "?";
}

FramebufferCrc::FramebufferCrc(Engine wanted) : engine(wanted) {
  if (engine == Engine::kBest) {
    engine = Supports(Engine::kVpclmul)  ? Engine::kVpclmul
             : Supports(Engine::kPclmul) ? Engine::kPclmul
                                         : Engine::kWhole;
  }
  if (!Supports(engine)) throw std::invalid_argument("this CPU lacks the CRC engine asked for");
  if (engine == Engine::kWhole) return;
  shares = std::make_unique<Share[]>(kLines);
}

FramebufferCrc::~FramebufferCrc() = default;

std::uint32_t FramebufferCrc::Update(runtime::FramebufferView picture,
                                     const runtime::ChangedLines* changed) {
  if (engine == Engine::kWhole) return Crc32(picture);
  Words lines = kPictureLines;
  if (primed && changed != nullptr) {
    for (std::size_t w = 0; w < lines.size(); ++w) lines[w] &= changed->Bits()[w];
  }
  primed = true;
#if defined(__x86_64__)
  if (engine == Engine::kVpclmul) {
    RedoLinesVpclmul(picture.data(), kConstants.data(), shares.get(), sum, lines);
  } else {
    RedoLinesPclmul(picture.data(), kConstants.data(), shares.get(), sum, lines);
  }
#endif
  return Reduce(sum);
}

}  // namespace platform::record
