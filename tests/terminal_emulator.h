// A small terminal for the tests: it understands exactly the output the terminal display
// produces (cursor moves, 24-bit and 256-colour SGR, spaces and upper half blocks, the screen
// switches) and keeps each cell's upper and lower colour, so tests can compare a stream of
// bytes with the picture it should show. Anything else it does not expect on the alternate
// screen counts as an error; text on the main screen is collected as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/half_blocks.h"

namespace testing_terminal {

class Emulator {
 public:
  static constexpr std::uint32_t kDefault = 0xFF000000u;  // the terminal's own colour

  // A terminal on its main screen, or (for a frame's bytes alone) already on the alternate one.
  Emulator(int width, int height, bool onAlternateScreen = true)
      : alternateScreen(onAlternateScreen),
        columns(width),
        rows(height),
        cells(static_cast<std::size_t>(width * height), {kDefault, kDefault}) {}

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        if (end == bytes.size()) {
          errors.push_back("unfinished sequence");
          return;
        }
        Csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else if (!alternateScreen && c != 0x1B) {
        mainScreenText += static_cast<char>(c);  // text outside the picture, as it is
        ++i;
      } else if (c == '\r') {
        x = 0;
        ++i;
      } else if (c == '\n') {
        if (y + 1 < rows) {
          ++y;
        } else {
          errors.push_back("line feed on the last row (it would scroll)");
        }
        ++i;
      } else if (c == 0x18) {
        ++i;
      } else if (c == ' ') {
        Put({background, background});
        ++i;
      } else if (bytes.substr(i, 3) == "\xE2\x96\x80") {
        Put({foreground, background});
        i += 3;
      } else {
        errors.push_back("unexpected byte " + std::to_string(c));
        ++i;
      }
    }
  }

  platform::terminal::CellColours At(int column, int row) const {
    return cells[static_cast<std::size_t>(row * columns + column)];
  }
  // The picture is drawn on the alternate screen; the main screen only collects its text.
  bool alternateScreen;
  bool cursorHidden = false;
  std::string mainScreenText;
  std::vector<std::string> errors;

 private:
  void Put(platform::terminal::CellColours cell) {
    if (x >= columns) {  // the pending wrap
      x = 0;
      if (y + 1 < rows) ++y;
    }
    if (x < 0 || y < 0 || y >= rows) {
      errors.push_back("drawing off the screen");
      return;
    }
    cells[static_cast<std::size_t>(y * columns + x)] = cell;
    ++x;
  }

  static std::vector<int> Numbers(std::string_view text) {
    std::vector<int> numbers;
    int value = 0;
    bool any = false;
    for (const char c : text) {
      if (c == ';') {
        numbers.push_back(any ? value : -1);
        value = 0;
        any = false;
      } else if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        any = true;
      }
    }
    numbers.push_back(any ? value : -1);
    return numbers;
  }

  void Csi(std::string_view parameters, char final) {
    if (parameters == "?1049" && (final == 'h' || final == 'l')) {
      alternateScreen = final == 'h';
      return;
    }
    if (parameters == "?25" && (final == 'h' || final == 'l')) {
      cursorHidden = final == 'l';
      return;
    }
    const std::vector<int> n = Numbers(parameters);
    const int first = n[0] < 0 ? 1 : n[0];
    switch (final) {
      case 'H':
        y = first - 1;
        x = n.size() > 1 && n[1] > 0 ? n[1] - 1 : 0;
        break;
      case 'C':
        x += first;
        break;
      case 'D':
        x -= first;
        break;
      case 'B':
        y += first;
        break;
      case 'm':
        Sgr(n);
        break;
      default:
        errors.push_back(std::string("unexpected sequence ") + final);
    }
    // x == columns is the wrap pending after the last column.
    if (x < 0 || y < 0 || x > columns || y >= rows) errors.push_back("cursor off the screen");
  }

  void Sgr(const std::vector<int>& n) {
    for (std::size_t i = 0; i < n.size(); ++i) {
      if (n[i] <= 0) {
        foreground = background = kDefault;
      } else if ((n[i] == 38 || n[i] == 48) && i + 4 < n.size() && n[i + 1] == 2) {
        const auto colour =
            static_cast<std::uint32_t>((n[i + 2] << 16) | (n[i + 3] << 8) | n[i + 4]);
        (n[i] == 38 ? foreground : background) = colour;
        i += 4;
      } else if ((n[i] == 38 || n[i] == 48) && i + 2 < n.size() && n[i + 1] == 5) {
        (n[i] == 38 ? foreground : background) = static_cast<std::uint32_t>(n[i + 2]);
        i += 2;
      } else {
        errors.push_back("unexpected SGR " + std::to_string(n[i]));
      }
    }
  }

  int columns;
  int rows;
  std::vector<platform::terminal::CellColours> cells;
  int x = 0;
  int y = 0;
  std::uint32_t foreground = kDefault;
  std::uint32_t background = kDefault;
};

}  // namespace testing_terminal
