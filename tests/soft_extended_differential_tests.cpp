// The software extended type against the x87 unit: millions of generated operands (edges of
// every kind and random ones) through every operation, results and exception flags compared
// bit for bit. On a machine without the unit, the same operand stream runs through the
// software alone and its digest must equal the one recorded where the unit agreed with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "runtime/soft_extended.h"
#include "tests/soft_extended_text.h"

#if defined(__x86_64__)
#define HAVE_X87 1
#else
#define HAVE_X87 0
#endif

namespace {

using runtime::SoftExtended;

// The digest of every software result and flag set of the stream below, recorded on x86-64
// while every one of them equalled the unit's. It changes only when the stream does.
constexpr std::uint64_t kRecordedDigest = 0x6862cb26dd739472u;

constexpr unsigned kComparedFlags = 0x3F;

using testing_support::Hex;

// Generates operands that reach the corners: exponents near 1, at the denormal and overflow
// ends and at the edges of the single, double and integer ranges; significands with long
// runs of zeros (exact products and halfway cases), all ones and single bits; and every kind
// of special pattern the unit knows.
// Every draw is a statement of its own, so that the stream is the same whatever order a
// compiler evaluates arguments in.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  std::uint64_t Bits() { return random_(); }
  unsigned Below(unsigned n) { return static_cast<unsigned>(random_() % n); }

  std::uint64_t Significand() {
    std::uint64_t s = Bits() | 0x8000000000000000u;
    switch (Below(8)) {
      case 0:
        return 0x8000000000000000u;  // a power of two
      case 1:
        return ~std::uint64_t{0} << Below(8);  // just below a power of two
      case 2:
        return 0x8000000000000000u | (std::uint64_t{1} << Below(63));  // just above one
      case 3:
      case 4: {
        const unsigned zeros = Below(64);  // few significant bits: exact results and ties
        return zeros == 0 ? s : ((s >> zeros) << zeros) | 0x8000000000000000u;
      }
      default:
        return s;
    }
  }

  int Exponent() {
    switch (Below(10)) {
      case 0:
        return static_cast<int>(Below(70));  // denormal results
      case 1:
        return 0x7FFE - static_cast<int>(Below(70));  // overflowing results
      case 2:
        return 16383 - 126 - static_cast<int>(Below(30));  // single's lower edge
      case 3:
        return 16383 + 127 - static_cast<int>(Below(3));  // single's upper edge
      case 4:
        return 16383 - 1022 - static_cast<int>(Below(60));  // double's lower edge
      case 5:
        return 16383 + 1023 - static_cast<int>(Below(3));  // double's upper edge
      case 6:
        return static_cast<int>(Below(0x7FFF));
      default:
        return 16383 - 8 + static_cast<int>(Below(40));  // ordinary numbers
    }
  }

  SoftExtended Special() {
    const std::uint16_t sign = Below(2) ? 0x8000 : 0;
    switch (Below(8)) {
      case 0:
        return SoftExtended::FromBits(sign, 0);  // zero
      case 1:
        return SoftExtended::FromBits(sign | 0x7FFF, 0x8000000000000000u);  // infinity
      case 2: {  // quiet NaN, with a short or a long payload
        const std::uint64_t payload = Bits() >> 2;
        return SoftExtended::FromBits(sign | 0x7FFF,
                                      0xC000000000000000u | payload << Below(2) * 40);
      }
      case 3:
        return SoftExtended::FromBits(sign | 0x7FFF,
                                      0x8000000000000000u | ((Bits() >> 2) | 1));  // signalling NaN
      case 4: {                                                                    // denormal
        const std::uint64_t bits = Bits();
        return SoftExtended::FromBits(sign, bits >> Below(64));
      }
      case 5:
        return SoftExtended::FromBits(sign, Bits() | 0x8000000000000000u);  // pseudo-denormal
      case 6: {  // unsupported: an exponent without the integer bit
        const auto exponent = static_cast<std::uint16_t>(1 + Below(0x7FFF));
        return SoftExtended::FromBits(sign | exponent, Bits() >> 1);
      }
      default:
        return kIndefinite();
    }
  }

