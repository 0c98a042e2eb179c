// Placeholder until the keyboard layer lands: every press of a key stores its scan code.
#include "runtime/keyboard.h"

namespace runtime {

void Keyboard::ReceiveScanCode(std::uint8_t code) {
  if (code < 0x80 && code != 0xE0 && code != 0xE1) Store(static_cast<std::uint16_t>(code << 8));
}

void Keyboard::Store(std::uint16_t key) {
  if (count == kCapacity) return;
  buffer[(head + count) % kCapacity] = key;
  ++count;
}

std::optional<std::uint16_t> Keyboard::PeekKey() const {
  if (count == 0) return std::nullopt;
  return buffer[head];
}

std::optional<std::uint16_t> Keyboard::ReadKey() {
  if (count == 0) return std::nullopt;
  const std::uint16_t key = buffer[head];
  head = (head + 1) % kCapacity;
  --count;
  return key;
}

void Keyboard::Flush() { head = count = 0; }

}  // namespace runtime
