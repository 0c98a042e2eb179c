// The row and column maps of the window's picture and the two passes that use them: each
// source row widened to the rectangle through the column map, then each output row copied
// from one widened row or blended from two. After a first whole picture only what changed is
// drawn again: per source row, the columns between its first and last changed pixel.
#include "platform/display/window_scaler.h"

#include <algorithm>
#include <cstring>

namespace platform::display {
namespace {

constexpr int kWidth = runtime::kScreenWidth;
constexpr int kHeight = runtime::kScreenHeight;

// The full weight of a tap: 256 or 128.
int FullWeight(LinearWeights weights) {
  return weights == LinearWeights::kEighthsRounded ? 256 : 128;
}

// a and b blended with weight w of b out of the full weight, two channels at a time
// (0x00FF00FF lanes): no lane overflows, as 255 * 256 + 128 < 65536.
// Inlined into the row loops, which then run several pixels at a time.
template <LinearWeights kWeights>
[[gnu::always_inline]] inline std::uint32_t Blend(std::uint32_t a, std::uint32_t b,
                                                  std::uint32_t w) {
  constexpr std::uint32_t kShift = kWeights == LinearWeights::kEighthsRounded ? 8 : 7;
  constexpr std::uint32_t kFull = 1u << kShift;
  constexpr std::uint32_t kHalf = kWeights == LinearWeights::kEighthsRounded ? 0x00800080u : 0;
  const std::uint32_t v = kFull - w;
  const std::uint32_t redBlue =
      (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w + kHalf) >> kShift) & 0x00FF00FFu;
  const std::uint32_t alphaGreen =
      ((((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w + kHalf) >> kShift) &
      0x00FF00FFu;
  return redBlue | (alphaGreen << 8);
}

// SDL's software renderer blends the four neighbours with the products of the 7-bit weights and
// truncates once; for a column that takes one source pixel this equals the blend of the two
// widened rows, so only the columns between two source pixels are formed from the four.
std::uint32_t BlendFour(const std::uint32_t (&colours)[4], std::uint32_t wx, std::uint32_t wy) {
  const std::uint32_t weights[4] = {(128 - wx) * (128 - wy), wx * (128 - wy), (128 - wx) * wy,
                                    wx * wy};
  std::uint32_t pixel = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    std::uint32_t sum = 0;
    for (int k = 0; k < 4; ++k) sum += ((colours[k] >> shift) & 0xFFu) * weights[k];
    pixel |= (sum >> 14) << shift;
  }
  return pixel;
}

}  // namespace

std::vector<ScaleTap> ScaleTaps(int sources, int factor, int outputs, LinearWeights weights) {
  std::vector<ScaleTap> taps(static_cast<std::size_t>(std::max(outputs, 0)));
  const std::int64_t enlarged = static_cast<std::int64_t>(sources) * factor;
  const std::int64_t full = FullWeight(weights);
  // SDL's software renderer steps through the enlarged lines in 16.16 fixed point.
  const std::int64_t step = (enlarged << 16) / std::max(outputs, 1);
  for (int j = 0; j < outputs; ++j) {
    std::int64_t whole = 0;
    std::int64_t weight = 0;
    if (weights == LinearWeights::kEighthsRounded) {
      // The sample point in enlarged lines, (j + 1/2) * enlarged / outputs - 1/2, exactly, as a
      // fraction over 2 * outputs; the weight of the next line to nearest 1/256.
      const std::int64_t numerator = (2 * j + 1) * enlarged - outputs;
      const std::int64_t denominator = 2 * static_cast<std::int64_t>(outputs);
      whole = numerator >= 0 ? numerator / denominator : -1;
      const std::int64_t remainder = numerator - whole * denominator;
      weight = (2 * remainder * full + denominator) / (2 * denominator);
    } else {
      // The same point as j * step + step / 2 - 1/2 in 16.16, half a step rounded up; the weight
      // is its fraction's top seven bits.
      const std::int64_t position = j * step + (step + 1) / 2 - 0x8000;
      whole = position >= 0 ? position >> 16 : -1;
      weight = position >= 0 ? (position & 0xFFFF) >> 9 : 0;
    }
    std::int64_t next = whole + 1;
    if (weight == full) {  // rounded up onto the next line
      whole = next;
      weight = 0;
    }
    // Clamped at the edges: outside the first or the last line both taps are that line.
    whole = std::clamp<std::int64_t>(whole, 0, enlarged - 1);
    next = std::clamp<std::int64_t>(next, 0, enlarged - 1);
    ScaleTap& tap = taps[static_cast<std::size_t>(j)];
    tap.first = static_cast<std::uint16_t>(whole / factor);
    tap.second = static_cast<std::uint16_t>(next / factor);
    tap.weight = tap.first == tap.second ? 0 : static_cast<std::uint16_t>(weight);
  }
  return taps;
}

bool FindChanges(runtime::FramebufferView before, runtime::FramebufferView after,
                 PictureChanges& changes) {
  bool any = false;
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* a = before.data() + y * kWidth;
    const std::uint8_t* b = after.data() + y * kWidth;
    RowChange& change = changes[static_cast<std::size_t>(y)];
    change = RowChange{};
    if (std::memcmp(a, b, kWidth) == 0) continue;
    int first = 0;
    while (a[first] == b[first]) ++first;
    int last = kWidth - 1;
    while (a[last] == b[last]) --last;
    change.first = static_cast<std::int16_t>(first);
    change.last = static_cast<std::int16_t>(last);
    any = true;
  }
  return any;
}