  SoftExtended Any() {
    if (Below(10) == 0) return Special();
    const std::uint16_t sign = Below(2) ? 0x8000 : 0;
    const auto exponent = static_cast<std::uint16_t>(Exponent());
    return SoftExtended::FromBits(sign | exponent, Significand());
  }

  // A second operand near the first in exponent, so that sums cancel and round at every
  // distance.
  SoftExtended Near(SoftExtended a) {
    if (Below(8) == 0 || a.BiasedExponent() == 0 || a.BiasedExponent() == 0x7FFF) return Any();
    int e = a.BiasedExponent() - 70 + static_cast<int>(Below(141));
    e = e < 1 ? 1 : e > 0x7FFE ? 0x7FFE : e;
    const std::uint16_t sign = Below(2) ? 0x8000 : 0;
    return SoftExtended::FromBits(sign | static_cast<std::uint16_t>(e), Significand());
  }

  // Values around the integer ranges, with halves and fractions next to them.
  SoftExtended NearInteger() {
    static constexpr std::int64_t kEdges[] = {0,     1,          32767,        32768,
                                              65535, 2147483647, 2147483648LL, 4294967295LL};
    const std::int64_t edge = kEdges[Below(8)];
    const std::int64_t base = edge + static_cast<std::int64_t>(Below(5)) - 2;
    const SoftExtended whole = runtime::FromDouble(static_cast<double>(base));
    const SoftExtended fractions[] = {runtime::FromDouble(0.5), runtime::FromDouble(0.25),
                                      SoftExtended::FromBits(0x3FFE, 0xFFFFFFFFFFFFFFFFu),
                                      SoftExtended::FromBits(0x3FFE, 0x8000000000000001u),
                                      SoftExtended{}};
    SoftExtended x = runtime::Add(whole, fractions[Below(5)]);
    if (Below(2)) x = runtime::Negate(x);
    return x;
  }

  float Single() {
    switch (Below(4)) {
      case 0:
        return std::bit_cast<float>(static_cast<std::uint32_t>(Bits()));
      case 1:
        return std::bit_cast<float>(static_cast<std::uint32_t>(Bits() & 0x807FFFFF));  // denormals
      case 2: {  // the largest singles
        const std::uint32_t magnitude = 0x7F7FFFFF - Below(4);
        return std::bit_cast<float>(magnitude | Below(2) << 31);
      }
      default: {  // next to powers of two, infinities and NaNs
        const auto top = static_cast<std::uint32_t>(Bits() & 0xFF800000);
        const std::uint32_t quiet = Below(2) << 22;
        return std::bit_cast<float>(top | quiet | Below(3));
      }
    }
  }

  double Double() {
    switch (Below(3)) {
      case 0:
        return std::bit_cast<double>(Bits());
      case 1:
        return std::bit_cast<double>(Bits() & 0x800FFFFFFFFFFFFFu);
      default: {
        const std::uint64_t top = Bits() & 0xFFF0000000000000u;
        const std::uint64_t quiet = std::uint64_t{Below(2)} << 51;
        return std::bit_cast<double>(top | quiet | Below(3));
      }
    }
  }

 private:
  static SoftExtended kIndefinite() { return runtime::kSoftIndefinite; }
  std::mt19937_64 random_;
};

// FNV-1a over results, so that one number stands for the whole stream.
class Digest {
 public:
  void Add(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      hash_ = (hash_ ^ ((v >> (8 * i)) & 0xFF)) * 0x100000001B3u;
    }
  }
  void Add(SoftExtended x) {
    Add(x.significand);
    Add(x.signExponent);
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325u;
};

#if HAVE_X87
// The unit's side, one instruction per operation between a cleared and a read status word.
// The test runs in the program's mode: 64-bit precision, round to nearest, all masked.
struct Hardware {
  SoftExtended value;
  unsigned flags;
};

