// The wave scroller: builds the two scroller strings once, and each frame writes one character
// per column of both lines, on rows that follow a fixed sine wave over the 40 columns.
#include "intro/scroller.h"

#include <string_view>

#include "runtime/numeric.h"
#include "runtime/run_error.h"
#include "runtime/text.h"

namespace intro {

namespace {

using runtime::Extended;
using runtime::RemainderInt32;
using runtime::RoundToInt16;
using runtime::RoundToInt32;

constexpr std::string_view kMessage =
    "Fast Intro made by Klovinger for Drubo/Halvering 2001 Codesport Jamboree >>> Hier kommt die "
    "Currywurst ";
static_assert(kMessage.size() == 103);
constexpr std::string_view kBarBlanks =
    "                                                                                              "
    "          ";
static_assert(kBarBlanks.size() == 104);
constexpr char kFullBlock = '\xDB';  // code 219, the solid 8x8 block

// The one-character piece of a string at a 1-based position: empty beyond the end, and
// "Illegal function call" before the start. A view into the string, so nothing is allocated.
std::string_view CharacterAt(const std::string& line, std::int16_t position) {
  if (position < 1) runtime::RaiseRunError(runtime::kIllegalFunctionCall);
  if (static_cast<std::size_t>(position) > line.size()) return {};
  return std::string_view(line).substr(static_cast<std::size_t>(position - 1), 1);
}

// A string's length as the 16-bit value it is.
std::int16_t Length(const std::string& line) { return static_cast<std::int16_t>(line.size()); }

// The position column i + 1 would show before it wraps round: frameCount - 40 + i.
std::int32_t UnwrappedPosition(const IntroState& state, Single i) {
  return RoundToInt32(state.frameCount + -40 + i);
}

// Position in the strings shown by column i + 1: (frameCount - 40 + i) modulo the length of
// messageLine, keeping the sign of the dividend.
Single ScrollPosition(const IntroState& state, Single i) {
  return RemainderInt32(UnwrappedPosition(state, i), Length(state.messageLine));
}

// The wave's row offset of column i + 1, -2..2: three times the sine of i / 3, toward zero.
Extended WaveOffset(Single i) { return runtime::TruncateReal(runtime::SineReal(i / 3) * 3); }

// The text row of column i + 1 on the wave around row base.
std::int16_t WaveRow(const Single& i, int base) { return RoundToInt16(WaveOffset(i) + base); }

// The scroller's frame, with the text row of column i + 1 from rowOf(i, base) for the wave
// around row base (4 for the upper line, 5 for the lower).
template <typename RowOf>
void DrawScrollerWith(runtime::Pc& pc, IntroState& state, const RowOf& rowOf) {
  const Single first = 0;
  const Single last = 39;
  // The frame whose last column shows the strings' first character for the first time: each
  // string starts to scroll, and its text is told once.
  if (UnwrappedPosition(state, last) == 1) {
    runtime::AnnounceText(pc, state.barLine);
    runtime::AnnounceText(pc, state.messageLine);
  }
  for (Single i = first; i <= last; i = runtime::NextCount(i)) {
    // Upper line: the bar only; the colour alternates with the screen column.
    state.scrollIndex = ScrollPosition(state, i);
    if (RemainderInt32(RoundToInt32(i), 2) == 0) {
      runtime::SetTextColour(pc, 70);
    } else {
      runtime::SetTextColour(pc, 120);
    }
    runtime::SetTextCursor(pc, rowOf(i, 4), RoundToInt16(i + 1));
    // Both comparisons are made; the bound is strict, so the last block never shows.
    const bool afterStart = state.scrollIndex > 0;
    const bool beforeEnd = state.scrollIndex < Length(state.barLine);
    if (afterStart & beforeEnd) {
      runtime::WriteTextLine(pc, CharacterAt(state.barLine, RoundToInt16(state.scrollIndex)));
    } else {
      runtime::WriteTextLine(pc, " ");
    }

    // Lower line, one row down: the message in white, its blocks in dark red.
    state.scrollIndex = ScrollPosition(state, i);
    if (state.scrollIndex <= Length(state.messageLine) - 10) {
      runtime::SetTextColour(pc, 255);
    } else {
      runtime::SetTextColour(pc, 40);
    }
    runtime::SetTextCursor(pc, rowOf(i, 5), RoundToInt16(i + 1));
    if (state.scrollIndex > 0) {
      runtime::WriteTextLine(pc, CharacterAt(state.messageLine, RoundToInt16(state.scrollIndex)));
    } else {
      runtime::WriteTextLine(pc, " ");
    }
  }
}

}  // namespace

void BuildScrollerLines(IntroState& state) {
  state.barLine = std::string(kBarBlanks) + std::string(8, kFullBlock);
  state.messageLine = std::string(kMessage) + std::string(10, kFullBlock);
}

void DrawScroller(runtime::Pc& pc, IntroState& state) {
  DrawScrollerWith(pc, state, [](const Single& i, int base) { return WaveRow(i, base); });
}

void BuildWaveRows(WaveRows& rows) {
  for (int i = 0; i < 40; ++i) {
    rows.upper[static_cast<std::size_t>(i)] = WaveRow(i, 4);
    rows.lower[static_cast<std::size_t>(i)] = WaveRow(i, 5);
  }
}

void DrawScrollerFromTable(runtime::Pc& pc, IntroState& state, const WaveRows& rows) {
  DrawScrollerWith(pc, state, [&rows](const Single& i, int base) {
    const auto column = static_cast<std::size_t>(RoundToInt16(i));
    return base == 4 ? rows.upper[column] : rows.lower[column];
  });
}

}  // namespace intro
