// Text on the graphics screen: cursor and colour checks, drawing whole 8x8 cells from the
// font, the line end with its pending wrap, and the scroll of text rows 1..24. With standard
// output redirected, the text goes there as raw bytes instead.
#include "runtime/text.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "runtime/run_error.h"

namespace runtime {

namespace {

constexpr int kCellSize = 8;
constexpr std::size_t kTextRowBytes = kCellSize * kScreenWidth;  // 2,560 bytes per text row

// Bytes 0xFF where a glyph row of these bits has its pixels (bit 7 the leftmost), 0 elsewhere.
constexpr std::array<std::array<std::uint8_t, kCellSize>, 256> kGlyphRowMasks = [] {
  std::array<std::array<std::uint8_t, kCellSize>, 256> masks{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    for (int x = 0; x < kCellSize; ++x) masks[bits][x] = (bits & (0x80u >> x)) != 0 ? 0xFF : 0;
  }
  return masks;
}();

// Overwrites the whole cell at the cursor: glyph pixels in the text colour, the rest 0, a row
// of the cell (8 bytes) at a time.
void DrawGlyph(Screen& screen, std::uint8_t code) {
  const TextScreen& text = screen.textScreen;
  const std::size_t cell = kTextRowBytes * (text.row - 1u) + kCellSize * (text.column - 1u);
  const std::uint8_t* glyph = &kFont8x8[code * std::size_t{kCellSize}];
  for (int y = 0; y < kCellSize; ++y) {
    const std::array<std::uint8_t, kCellSize>& mask = kGlyphRowMasks[glyph[y]];
    std::array<std::uint8_t, kCellSize> row;
    for (int x = 0; x < kCellSize; ++x) row[x] = mask[x] & text.colour;
    screen.StoreRun(cell + static_cast<std::size_t>(y) * kScreenWidth, row.data(), row.size());
  }
}

// Moves the text rows of the scrolling area up by one; its last row becomes colour 0. The rows
// below the area are left as they are.
void ScrollTextArea(Screen& screen) {
  const TextScreen& text = screen.textScreen;
  const std::size_t first = kTextRowBytes * (text.top - 1u);
  const std::size_t moved = kTextRowBytes * static_cast<std::size_t>(text.bottom - text.top);
  screen.MoveRun(first, first + kTextRowBytes, moved);
  screen.FillRun(first + moved, kTextRowBytes, 0);
}

// Column 1 of the next row; from row 25 or the last row of the scrolling area, the area
// scrolls and the cursor stays on its last row.
void EndTextLine(Screen& screen) {
  TextScreen& text = screen.textScreen;
  text.column = 1;
  if (text.row == text.rows) text.row = text.bottom;
  if (text.row == text.bottom) {
    ScrollTextArea(screen);
  } else {
    ++text.row;
  }
}

}  // namespace

void SetTextCursor(Pc& pc, std::int16_t row, std::int16_t column, Where where) {
  TextScreen& text = pc.screen.textScreen;
  const bool outsideByte = row < 0 || row > 255 || column < 0 || column > 255;
  const bool badRow = row == 0 || (row > text.bottom && row != text.rows);
  const bool badColumn = column == 0 || column > text.width;
  if (outsideByte || badRow || badColumn) RaiseRunError(kIllegalFunctionCall, where);
  text.row = static_cast<std::uint8_t>(row);
  text.column = static_cast<std::uint8_t>(column);
}

void SetTextColour(Pc& pc, std::int16_t colour, std::optional<std::int16_t> background,
                   Where where) {
  if (background.has_value() || colour < 0 || colour > 255)
    RaiseRunError(kIllegalFunctionCall, where);
  pc.screen.textScreen.colour = static_cast<std::uint8_t>(colour);
}

void WriteTextLine(Pc& pc, std::string_view text) {
  if (!pc.outputIsConsole) {
    pc.host.WriteStandardOutput(text);
    pc.host.WriteStandardOutput("\r\n");
    return;
  }
  Screen& screen = pc.screen;
  TextScreen& cursor = screen.textScreen;
  // A text that does not fit in the rest of the row starts on the next one; from column 1 a
  // long text is not moved.
  if (static_cast<std::size_t>(cursor.column - 1) + text.size() > cursor.width && cursor.column > 1)
    EndTextLine(screen);
  for (const char character : text) {
    // Column 41 is a wrap that waits for a further character.
    if (cursor.column > cursor.width) EndTextLine(screen);
    DrawGlyph(screen, static_cast<std::uint8_t>(character));
    ++cursor.column;
  }
  EndTextLine(screen);
}

std::string_view ReadableText(std::string_view line) {
  const auto readable = [](char c) { return c > ' ' && c < '\x7F'; };
  const auto first = std::find_if(line.begin(), line.end(), readable);
  if (first == line.end()) return {};
  const auto last = std::find_if(line.rbegin(), line.rend(), readable).base();
  return line.substr(static_cast<std::size_t>(first - line.begin()),
                     static_cast<std::size_t>(last - first));
}

void AnnounceText(Pc& pc, std::string_view line) {
  const std::string_view text = ReadableText(line);
  if (text.empty()) return;
  for (PictureSink* sink : pc.settings.sinks) sink->TakeText(text);
}

}  // namespace runtime
