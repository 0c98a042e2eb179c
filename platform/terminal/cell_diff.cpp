// The frame encoder. A cell whose halves match is a space in the background colour (one byte);
// any other cell is U+2580 with the upper half as foreground and the lower as background. The
// cursor and the colours the terminal is left with are tracked, so a run of cells in the same
// colours costs one byte or three each, and a move is the cheapest of an absolute position, a
// relative step, a carriage return and line feeds, or redrawing the few cells in between.
#include "platform/terminal/cell_diff.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/terminal/xterm_colours.h"

namespace platform::terminal {
namespace {

constexpr std::string_view kUpperHalf = "\xE2\x96\x80";  // U+2580 in UTF-8
// The longest cell: an absolute move, both colours in 24-bit form, and the character.
constexpr std::size_t kMaxCellBytes = 64;
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max() / 4;

std::size_t Digits(int value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

// "\e[nC" and its kin; the count is left out when it is 1.
std::size_t StepCost(int count) { return count == 1 ? 3 : 3 + Digits(count); }

}  // namespace

void CellDiff::Reset(int newColumns, int newRows) {
  // Made first, taken only when all of it could be had: a failure leaves the diff as it was.
  const int madeColumns = std::max(newColumns, 0);
  const int madeRows = std::max(newRows, 0);
  const auto cells = static_cast<std::size_t>(madeColumns) * static_cast<std::size_t>(madeRows);
  std::vector<CellColours> madeShown(cells);
  std::vector<Undo> madeUndo(cells);
  std::vector<char> madeBuffer(cells * kMaxCellBytes + kMaxCellBytes, '\0');
  columns = madeColumns;
  rows = madeRows;
  shown = std::move(madeShown);
  undo = std::move(madeUndo);
  buffer = std::move(madeBuffer);
  resume = {};
  ForgetScreen();
}

void CellDiff::Clear() noexcept {
  columns = rows = 0;
  std::vector<CellColours>().swap(shown);
  std::vector<Undo>().swap(undo);
  std::vector<char>().swap(buffer);
  resume = {};
  ForgetScreen();
}

void CellDiff::ForgetScreen() {
  std::fill(shown.begin(), shown.end(), CellColours{kUnknown, kUnknown});
  cursorX = cursorY = -1;
  foreground = background = kUnknown;
}

void CellDiff::Put(std::string_view bytes) {
  std::copy(bytes.begin(), bytes.end(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
  used += bytes.size();
}

void CellDiff::PutNumber(std::uint32_t value) {
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) buffer[used++] = digits[--count];
}

void CellDiff::PutColour(bool isForeground, std::uint32_t colour) {
  if (depth == ColourDepth::kXterm256) {
    Put(isForeground ? "38;5;" : "48;5;");
    PutNumber(colour);
    return;
  }
  Put(isForeground ? "38;2;" : "48;2;");
  PutNumber(colour >> 16);
  Put(";");
  PutNumber((colour >> 8) & 0xFF);
  Put(";");
  PutNumber(colour & 0xFF);
}

std::size_t CellDiff::RewriteCost(std::size_t index, int count) const {
  std::size_t cost = 0;
  for (int i = 0; i < count; ++i) {
    const CellColours& cell = shown[index + static_cast<std::size_t>(i)];
    if (cell.upper == kUnknown) return kNever;
    if (cell.upper == cell.lower && cell.upper == background) {
      cost += 1;
    } else if (cell.upper == foreground && cell.lower == background) {
      cost += kUpperHalf.size();
    } else {
      return kNever;
    }
  }
  return cost;
}

CellDiff::Move CellDiff::CheapestMove(int x, int y) const {
  struct Candidate {
    Move move;
    std::size_t cost;
  };
  const bool known = cursorX >= 0 && cursorY >= 0;
  const bool sameRow = known && y == cursorY;
  const bool below = known && y > cursorY;
  // From the wrap pending after the last column only a carriage return is sure to work.
  const bool wrapPending = cursorX == columns;
  const int across = x > cursorX ? x - cursorX : cursorX - x;
  const int down = y - cursorY;
  // "\r" and "\e[nC" to the column; "\e[nB" down.
  const std::size_t fromStart = x == 0 ? 1 : 1 + StepCost(x);
  const std::size_t step = across == 0 ? 0 : StepCost(across);
  const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(columns);
  const std::array<Candidate, 7> candidates{{
      // "\e[row;colH", shortened to "\e[rowH" in the first column.
      {Move::kAbsolute,
       x == 0 ? (y == 0 ? 3 : 3 + Digits(y + 1)) : 4 + Digits(y + 1) + Digits(x + 1)},
      {Move::kStep, sameRow && !wrapPending ? step : kNever},
      {Move::kReturn, sameRow ? fromStart : kNever},
      {Move::kRewrite, sameRow && x > cursorX && across <= 4 && !wrapPending
                           ? RewriteCost(rowStart + static_cast<std::size_t>(cursorX), across)
                           : kNever},
      // "\r\n" per row, then forward.
      {Move::kLineFeeds,
       below ? 2 * static_cast<std::size_t>(down) + (x == 0 ? 0 : StepCost(x)) : kNever},
      {Move::kDownStep, below && !wrapPending ? StepCost(down) + step : kNever},
      {Move::kDownReturn, below && !wrapPending ? StepCost(down) + fromStart : kNever},
  }};
  return std::min_element(candidates.begin(), candidates.end(),
                          [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; })
      ->move;
}

void CellDiff::PutStep(int count, char final) {
  Put("\x1B[");
  if (count != 1) PutNumber(static_cast<std::uint32_t>(count));
  buffer[used++] = final;
}

void CellDiff::MoveTo(int x, int y) {
  if (x == cursorX && y == cursorY) return;
  const Move move = CheapestMove(x, y);
  const auto stepAcross = [&] {
    if (x != cursorX) PutStep(x > cursorX ? x - cursorX : cursorX - x, x > cursorX ? 'C' : 'D');
  };
  const auto returnAndStep = [&] {
    Put("\r");
    if (x > 0) PutStep(x, 'C');
  };
  switch (move) {
    case Move::kAbsolute:
      Put("\x1B[");
      if (x != 0 || y != 0) PutNumber(static_cast<std::uint32_t>(y + 1));
      if (x != 0) {
        Put(";");
        PutNumber(static_cast<std::uint32_t>(x + 1));
      }
      Put("H");
      break;
    case Move::kStep:
      stepAcross();
      break;
    case Move::kReturn:
      returnAndStep();
      break;
    case Move::kRewrite:
      for (int i = cursorX; i < x; ++i) {
        const CellColours& cell =
            shown[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
                  static_cast<std::size_t>(i)];
        Put(cell.upper == cell.lower && cell.upper == background ? std::string_view(" ")
                                                                 : kUpperHalf);
      }
      break;
    case Move::kLineFeeds:
      for (int i = cursorY; i < y; ++i) Put("\r\n");
      if (x > 0) PutStep(x, 'C');
      break;
    case Move::kDownStep:
      PutStep(y - cursorY, 'B');
      stepAcross();
      break;
    case Move::kDownReturn:
      PutStep(y - cursorY, 'B');
      returnAndStep();
      break;
  }
  cursorX = x;
  cursorY = y;
}

void CellDiff::DrawCell(std::size_t index, const CellColours& cell) {
  const int x = static_cast<int>(index % static_cast<std::size_t>(columns));
  const int y = static_cast<int>(index / static_cast<std::size_t>(columns));
  MoveTo(x, y);
  const bool solid = cell.upper == cell.lower;
  const bool setForeground = !solid && foreground != cell.upper;
  const bool setBackground = background != cell.lower;
  if (setForeground || setBackground) {
    Put("\x1B[");
    if (setForeground) PutColour(true, cell.upper);
    if (setForeground && setBackground) Put(";");
    if (setBackground) PutColour(false, cell.lower);
    Put("m");
    if (setForeground) foreground = cell.upper;
    background = cell.lower;
  }
  Put(solid ? std::string_view(" ") : kUpperHalf);
  shown[index] = cell;
  // After the last column the cursor waits to wrap (cursorX == columns), where terminals differ
  // in everything but a carriage return.
  cursorX = x + 1;
}

std::uint32_t CellDiff::Difference(const CellColours& a, const CellColours& b) const {
  if (a.upper == kUnknown || b.upper == kUnknown) return kUnknown;
  const auto distance = [this](std::uint32_t x, std::uint32_t y) {
    if (depth == ColourDepth::kXterm256) {
      x = XtermColour(static_cast<int>(x));
      y = XtermColour(static_cast<int>(y));
    }
    std::uint32_t largest = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const std::uint32_t p = (x >> shift) & 0xFF, q = (y >> shift) & 0xFF;
      largest = std::max(largest, p > q ? p - q : q - p);
    }
    return largest;
  };
  return std::max(distance(a.upper, b.upper), distance(a.lower, b.lower));
}

bool CellDiff::EncodeCell(std::size_t index, const CellColours& cell, std::size_t budget,
                          bool force) {
  const std::size_t usedBefore = used;
  const int x = cursorX, y = cursorY;
  const std::uint32_t fg = foreground, bg = background;
  const CellColours before = shown[index];
  DrawCell(index, cell);
  if (used <= budget || force) {
    undo[undoCount++] = {index, before};
    return true;
  }
  used = usedBefore;
  cursorX = x;
  cursorY = y;
  foreground = fg;
  background = bg;
  shown[index] = before;
  return false;
}

std::string_view CellDiff::Encode(std::span<const CellColours> target, std::size_t budget) {
  used = 0;
  undoCount = 0;
  complete = true;
  const std::size_t cells = shown.size();
  if (cells == 0 || target.size() < cells) return {};
  const int startX = cursorX, startY = cursorY;
  const std::uint32_t startForeground = foreground, startBackground = background;

  // Everything in screen order, which is shortest, when it fits.
  bool fits = true;
  for (std::size_t index = 0; index < cells && fits; ++index) {
    if (shown[index] != target[index]) fits = EncodeCell(index, target[index], budget, false);
  }
  if (fits) {
    resume = {};
    return {buffer.data(), used};
  }
  // It does not: undo, and send the cells that changed most first, so that what lags behind
  // is the faint changes (a shade in the flame, the edge of a moving letter), not whole shapes.
  // Each class gets a share of the budget, so that faint changes are not put off for ever, and
  // goes on from where it stopped in the last frame.
  while (undoCount > 0) {
    const Undo& step = undo[--undoCount];
    shown[step.index] = step.before;
  }
  used = 0;
  cursorX = startX;
  cursorY = startY;
  foreground = startForeground;
  background = startBackground;
  complete = false;
  struct Pass {
    std::uint32_t threshold;  // the smallest difference the pass sends
    std::size_t percent;      // the share of the budget the passes so far may fill
  };
  constexpr Pass kPasses[] = {{96, 60}, {24, 85}, {0, 100}};
  bool wroteAny = false;
  bool allSent = true;
  for (std::size_t pass = 0; pass < std::size(kPasses); ++pass) {
    const std::size_t cap = budget * kPasses[pass].percent / 100;
    std::size_t& start = resume[pass];
    if (start >= cells) start = 0;
    bool passSent = true;
    for (std::size_t n = 0; n < cells; ++n) {
      const std::size_t index = (start + n) % cells;
      const CellColours& cell = target[index];
      if (shown[index] == cell) continue;
      if (kPasses[pass].threshold > 0 && Difference(shown[index], cell) < kPasses[pass].threshold)
        continue;
      if (!EncodeCell(index, cell, cap, !wroteAny)) {
        start = index;
        passSent = false;
        break;
      }
      wroteAny = true;
    }
    if (passSent) start = 0;
    allSent = allSent && passSent;
  }
  complete = allSent;  // everything may have fitted after all, in the other order
  return {buffer.data(), used};
}

}  // namespace platform::terminal