long double Load(SoftExtended x) {
  long double v = 0;
  std::memcpy(&v, &x.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &x.signExponent, 2);
  return v;
}

SoftExtended Store(const long double& v) {
  SoftExtended x;
  std::memcpy(&x.significand, &v, 8);
  std::memcpy(&x.signExponent, reinterpret_cast<const char*>(&v) + 8, 2);
  return x;
}

// st(0) = a, st(1) = b; the instruction leaves its result in st(0).
#define X87_BINARY(name, instruction)                           \
  Hardware name(SoftExtended a, SoftExtended b) {               \
    const long double la = Load(a), lb = Load(b);               \
    long double r;                                              \
    std::uint16_t status;                                       \
    asm volatile("fnclex\n\tfldt %3\n\tfldt %2\n\t" instruction \
                 "\n\tfstpt %0\n\tfstp %%st(0)\n\tfnstsw %1"    \
                 : "=m"(r), "=m"(status)                        \
                 : "m"(la), "m"(lb));                           \
    return {Store(r), status & kComparedFlags};                 \
  }
X87_BINARY(HardAdd, "fadd %%st(1), %%st")
X87_BINARY(HardSubtract, "fsub %%st(1), %%st")
X87_BINARY(HardMultiply, "fmul %%st(1), %%st")
X87_BINARY(HardDivide, "fdiv %%st(1), %%st")
#undef X87_BINARY

Hardware HardScale(SoftExtended a, std::int32_t n) {
  const long double la = Load(a);
  long double r;
  std::uint16_t status;
  asm volatile("fnclex\n\tfildl %3\n\tfldt %2\n\tfscale\n\tfstpt %0\n\tfstp %%st(0)\n\tfnstsw %1"
               : "=m"(r), "=m"(status)
               : "m"(la), "m"(n));
  return {Store(r), status & kComparedFlags};
}

Hardware HardRound(SoftExtended a, runtime::Rounding rounding) {
  const long double la = Load(a);
  long double r;
  std::uint16_t status;
  const std::uint16_t mode =
      static_cast<std::uint16_t>(0x037F | static_cast<unsigned>(rounding) << 10);
  const std::uint16_t nearest = 0x037F;
  asm volatile("fnclex\n\tfldcw %3\n\tfldt %2\n\tfrndint\n\tfstpt %0\n\tfldcw %4\n\tfnstsw %1"
               : "=m"(r), "=m"(status)
               : "m"(la), "m"(mode), "m"(nearest));
  return {Store(r), status & kComparedFlags};
}

// One load and one store of another format: the store rounds (narrowing) or the load widens.
#define X87_MOVE(name, From, To, load, store)                         \
  std::pair<To, unsigned> name(From x) {                              \
    To r;                                                             \
    std::uint16_t status;                                             \
    asm volatile("fnclex\n\t" load " %2\n\t" store " %0\n\tfnstsw %1" \
                 : "=m"(r), "=m"(status)                              \
                 : "m"(x));                                           \
    return {r, status & kComparedFlags};                              \
  }
X87_MOVE(HardToSingle, long double, float, "fldt", "fstps")
X87_MOVE(HardToDouble, long double, double, "fldt", "fstpl")
X87_MOVE(HardToInt16, long double, std::int16_t, "fldt", "fistps")
X87_MOVE(HardToInt32, long double, std::int32_t, "fldt", "fistpl")
X87_MOVE(HardWiden, float, long double, "flds", "fstpt")
X87_MOVE(HardWiden, double, long double, "fldl", "fstpt")
X87_MOVE(HardWiden, std::int32_t, long double, "fildl", "fstpt")
#undef X87_MOVE

template <typename From>
Hardware HardFrom(From x) {
  const auto [r, flags] = HardWiden(x);
  return {Store(r), flags};
}

