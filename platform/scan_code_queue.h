// The scan codes a display has seen and the PC has not yet read: the bytes of one key event,
// and a fixed ring filled by whole keys (a press or release of one key is one to six bytes), so
// that a key that does not fit is dropped whole and never arrives in part.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

// The bytes port 60h carries for one key event: one byte, E0h and a byte for the separate
// cursor and editing keys, or a longer sequence (Pause). count 0 for keys the PC lacks.
struct ScanBytes {
  std::array<std::uint8_t, 6> bytes{};
  int count = 0;
};

class ScanCodeQueue {
 public:
  static constexpr std::size_t kCapacity = 256;

  // Appends the bytes of one key; nothing when they do not all fit.
  void PushKey(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0 || used + count > ring.size()) return;
    for (std::size_t i = 0; i < count; ++i) ring[(head + used + i) % ring.size()] = bytes[i];
    used += count;
  }
  // The oldest byte, or nothing when the queue is empty.
  std::optional<std::uint8_t> Pop() {
    if (used == 0) return std::nullopt;
    const std::uint8_t code = ring[head];
    head = (head + 1) % ring.size();
    --used;
    return code;
  }
  bool Empty() const { return used == 0; }

 private:
  std::array<std::uint8_t, kCapacity> ring{};
  std::size_t head = 0;
  std::size_t used = 0;
};

}  // namespace platform
