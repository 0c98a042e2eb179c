// CIELAB from sRGB (D65 white), and the search for the nearest cube or grey-ramp entry.
#include "platform/terminal/xterm_colours.h"

#include <array>
#include <cmath>

namespace platform::terminal {
namespace {

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};
constexpr int kFirstCandidate = 16;

struct Lab {
  double l = 0;
  double a = 0;
  double b = 0;
};

double Linear(std::uint32_t component) {
  const double c = component / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LabCurve(double t) {
  constexpr double kEpsilon = 216.0 / 24389.0;
  constexpr double kKappa = 24389.0 / 27.0;
  return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

Lab ToLab(Rgb colour) {
  const double r = Linear(colour >> 16), g = Linear((colour >> 8) & 0xFF),
               b = Linear(colour & 0xFF);
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  const double fx = LabCurve(x), fy = LabCurve(y), fz = LabCurve(z);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

const std::array<Lab, 256>& CandidateLabs() {
  static const std::array<Lab, 256> labs = [] {
    std::array<Lab, 256> table{};
    for (int entry = kFirstCandidate; entry < 256; ++entry) {
      table[static_cast<std::size_t>(entry)] = ToLab(XtermColour(entry));
    }
    return table;
  }();
  return labs;
}

// The top six bits of each component, side by side: the index of the cache.
std::size_t CacheIndex(Rgb colour) {
  return (((colour >> 18) & 0x3F) << 12) | (((colour >> 10) & 0x3F) << 6) | ((colour >> 2) & 0x3F);
}

}  // namespace

Rgb XtermColour(int entry) {
  if (entry >= 232) {
    const auto grey = static_cast<Rgb>(8 + 10 * (entry - 232));
    return (grey << 16) | (grey << 8) | grey;
  }
  const int cube = entry - kFirstCandidate;
  const auto level = [](int i) {
    return static_cast<Rgb>(kCubeLevels[static_cast<std::size_t>(i)]);
  };
  return (level(cube / 36) << 16) | (level(cube / 6 % 6) << 8) | level(cube % 6);
}

std::uint8_t NearestXtermEntry(Rgb colour) {
  const Lab target = ToLab(colour);
  const std::array<Lab, 256>& labs = CandidateLabs();
  int best = kFirstCandidate;
  double bestDistance = INFINITY;
  for (int entry = kFirstCandidate; entry < 256; ++entry) {
    const Lab& c = labs[static_cast<std::size_t>(entry)];
    const double dl = c.l - target.l, da = c.a - target.a, db = c.b - target.b;
    const double distance = dl * dl + da * da + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = entry;
    }
  }
  return static_cast<std::uint8_t>(best);
}

XtermColourMap::XtermColourMap() : nearest(std::size_t{1} << 18, 0) {}

std::uint8_t XtermColourMap::Map(Rgb colour) {
  std::uint8_t& entry = nearest[CacheIndex(colour)];
  if (entry == 0) {
    // The colour at the cache's precision, widened back as the DAC widens its components.
    const auto widen = [](Rgb v) { return (v << 2) | (v >> 4); };
    const std::size_t index = CacheIndex(colour);
    const Rgb representative = (widen(static_cast<Rgb>(index >> 12)) << 16) |
                               (widen(static_cast<Rgb>((index >> 6) & 0x3F)) << 8) |
                               widen(static_cast<Rgb>(index & 0x3F));
    entry = NearestXtermEntry(representative);
  }
  return entry;
}

}  // namespace platform::terminal
