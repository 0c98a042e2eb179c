// The BIOS keyboard: turns set-1 scan codes into buffered keys, as the keyboard interrupt of
// the PC BIOS did. It owns the Shift, Ctrl and Alt state, the scan code to character rules and
// the 15-key buffer; backends deliver only scan codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace runtime {

class Keyboard {
 public:
  static constexpr int kCapacity = 15;

  // One byte from port 60h, in the order the controller sent them (prefix bytes included).
  // A key that does not fit in the buffer is dropped.
  void ReceiveScanCode(std::uint8_t code);

  // When this byte, received next, completes Ctrl+Break or Ctrl+NumLock, swallows it together
  // with its E0h prefix and returns true; otherwise changes nothing. The keyboard does this
  // itself for every byte; the pause's keyboard hook calls it first to take the two keys.
  bool TakeBreakKey(std::uint8_t code);

  // The next key without taking it, and taking it: scan code in the high byte, character
  // code in the low byte (0 for keys without one, E0h for the separate cursor keys).
  std::optional<std::uint16_t> PeekKey() const;
  std::optional<std::uint16_t> ReadKey();
  // Empties the buffer (the exit prompt does so before it waits).
  void Flush();
  int BufferedKeys() const { return count; }

 private:
  // Updates the Shift, Ctrl, Alt and lock state for a modifier or lock key; false for others.
  bool TrackModifier(std::uint8_t key, bool extended, bool released);
  // The key word for a press of this key in the current shift state; 0 when it stores nothing.
  std::uint16_t Translate(std::uint8_t key, bool extended) const;
  void Store(std::uint16_t key);

  std::array<std::uint16_t, kCapacity> buffer{};
  int head = 0;
  int count = 0;
  bool leftShift = false;
  bool rightShift = false;
  bool leftCtrl = false;
  bool rightCtrl = false;
  bool leftAlt = false;
  bool rightAlt = false;
  bool capsLock = false;
  bool numLock = false;
  // Whether the lock keys are held, so that a held key toggles its lock only once.
  bool capsLockDown = false;
  bool numLockDown = false;
  bool extendedPrefix = false;  // the last byte was E0h
  int pausePrefixBytes = 0;     // bytes of the E1h Pause sequence still to swallow
};

}  // namespace runtime
