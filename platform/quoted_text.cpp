// Text from outside (a path, an argument, a variable of the environment, a library's message)
// as a message shows it: printable UTF-8 as it is, every other byte as \xNN.
#include "platform/quoted_text.h"

#include <cstdint>

namespace platform {
namespace {

// The length of the well-formed UTF-8 sequence of a printable character (U+00A0 and up) at
// the start of `text`, or 0.
std::size_t PrintableUtf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return code >= 0xA0 ? length : 0;
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string shown;
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    std::size_t length = byte >= 0x20 && byte < 0x7F ? 1 : PrintableUtf8Length(text);
    if (length > 0) {
      shown.append(text.substr(0, length));
    } else {
      constexpr char kDigits[] = "0123456789abcdef";
      shown += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
      length = 1;
    }
    text.remove_prefix(length);
  }
  return shown;
}

std::string Quoted(std::string_view text) { return "'" + Escaped(text) + "'"; }

}  // namespace platform