void WindowScaler::Plan(int outputWidth, int outputHeight, const PictureRect& pictureRect,
                        ScaleFactors factors, LinearWeights linearWeights) {
  if (outputWidth == width && outputHeight == height && pictureRect == rect &&
      factors == enlargement && linearWeights == weights) {
    return;
  }
  width = outputWidth;
  height = outputHeight;
  rect = pictureRect;
  enlargement = factors;
  weights = linearWeights;
  columns = ScaleTaps(kWidth, factors.x, rect.width, weights);
  rows = ScaleTaps(kHeight, factors.y, rect.height, weights);
  wholeAcross = rect.width == kWidth * factors.x;  // each output column one source column
  blendedColumns.clear();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].weight != 0) blendedColumns.push_back(static_cast<std::uint16_t>(i));
  }
  // The output columns that read source column x: from the first whose second tap reaches x to
  // the last whose first tap does not pass it (the taps rise monotonically).
  for (int x = 0; x < kWidth; ++x) {
    const auto reaches = std::partition_point(columns.begin(), columns.end(),
                                              [x](const ScaleTap& tap) { return tap.second < x; });
    const auto passes = std::partition_point(columns.begin(), columns.end(),
                                             [x](const ScaleTap& tap) { return tap.first <= x; });
    outputColumns[static_cast<std::size_t>(x)] = {static_cast<int>(reaches - columns.begin()),
                                                  static_cast<int>(passes - columns.begin()) - 1};
  }
  wideRows.assign(static_cast<std::size_t>(kHeight) * static_cast<std::size_t>(rect.width), 0);
}

void WindowScaler::DrawAll(runtime::FramebufferView framebuffer,
                           const std::array<std::uint32_t, 256>& argb, std::uint32_t* pixels,
                           int pitch) {
  constexpr std::uint32_t kBlack = 0xFF000000u;
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
    if (y < rect.y || y >= rect.y + rect.height) {
      std::fill_n(row, width, kBlack);
    } else {
      std::fill_n(row, rect.x, kBlack);
      std::fill(row + rect.x + rect.width, row + width, kBlack);
    }
  }
  PictureChanges everything;
  everything.fill(RowChange{0, kWidth - 1});
  DrawChanges(framebuffer, argb, everything, pixels, pitch);
}

PictureRect WindowScaler::DrawChanges(runtime::FramebufferView framebuffer,
                                      const std::array<std::uint32_t, 256>& argb,
                                      const PictureChanges& changes, std::uint32_t* pixels,
                                      int pitch) {
  if (weights == LinearWeights::kEighthsRounded) {
    return Draw<LinearWeights::kEighthsRounded>(framebuffer, argb, changes, pixels, pitch);
  }
  return Draw<LinearWeights::kSeventhsFloored>(framebuffer, argb, changes, pixels, pitch);
}