// fucomip: unordered sets ZF, PF and CF; below sets CF; equal sets ZF.
std::pair<std::partial_ordering, unsigned> HardCompare(SoftExtended a, SoftExtended b) {
  const long double la = Load(a), lb = Load(b);
  bool zf, pf, cf;
  std::uint16_t status;
  asm volatile("fnclex\n\tfldt %5\n\tfldt %4\n\tfucomip %%st(1), %%st\n\tfstp %%st(0)\n\tfnstsw %3"
               : "=@ccz"(zf), "=@ccp"(pf), "=@ccc"(cf), "=m"(status)
               : "m"(la), "m"(lb));
  const std::partial_ordering order = pf   ? std::partial_ordering::unordered
                                      : zf ? std::partial_ordering::equivalent
                                      : cf ? std::partial_ordering::less
                                           : std::partial_ordering::greater;
  return {order, status & kComparedFlags};
}
#endif

// Counts operations and keeps the first few disagreements for the failure message.
class Differences {
 public:
  explicit Differences(const char* operation) : operation_(operation) {}
  ~Differences() {
    EXPECT_EQ(count_, 0u) << count_ << " of " << total_ << " " << operation_
                          << " results differ; first:\n"
                          << first_;
  }
  // `what` describes the case; it is only called for a disagreement.
  template <typename Describe>
  void Check(bool equal, Describe what) {
    ++total_;
    if (equal) return;
    if (count_++ < 8) first_ += "  " + what() + "\n";
  }
  std::uint64_t total() const { return total_; }

 private:
  const char* operation_;
  std::uint64_t count_ = 0;
  std::uint64_t total_ = 0;
  std::string first_;
};

constexpr int kPairs = 1'000'000;

struct Binary {
  const char* name;
  SoftExtended (*soft)(SoftExtended, SoftExtended);
#if HAVE_X87
  Hardware (*hard)(SoftExtended, SoftExtended);
#endif
};

#if HAVE_X87
#define SIDE_BY_SIDE(soft, hard) soft, hard
#else
#define SIDE_BY_SIDE(soft, hard) soft
#endif

