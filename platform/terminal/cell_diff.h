// What a frame sends to the terminal: only the cells that differ from what the terminal shows,
// reached with the shortest cursor move and drawn with the fewest colour changes, all in one
// buffer. A frame has a byte budget. Over it, the cells that changed most are sent first, and
// changes beyond the budget wait for the next frames, which pick up where this one stopped, so
// every part of the picture gets its turn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/terminal/half_blocks.h"

namespace platform::terminal {

enum class ColourDepth {
  kTrueColour,  // cell colours are 0xRRGGBB
  kXterm256,    // cell colours are entries of the 256-colour palette
};

class CellDiff {
 public:
  explicit CellDiff(ColourDepth colourDepth) : depth(colourDepth) {}

  // A terminal of columns x rows cells whose contents are unknown: the next frame writes every
  // cell. Allocates the buffers; Encode does not. On failure (std::bad_alloc) the diff is as it
  // was.
  void Reset(int columns, int rows);
  // No cells at all, a state that needs no memory; Encode then writes nothing.
  void Clear() noexcept;
  // The terminal's contents, cursor and colours are unknown again (it was used by others).
  void ForgetScreen();
  // The cursor and colours are unknown again (another line was written), the cells are not.
  void ForgetCursor() {
    cursorX = cursorY = -1;
    foreground = background = kUnknown;
  }

  // The bytes that turn what the terminal shows into `target` (columns * rows cells, row by
  // row), at most `budget` of them but at least one cell's worth when anything changed. The
  // view stays valid until the next call.
  std::string_view Encode(std::span<const CellColours> target, std::size_t budget);
  // Whether the last Encode wrote every change.
  bool Complete() const { return complete; }

 private:
  // A cell the terminal may show anything in; never a real colour of either depth.
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;

  void Put(std::string_view bytes);
  void PutNumber(std::uint32_t value);
  void PutColour(bool foreground, std::uint32_t colour);
  // The ways of taking the cursor to a cell: an absolute position; within the row a step
  // forward or back, a carriage return and a step, or the cells in between redrawn; to a lower
  // row line feeds, or a step down and then one of the row's ways.
  enum class Move { kAbsolute, kStep, kReturn, kRewrite, kLineFeeds, kDownStep, kDownReturn };
  // The move to (x, y) that sends the fewest bytes; of equal ones the first in Move's order.
  Move CheapestMove(int x, int y) const;
  void MoveTo(int x, int y);
  void PutStep(int count, char final);
  // Bytes to redraw the `count` cells after the cursor with the current colours, or a large
  // number when some of them need other colours.
  std::size_t RewriteCost(std::size_t index, int count) const;
  void DrawCell(std::size_t index, const CellColours& cell);
  // Draws the cell if it fits the budget (or `force`), else leaves everything as it was.
  bool EncodeCell(std::size_t index, const CellColours& cell, std::size_t budget, bool force);
  // The largest difference of a component between two cells, 0..255; kUnknown when either
  // is unknown.
  std::uint32_t Difference(const CellColours& a, const CellColours& b) const;

  ColourDepth depth;
  int columns = 0;
  int rows = 0;
  std::vector<CellColours> shown;
  std::vector<char> buffer;
  // What the cells drawn this frame showed before, to take the frame back.
  struct Undo {
    std::size_t index = 0;
    CellColours before;
  };
  std::vector<Undo> undo;
  std::size_t undoCount = 0;
  std::size_t used = 0;
  int cursorX = -1;  // -1: unknown
  int cursorY = -1;
  std::uint32_t foreground = kUnknown;
  std::uint32_t background = kUnknown;
  std::array<std::size_t, 3> resume{};  // where each pass of the next frame starts
  bool complete = true;
};

}  // namespace platform::terminal