template <LinearWeights kWeights>
PictureRect WindowScaler::Draw(runtime::FramebufferView framebuffer,
                               const std::array<std::uint32_t, 256>& argb,
                               const PictureChanges& changes, std::uint32_t* pixels, int pitch) {
  if (rect.width <= 0 || rect.height <= 0) return {};
  const std::size_t wideWidth = columns.size();

  // Pass 1: the changed part of each source row, widened; spans[y] are its output columns.
  std::array<OutputSpan, kHeight> spans;
  for (int y = 0; y < kHeight; ++y) {
    const RowChange& change = changes[static_cast<std::size_t>(y)];
    OutputSpan& span = spans[static_cast<std::size_t>(y)];
    span = {};
    if (change.first > change.last) continue;
    span = {outputColumns[static_cast<std::size_t>(change.first)].first,
            outputColumns[static_cast<std::size_t>(change.last)].last};
    const std::uint8_t* in = framebuffer.data() + y * kWidth;
    std::uint32_t* out = wideRows.data() + static_cast<std::size_t>(y) * wideWidth;
    if (wholeAcross) {
      // A whole enlargement across (960 pixels wide, or the nearest filter): each source pixel
      // converted once and repeated.
      const int factor = enlargement.x;
      span = {change.first * factor, (change.last + 1) * factor - 1};
      for (int x = change.first; x <= change.last; ++x)
        std::fill_n(out + x * factor, factor, argb[in[x]]);
      continue;
    }
    for (int i = span.first; i <= span.last; ++i) {
      const ScaleTap& tap = columns[static_cast<std::size_t>(i)];
      const std::uint32_t first = argb[in[tap.first]];
      out[i] = tap.weight == 0 ? first : Blend<kWeights>(first, argb[in[tap.second]], tap.weight);
    }
  }

  // Pass 2: every output row that reads a changed source row, over the columns that changed.
  PictureRect touched{rect.width, rect.height, 0, 0};  // x, y as the lowest, width, height as ends
  std::uint32_t* origin = pixels + static_cast<std::ptrdiff_t>(rect.y) * pitch + rect.x;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const ScaleTap& tap = rows[j];
    const OutputSpan& a = spans[tap.first];
    const OutputSpan& b = spans[tap.second];
    const int first = std::min(a.first, b.first);
    const int last = std::max(a.last, b.last);
    if (first > last) continue;
    touched.x = std::min(touched.x, first);
    touched.width = std::max(touched.width, last + 1);
    touched.y = std::min(touched.y, static_cast<int>(j));
    touched.height = static_cast<int>(j) + 1;
    const std::uint32_t* top = wideRows.data() + static_cast<std::size_t>(tap.first) * wideWidth;
    std::uint32_t* out = origin + static_cast<std::ptrdiff_t>(j) * pitch;
    if (tap.weight == 0) {
      std::memcpy(out + first, top + first,
                  static_cast<std::size_t>(last - first + 1) * sizeof *out);
      continue;
    }
    const std::uint32_t* bottom =
        wideRows.data() + static_cast<std::size_t>(tap.second) * wideWidth;
    for (int i = first; i <= last; ++i) out[i] = Blend<kWeights>(top[i], bottom[i], tap.weight);
    if constexpr (kWeights == LinearWeights::kSeventhsFloored) {
      const std::uint8_t* above = framebuffer.data() + tap.first * kWidth;
      const std::uint8_t* below = framebuffer.data() + tap.second * kWidth;
      auto i = std::lower_bound(blendedColumns.begin(), blendedColumns.end(), first);
      for (; i != blendedColumns.end() && *i <= last; ++i) {
        const ScaleTap& column = columns[*i];
        const std::uint32_t colours[4] = {argb[above[column.first]], argb[above[column.second]],
                                          argb[below[column.first]], argb[below[column.second]]};
        out[*i] = BlendFour(colours, column.weight, tap.weight);
      }
    }
  }
  if (touched.height == 0) return {};
  return {rect.x + touched.x, rect.y + touched.y, touched.width - touched.x,
          touched.height - touched.y};
}

}  // namespace platform::display
