// The answers the query brings: "ESC _ G i=31 ; OK ESC \" from kitty, "CSI ? 62 ; 4 ; ... c"
// for DA1 (4 is sixel graphics), "CSI 6 ; height ; width t" for a cell and "CSI 4 ; height ;
// width t" for the text area. Only these are taken; keys in the same reads pass unchanged.
#include "platform/terminal/graphics_probe.h"

#include <string_view>

namespace platform::terminal {
namespace {

// The numbers of a parameter string such as "62;4;22", up to `n.size()`; missing ones are 0.
int Numbers(std::string_view text, std::array<int, 8>& n) {
  n.fill(0);
  int count = 1;
  for (const char c : text) {
    if (c == ';') {
      if (count == static_cast<int>(n.size())) break;
      ++count;
    } else if (c >= '0' && c <= '9') {
      int& value = n[static_cast<std::size_t>(count - 1)];
      if (value < 100'000) value = value * 10 + (c - '0');
    }
  }
  return count;
}

}  // namespace

Graphics ChooseGraphics(GraphicsChoice choice, const GraphicsAnswers& answers) {
  switch (choice) {
    case GraphicsChoice::kKitty:
      return Graphics::kKitty;
    case GraphicsChoice::kSixel:
      return Graphics::kSixel;
    case GraphicsChoice::kBlocks:
      return Graphics::kBlocks;
    case GraphicsChoice::kAuto:
      break;
  }
  if (answers.kitty) return Graphics::kKitty;
  if (answers.sixel) return Graphics::kSixel;
  return Graphics::kBlocks;
}

int AnswerFilter::Release(std::uint8_t* out, int at) {
  for (int i = 0; i < heldCount; ++i) out[at++] = held[static_cast<std::size_t>(i)];
  heldCount = 0;
  state = State::kGround;
  return at;
}

void AnswerFilter::FinishCsi(std::uint8_t final) {
  // held: ESC [ parameters
  const std::string_view parameters(reinterpret_cast<const char*>(held.data()) + 2,
                                    static_cast<std::size_t>(heldCount - 2));
  std::array<int, 8> n{};
  const int count = Numbers(parameters, n);
  if (final == 'c') {
    answers.attributes = true;
    for (int i = 1; i < count; ++i)
      answers.sixel = answers.sixel || n[static_cast<std::size_t>(i)] == 4;
  } else if (n[0] == 6 && count >= 3) {
    answers.cellHeight = n[1];
    answers.cellWidth = n[2];
  } else if (n[0] == 4 && count >= 3) {
    answers.areaHeight = n[1];
    answers.areaWidth = n[2];
  }
}

void AnswerFilter::FinishApc() {
  const std::string_view text(apc.data(), static_cast<std::size_t>(apcCount));
  if (text.substr(0, 1) == "G" && text.find("i=31") != std::string_view::npos &&
      text.find(";OK") != std::string_view::npos)
    answers.kitty = true;
}

int AnswerFilter::Expire(std::int64_t now, std::uint8_t* out) {
  const std::optional<std::int64_t> deadline = Deadline();
  return deadline && now >= *deadline ? Release(out, 0) : 0;
}

std::optional<std::int64_t> AnswerFilter::Deadline() const {
  if (state != State::kEscape && state != State::kCsi) return std::nullopt;
  return heldSince + kHoldMicroseconds;
}

int AnswerFilter::Filter(const std::uint8_t* bytes, int count, std::uint8_t* out,
                         std::int64_t now) {
  int passed = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t byte = bytes[i];
    switch (state) {
      case State::kGround:
        if (byte == 0x1B) {
          held[0] = byte;
          heldCount = 1;
          heldSince = now;
          state = State::kEscape;
        } else {
          out[passed++] = byte;
        }
        break;
      case State::kEscape:
        if (byte == '_') {
          heldCount = 0;
          apcCount = 0;
          state = State::kApc;
        } else if (byte == '[') {
          held[1] = byte;
          heldCount = 2;
          state = State::kCsi;
        } else {
          passed = Release(out, passed);
          --i;  // the byte after a lone Esc is read afresh
        }
        break;
      case State::kCsi:
        if (byte >= 0x40 && byte <= 0x7E) {
          const bool attributes = byte == 'c' && heldCount > 2 && held[2] == '?';
          const bool report = byte == 't' && heldCount > 2 && held[2] >= '0' && held[2] <= '9';
          if (attributes || report) {
            FinishCsi(byte);
            heldCount = 0;
            state = State::kGround;
          } else {
            passed = Release(out, passed);
            out[passed++] = byte;
          }
        } else if (heldCount == kMaxHeld) {
          passed = Release(out, passed);  // far too long for an answer: a key's bytes after all
          --i;
        } else {
          held[static_cast<std::size_t>(heldCount++)] = byte;
        }
        break;
      case State::kApc:
        if (byte == 0x1B) {
          state = State::kApcEscape;
        } else if (apcCount < static_cast<int>(apc.size())) {
          apc[static_cast<std::size_t>(apcCount++)] = static_cast<char>(byte);
        }
        break;
      case State::kApcEscape:
        if (byte == '\\') {
          FinishApc();
          state = State::kGround;
        } else {
          state = State::kApc;  // not the string's end; an answer has no other Esc
        }
        break;
    }
  }
  return passed;
}

}  // namespace platform::terminal
