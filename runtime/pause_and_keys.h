// The title pause and the key poll: the keyboard and timer-tick hooks of the pause, and the
// per-frame look into the keyboard buffer (or into redirected standard input).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/pc.h"

namespace runtime {

// The keyboard interrupt: one byte from port 60h, seen by the pause's hook once it is installed
// and then handed to the BIOS keyboard. Called by Pc::TakeKeyboardInput.
void KeyboardInterrupt(Pc& pc, std::uint8_t code);

// Number of ticks a pause of s seconds arms: 18 s + s / 5, plus 1 when s mod 5 is 3 or 4.
// 0 for counts outside 1..131,071, which arm no timer.
std::uint32_t PauseTicks(std::int32_t seconds);

// Waits the given seconds or until a key is pressed. A key press ends the wait without being
// taken from the buffer; a key buffered before the pause does not end it. Called by the intro
// once, for the title card.
void Pause(Pc& pc, std::int32_t seconds);

// Takes one key if one waits: "" when none does, one character for a key with a character
// code, character 0 and the scan code for a key without one. With standard input redirected,
// reads one byte from it and ends the program at its end. Called at the end of every frame.
std::string PollKey(Pc& pc);

}  // namespace runtime
