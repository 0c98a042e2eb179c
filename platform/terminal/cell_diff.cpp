// The frame encoder. A cell whose halves match is a space in the background colour (one byte);
// any other cell is U+2580 with the upper half as foreground and the lower as background. The
// cursor and the colours the terminal is left with are tracked, so a run of cells in the same
// colours costs one byte or three each, and a move is the cheapest of an absolute position, a
// relative step, a carriage return and line feeds, or redrawing the few cells in between.
#include "platform/terminal/cell_diff.h"

#include <algorithm>
#include <limits>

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
  columns = std::max(newColumns, 0);
  rows = std::max(newRows, 0);
  const auto cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  shown.assign(cells, CellColours{kUnknown, kUnknown});
  buffer.assign(cells * kMaxCellBytes + kMaxCellBytes, '\0');
  resume = 0;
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

void CellDiff::MoveTo(int x, int y) {
  if (x == cursorX && y == cursorY) return;
  const bool known = cursorX >= 0 && cursorY >= 0;
  // An absolute move: "\e[row;colH", shortened to "\e[rowH" in the first column.
  const std::size_t absolute = x == 0 ? (y == 0 ? 3 : 3 + Digits(y + 1)) : 4 + Digits(y + 1) + Digits(x + 1);
  // Within the row: forward or back from the cursor, or a carriage return and forward.
  // From the wrap pending after the last column only a carriage return is sure to work.
  const bool wrapPending = cursorX == columns;
  const auto horizontal = [wrapPending](int from, int to) -> std::size_t {
    if (to == from && !wrapPending) return 0;
    const std::size_t fromStart = to == 0 ? 1 : 1 + StepCost(to);
    return wrapPending ? fromStart : std::min(StepCost(to > from ? to - from : from - to), fromStart);
  };
  std::size_t best = absolute;
  enum class Way { kAbsolute, kRow, kRewrite, kLineFeeds, kDown } way = Way::kAbsolute;
  const std::size_t rowStart = static_cast<std::size_t>(y) * static_cast<std::size_t>(columns);
  if (known && y == cursorY) {
    if (const std::size_t cost = horizontal(cursorX, x); cost < best) {
      best = cost;
      way = Way::kRow;
    }
    if (x > cursorX && x - cursorX <= 4 && !wrapPending) {
      const std::size_t index = rowStart + static_cast<std::size_t>(cursorX);
      if (const std::size_t cost = RewriteCost(index, x - cursorX); cost < best) {
        best = cost;
        way = Way::kRewrite;
      }
    }
  } else if (known && y > cursorY) {
    const int down = y - cursorY;
    // "\r\n" per row, then forward; or "\e[nB" and the step within the row.
    if (const std::size_t cost = 2 * static_cast<std::size_t>(down) + (x == 0 ? 0 : StepCost(x)); cost < best) {
      best = cost;
      way = Way::kLineFeeds;
    }
    if (const std::size_t cost = StepCost(down) + horizontal(cursorX, x); cost < best && !wrapPending) {
      best = cost;
      way = Way::kDown;
    }
  }

  const auto step = [this](int count, char final) {
    Put("\x1B[");
    if (count != 1) PutNumber(static_cast<std::uint32_t>(count));
    buffer[used++] = final;
  };
  const auto moveInRow = [&](int from, int to) {
    if (to == from && !wrapPending) return;
    const std::size_t fromStart = to == 0 ? 1 : 1 + StepCost(to);
    if (!wrapPending && StepCost(to > from ? to - from : from - to) <= fromStart) {
      step(to > from ? to - from : from - to, to > from ? 'C' : 'D');
    } else {
      Put("\r");
      if (to > 0) step(to, 'C');
    }
  };
  switch (way) {
    case Way::kAbsolute:
      Put("\x1B[");
      if (x != 0 || y != 0) PutNumber(static_cast<std::uint32_t>(y + 1));
      if (x != 0) {
        Put(";");
        PutNumber(static_cast<std::uint32_t>(x + 1));
      }
      Put("H");
      break;
    case Way::kRow:
      moveInRow(cursorX, x);
      break;
    case Way::kRewrite:
      for (int i = cursorX; i < x; ++i) {
        const CellColours& cell = shown[rowStart + static_cast<std::size_t>(i)];
        Put(cell.upper == cell.lower && cell.upper == background ? std::string_view(" ") : kUpperHalf);
      }
      break;
    case Way::kLineFeeds:
      for (int i = cursorY; i < y; ++i) Put("\r\n");
      if (x > 0) step(x, 'C');
      break;
    case Way::kDown:
      step(y - cursorY, 'B');
      moveInRow(cursorX, x);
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

std::string_view CellDiff::Encode(std::span<const CellColours> target, std::size_t budget) {
  used = 0;
  complete = true;
  const std::size_t cells = shown.size();
  if (cells == 0 || target.size() < cells) return {};
  if (resume >= cells) resume = 0;
  bool wroteAny = false;
  for (std::size_t n = 0; n < cells; ++n) {
    const std::size_t index = (resume + n) % cells;
    const CellColours& cell = target[index];
    if (shown[index] == cell) continue;
    // Try the cell; take it back when it does not fit, and leave the rest for the next frame.
    const std::size_t usedBefore = used;
    const int x = cursorX, y = cursorY;
    const std::uint32_t fg = foreground, bg = background;
    const CellColours before = shown[index];
    DrawCell(index, cell);
    if (used > budget && wroteAny) {
      used = usedBefore;
      cursorX = x;
      cursorY = y;
      foreground = fg;
      background = bg;
      shown[index] = before;
      resume = index;
      complete = false;
      return {buffer.data(), used};
    }
    wroteAny = true;
  }
  resume = 0;
  return {buffer.data(), used};
}

}  // namespace platform::terminal
