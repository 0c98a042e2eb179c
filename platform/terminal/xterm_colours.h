// The 256-colour palette of xterm-like terminals for those without 24-bit colour: the 6x6x6
// colour cube (entries 16..231) and the grey ramp (232..255). The sixteen system colours are
// left out, since every terminal theme sets them differently. A colour goes to the entry
// nearest to it in CIELAB, where equal distances look about equally different.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/terminal/half_blocks.h"

namespace platform::terminal {

// The colour xterm shows for an entry from 16 to 255, as 0xRRGGBB.
Rgb XtermColour(int entry);

// The nearest entry, searched over all 240 candidates.
std::uint8_t NearestXtermEntry(Rgb colour);

// Remembers the nearest entry of every colour it has been asked for, at the VGA's precision of
// six bits per component, so a colour is searched for once per run rather than per pixel.
class XtermColourMap {
 public:
  XtermColourMap();  // 256 KB, zero meaning "not searched yet"
  std::uint8_t Map(Rgb colour);

 private:
  std::vector<std::uint8_t> nearest;
};

}  // namespace platform::terminal
