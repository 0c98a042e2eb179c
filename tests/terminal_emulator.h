// A small terminal for the tests: it understands exactly the output the terminal display
// produces (cursor moves, 24-bit and 256-colour SGR, spaces and upper half blocks, the screen
// switches, the graphics queries, kitty graphics images and sixel images) and keeps each
// cell's upper and lower colour, the kitty image and the pixels sixel painted, so tests can
// compare a stream of bytes with the picture it should show. Anything else it does not expect
// on the alternate screen counts as an error; text on the main screen is collected as it is.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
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
      if (c == 0x1B && i + 1 < bytes.size() && (bytes[i + 1] == '_' || bytes[i + 1] == 'P')) {
        const std::size_t end = bytes.find("\x1B\\", i + 2);
        // CAN ends the string unread.
        const std::size_t cancel =
            bytes.substr(0, end == std::string_view::npos ? bytes.size() : end).find('\x18', i + 2);
        if (cancel != std::string_view::npos) {
          i = cancel + 1;
          continue;
        }
        if (end == std::string_view::npos) {
          errors.push_back("unfinished string");
          return;
        }
        if (bytes[i + 1] == '_') {
          Apc(bytes.substr(i + 2, end - i - 2));
        } else {
          Sixel(bytes.substr(i + 2, end - i - 2));
        }
        i = end + 2;
      } else if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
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

  // The size of a cell in pixels, for sixel images (set before they come).
  void SetCellSize(int width, int height) {
    cellWidth = width;
    cellHeight = height;
  }
  // A pixel sixel painted (0xRRGGBB), or kDefault.
  std::uint32_t SixelPixel(int column, int row) const {
    if (sixelCanvas.empty()) return kDefault;
    return sixelCanvas[static_cast<std::size_t>(row * columns * cellWidth + column)];
  }

  // The kitty image on the screen, row by row, RGB; empty once deleted.
  struct KittyImage {
    int width = 0;
    int height = 0;
    int column = 0;  // where it is placed
    int row = 0;
    std::vector<std::uint8_t> rgb;
  };
  KittyImage kitty;
  // Called each time an image is placed: a frame.
  std::function<void(const KittyImage&)> afterKittyFrame;
  // The kitty images the terminal keeps (transmitted and not deleted).
  std::size_t KittyImagesKept() const { return kittyImages.size(); }
  int kittyQueries = 0;
  int kittyDeletes = 0;
  int sixelImages = 0;
  int attributeQueries = 0;  // DA1
  int sizeQueries = 0;       // CSI 14 t and CSI 16 t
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
    if (final == 'c' && (parameters.empty() || parameters == "0")) {
      ++attributeQueries;
      return;
    }
    if (final == 't' && (parameters == "14" || parameters == "16")) {
      ++sizeQueries;
      return;
    }
    if (final == 'J' && parameters == "2") {  // clears to the background colour
      for (auto& cell : cells) cell = {background, background};
      if (!sixelCanvas.empty()) std::fill(sixelCanvas.begin(), sixelCanvas.end(), background);
      return;
    }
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

  // ESC _ G keys ; payload: the kitty commands the display sends, and its query.
  void Apc(std::string_view text) {
    if (text.empty() || text[0] != 'G') {
      errors.push_back("unexpected APC string");
      return;
    }
    const std::size_t semicolon = text.find(';');
    const std::string_view keys = text.substr(
        1, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - 1);
    const std::string_view payload =
        semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    int more = 0;
    char action = 0;
    std::vector<std::pair<char, int>> values;
    for (std::size_t at = 0; at < keys.size();) {
      std::size_t comma = keys.find(',', at);
      if (comma == std::string_view::npos) comma = keys.size();
      const std::string_view pair = keys.substr(at, comma - at);
      at = comma + 1;
      if (pair.size() < 3 || pair[1] != '=') {
        errors.push_back("malformed kitty key");
        continue;
      }
      if (pair[0] == 'a') {
        action = pair[2];
      } else if (pair[0] == 'm') {
        more = pair[2] - '0';
      } else if (pair[0] != 'd' && pair[0] != 't') {
        values.emplace_back(pair[0], std::stoi(std::string(pair.substr(2))));
      }
    }
    const auto value = [&values](char key, int otherwise) {
      for (const auto& [k, v] : values)
        if (k == key) return v;
      return otherwise;
    };
    if (action == 'q') {
      ++kittyQueries;
      return;
    }
    if (action == 'd') {  // d=I with the image's id
      ++kittyDeletes;
      const int id = value('i', 0);
      kittyImages.erase(id);
      if (id == kittyShown) {
        kitty = KittyImage{};
        kittyShown = 0;
      }
      return;
    }
    if (action == 'p') {  // the image shown at the cursor, in place of the one shown
      const auto image = kittyImages.find(value('i', 0));
      if (image == kittyImages.end()) {
        errors.push_back("kitty placement of an image not transmitted");
        return;
      }
      kitty = image->second;
      kitty.column = x;
      kitty.row = y;
      kittyShown = image->first;
      if (afterKittyFrame) afterKittyFrame(kitty);
      return;
    }
    if (action != 0) {  // the first chunk of a transmission
      if (action != 't') {
        errors.push_back(std::string("unexpected kitty action ") + action);
        return;
      }
      if (value('f', 32) != 24 || value('q', 0) != 2) {
        errors.push_back("kitty transmission not quiet RGB");
      }
      kittyKeys = values;
      kittyData.clear();
    }
    DecodeBase64(payload, kittyData);
    if (more != 0) return;
    const auto key = [this](char k, int otherwise) {
      for (const auto& [name, v] : kittyKeys)
        if (name == k) return v;
      return otherwise;
    };
    const int width = key('s', 0), height = key('v', 0);
    if (kittyData.size() != static_cast<std::size_t>(width) * height * 3) {
      errors.push_back("kitty payload of the wrong size");
      return;
    }
    kittyImages[key('i', 0)] = KittyImage{width, height, 0, 0, kittyData};
  }

  static void DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
    static const std::array<std::int8_t, 256> values = [] {
      std::array<std::int8_t, 256> v{};
      v.fill(-1);
      const std::string_view digits =
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      for (std::size_t i = 0; i < digits.size(); ++i)
        v[static_cast<unsigned char>(digits[i])] = static_cast<std::int8_t>(i);
      return v;
    }();
    out.reserve(out.size() + text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
      const int v = values[static_cast<unsigned char>(c)];
      if (v < 0) continue;  // '=' padding
      bits = bits << 6 | static_cast<std::uint32_t>(v);
      count += 6;
      if (count >= 8) {
        count -= 8;
        out.push_back(static_cast<std::uint8_t>(bits >> count));
      }
    }
  }

  // ESC P P1;P2;P3 q sixel data: painted at the cursor's cell, colours from percent as a
  // terminal rounds them to 8 bits.
  void Sixel(std::string_view text) {
    const std::size_t q = text.find('q');
    if (q == std::string_view::npos) {
      errors.push_back("DCS string that is not sixel");
      return;
    }
    ++sixelImages;
    const int canvasWidth = columns * cellWidth;
    if (sixelCanvas.empty())
      sixelCanvas.assign(static_cast<std::size_t>(canvasWidth * rows * cellHeight), kDefault);
    const int left = x * cellWidth, top = y * cellHeight;
    int px = 0, py = 0, colour = 0;
    std::array<std::uint32_t, 256> registers{};
    for (std::size_t i = q + 1; i < text.size();) {
      const char c = text[i];
      const auto number = [&text, &i]() {
        int v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') v = v * 10 + (text[i++] - '0');
        return v;
      };
      if (c == '"') {  // raster attributes
        ++i;
        while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == ';')) ++i;
      } else if (c == '#') {
        ++i;
        colour = number();
        if (i < text.size() && text[i] == ';') {
          int v[4] = {};
          for (int k = 0; k < 4 && i < text.size() && text[i] == ';'; ++k) {
            ++i;
            v[k] = number();
          }
          if (v[0] != 2) errors.push_back("sixel colour not in RGB");
          std::uint32_t rgb = 0;
          for (int k = 1; k < 4; ++k)
            rgb = rgb << 8 | static_cast<std::uint32_t>((v[k] * 255 + 50) / 100);
          registers[static_cast<std::size_t>(colour & 255)] = rgb;
        }
      } else if (c == '$') {
        px = 0;
        ++i;
      } else if (c == '-') {
        px = 0;
        py += 6;
        ++i;
      } else if (c == '!' || (c >= '?' && c <= '~')) {
        int repeat = 1;
        if (c == '!') {
          ++i;
          repeat = number();
        }
        if (i >= text.size()) break;
        const int bits = text[i++] - '?';
        for (int r = 0; r < repeat; ++r, ++px) {
          for (int b = 0; b < 6; ++b) {
            if ((bits >> b & 1) == 0) continue;
            const int sx = left + px, sy = top + py + b;
            if (sx >= canvasWidth || sy >= rows * cellHeight) {
              errors.push_back("sixel off the screen");
              return;
            }
            sixelCanvas[static_cast<std::size_t>(sy * canvasWidth + sx)] =
                registers[static_cast<std::size_t>(colour & 255)];
          }
        }
      } else {
        errors.push_back("unexpected byte in sixel data");
        return;
      }
    }
  }

  int columns;
  int rows;
  std::vector<platform::terminal::CellColours> cells;
  int cellWidth = 8;
  int cellHeight = 16;
  std::vector<std::uint32_t> sixelCanvas;
  std::vector<std::pair<char, int>> kittyKeys;
  std::map<int, KittyImage> kittyImages;  // transmitted, by id
  int kittyShown = 0;
  std::vector<std::uint8_t> kittyData;
  int x = 0;
  int y = 0;
  std::uint32_t foreground = kDefault;
  std::uint32_t background = kDefault;
};

}  // namespace testing_terminal