// Runs the whole stream; returns the digest of the software results and counts the operands.
std::uint64_t RunStream(std::uint64_t& operands) {
  Operands gen(20261222);
  Digest digest;
  operands = 0;
  const auto softResult = [&](auto value, unsigned flags) {
    digest.Add(value);
    digest.Add(flags);
  };

  const Binary binaries[] = {{"add", SIDE_BY_SIDE(runtime::Add, HardAdd)},
                             {"subtract", SIDE_BY_SIDE(runtime::Subtract, HardSubtract)},
                             {"multiply", SIDE_BY_SIDE(runtime::Multiply, HardMultiply)},
                             {"divide", SIDE_BY_SIDE(runtime::Divide, HardDivide)}};
  for (const Binary& op : binaries) {
    Differences differences(op.name);
    for (int i = 0; i < kPairs; ++i) {
      const SoftExtended a = gen.Any();
      const SoftExtended b = gen.Below(4) == 0 ? gen.Any() : gen.Near(a);
      runtime::ClearSoftFlags();
      const SoftExtended soft = op.soft(a, b);
      const unsigned flags = runtime::SoftFlags() & kComparedFlags;
      softResult(soft, flags);
      operands += 2;
#if HAVE_X87
      const Hardware hard = op.hard(a, b);
      differences.Check(soft == hard.value && flags == hard.flags, [&] {
        return Hex(a) + " " + op.name + " " + Hex(b) + ": soft " + Hex(soft) + " flags " +
               std::to_string(flags) + ", x87 " + Hex(hard.value) + " flags " +
               std::to_string(hard.flags);
      });
#endif
    }
  }

  {
    Differences differences("compare");
    for (int i = 0; i < kPairs / 2; ++i) {
      const SoftExtended a = gen.Any();
      const SoftExtended b = gen.Below(8) == 0 ? a : gen.Below(2) ? gen.Any() : gen.Near(a);
      runtime::ClearSoftFlags();
      const std::partial_ordering soft = runtime::Compare(a, b);
      const unsigned flags = runtime::SoftFlags() & kComparedFlags;
      const int code = soft == std::partial_ordering::less         ? 0
                       : soft == std::partial_ordering::equivalent ? 1
                       : soft == std::partial_ordering::greater    ? 2
                                                                   : 3;
      digest.Add(static_cast<std::uint64_t>(code));
      digest.Add(flags);
      operands += 2;
#if HAVE_X87
      const auto hard = HardCompare(a, b);
      differences.Check(soft == hard.first && flags == hard.second,
                        [&] { return Hex(a) + " compare " + Hex(b); });
#endif
    }
  }

  {
    Differences differences("scale");
    for (int i = 0; i < kPairs / 4; ++i) {
      const SoftExtended a = gen.Any();
      const std::int32_t n = static_cast<std::int32_t>(gen.Below(2 * 16500)) - 16500;
      runtime::ClearSoftFlags();
      const SoftExtended soft = runtime::Scale(a, n);
      const unsigned flags = runtime::SoftFlags() & kComparedFlags;
      softResult(soft, flags);
      operands += 1;
#if HAVE_X87
      const Hardware hard = HardScale(a, n);
      differences.Check(soft == hard.value && flags == hard.flags, [&] {
        return std::string(Hex(a) + " scale " + std::to_string(n) + ": soft " + Hex(soft) +
                           " x87 " + Hex(hard.value));
      });
#endif
    }
  }

  {
    Differences differences("round to whole");
    for (int i = 0; i < kPairs; ++i) {
      const SoftExtended a = gen.Below(2) ? gen.NearInteger() : gen.Any();
      const auto rounding = static_cast<runtime::Rounding>(gen.Below(4));
      runtime::ClearSoftFlags();
      const SoftExtended soft = runtime::RoundToWhole(a, rounding);
      const unsigned flags = runtime::SoftFlags() & kComparedFlags;
      softResult(soft, flags);
      operands += 1;
#if HAVE_X87
      const Hardware hard = HardRound(a, rounding);
      differences.Check(soft == hard.value && flags == hard.flags, [&] {
        return std::string(Hex(a) + " round " + std::to_string(static_cast<int>(rounding)) +
                           ": soft " + Hex(soft) + " x87 " + Hex(hard.value) + " flags " +
                           std::to_string(flags) + "/" + std::to_string(hard.flags));
      });
#endif
    }
  }

  {
    Differences differences("to integer");
    for (int i = 0; i < kPairs; ++i) {
      const SoftExtended a = gen.Below(4) != 0 ? gen.NearInteger() : gen.Any();
      runtime::ClearSoftFlags();
      const std::int16_t soft16 = runtime::ToInt16(a);
      const unsigned flags16 = runtime::SoftFlags() & kComparedFlags;
      runtime::ClearSoftFlags();
      const std::int32_t soft32 = runtime::ToInt32(a);
      const unsigned flags32 = runtime::SoftFlags() & kComparedFlags;
      digest.Add(static_cast<std::uint64_t>(static_cast<std::uint16_t>(soft16)) << 32 |
                 static_cast<std::uint32_t>(soft32));
      digest.Add(flags16 << 8 | flags32);
      operands += 1;
#if HAVE_X87
      const auto hard16 = HardToInt16(Load(a));
      const auto hard32 = HardToInt32(Load(a));
      differences.Check(
          soft16 == hard16.first && flags16 == hard16.second && soft32 == hard32.first &&
              flags32 == hard32.second,
          [&] {
            return Hex(a) + ": soft " + std::to_string(soft16) + "/" + std::to_string(soft32) +
                   " flags " + std::to_string(flags16) + "/" + std::to_string(flags32) + ", x87 " +
                   std::to_string(hard16.first) + "/" + std::to_string(hard32.first) + " flags " +
                   std::to_string(hard16.second) + "/" + std::to_string(hard32.second);
          });
#endif
    }
  }

  {
    Differences differences("narrowing");
    for (int i = 0; i < kPairs; ++i) {
      const SoftExtended a = gen.Any();
      runtime::ClearSoftFlags();
      const float soft32 = runtime::ToSingle(a);
      const unsigned flags32 = runtime::SoftFlags() & kComparedFlags;
      runtime::ClearSoftFlags();
      const double soft64 = runtime::ToDouble(a);
      const unsigned flags64 = runtime::SoftFlags() & kComparedFlags;
      digest.Add(std::bit_cast<std::uint32_t>(soft32));
      digest.Add(std::bit_cast<std::uint64_t>(soft64));
      digest.Add(flags32 << 8 | flags64);
      operands += 1;
#if HAVE_X87
      const auto hard32 = HardToSingle(Load(a));
      const auto hard64 = HardToDouble(Load(a));
      const auto bits32 = [](float f) { return std::bit_cast<std::uint32_t>(f); };
      const auto bits64 = [](double d) {
        return static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(d));
      };
      differences.Check(
          bits32(soft32) == bits32(hard32.first) && bits64(soft64) == bits64(hard64.first) &&
              flags32 == hard32.second && flags64 == hard64.second,
          [&] {
            char text[120];
            std::snprintf(text, sizeof text,
                          ": soft %08x/%016llx flags %u/%u, x87 %08x/%016llx flags %u/%u",
                          bits32(soft32), bits64(soft64), flags32, flags64, bits32(hard32.first),
                          bits64(hard64.first), hard32.second, hard64.second);
            return Hex(a) + text;
          });
#endif
    }
  }

  {
    Differences differences("widening");
    for (int i = 0; i < kPairs; ++i) {
      const float f = gen.Single();
      const double d = gen.Double();
      const std::uint64_t bits = gen.Bits();
      const auto n = static_cast<std::int32_t>(bits >> (32 + gen.Below(32)));
      runtime::ClearSoftFlags();
      const SoftExtended fromSingle = runtime::FromSingle(f);
      const unsigned flagsSingle = runtime::SoftFlags() & kComparedFlags;
      runtime::ClearSoftFlags();
      const SoftExtended fromDouble = runtime::FromDouble(d);
      const unsigned flagsDouble = runtime::SoftFlags() & kComparedFlags;
      const std::int32_t integer = gen.Below(2) ? n : -n;
      runtime::ClearSoftFlags();
      const SoftExtended fromInt = runtime::FromInt32(integer);
      const unsigned flagsInt = runtime::SoftFlags() & kComparedFlags;
      softResult(fromSingle, flagsSingle);
      softResult(fromDouble, flagsDouble);
      softResult(fromInt, flagsInt);
      operands += 3;
#if HAVE_X87
      const Hardware hs = HardFrom(f);
      const Hardware hd = HardFrom(d);
      const Hardware hi = HardFrom(integer);
      differences.Check(fromSingle == hs.value && flagsSingle == hs.flags, [&] {
        return std::string("single " + std::to_string(std::bit_cast<std::uint32_t>(f)) + ": soft " +
                           Hex(fromSingle) + " x87 " + Hex(hs.value));
      });
      differences.Check(fromDouble == hd.value && flagsDouble == hd.flags, [&] {
        return std::string("double: soft " + Hex(fromDouble) + " x87 " + Hex(hd.value));
      });
      differences.Check(fromInt == hi.value && flagsInt == hi.flags, [&] {
        return std::string(std::to_string(integer) + ": soft " + Hex(fromInt));
      });
#endif
    }
  }
  return digest.value();
}

TEST(SoftExtended, AgreesWithTheX87UnitBitForBit) {
  std::uint64_t operands = 0;
  const std::uint64_t digest = RunStream(operands);
  std::printf("%llu operands, digest %016llx\n", static_cast<unsigned long long>(operands),
              static_cast<unsigned long long>(digest));
  EXPECT_EQ(digest, kRecordedDigest);
}

}  // namespace
