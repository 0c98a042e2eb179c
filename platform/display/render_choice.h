// Whether the window draws on the CPU into its own surface or through one of SDL's renderers,
// decided before the window is made, from what can be known without making a renderer: the
// renderer asked for, Mesa's own switches, and whether the X server offers direct rendering.
#pragma once

#include <optional>
#include <string>

#include "platform/display/window_scaler.h"

namespace platform::display {

// What the choice is made from.
struct RenderFacts {
  std::string renderDriver;    // SDL_RENDER_DRIVER ("" when not set)
  std::string videoDriver;     // SDL's video driver in use ("x11", "wayland", ...)
  std::string alwaysSoftware;  // LIBGL_ALWAYS_SOFTWARE ("" when not set)
  std::string galliumDriver;   // GALLIUM_DRIVER ("" when not set)
  // On X11: the server's extensions for direct rendering (DRI3, DRI2) and NVIDIA's own GLX.
  bool directRendering = false;
  bool nvidiaGlx = false;
};

struct RenderChoice {
  // Set when the window draws on the CPU: the weights of the rasteriser it stands in for (SDL's
  // software renderer, or Mesa's llvmpipe), so that the picture is the one that would have
  // been drawn. Unset: a renderer is made (and still looked at once made).
  std::optional<LinearWeights> cpuWeights;
  std::string reason;  // for --verbose: why, in a few words
};

// Called by SdlWindow once SDL's video has started and before its window is made.
RenderChoice ChooseRender(const RenderFacts& facts);

// The facts of this process and, on X11 with no renderer asked for, of the server $DISPLAY
// names, asked on a short connection of its own.
RenderFacts GatherRenderFacts(const char* renderDriver, const char* videoDriver);

}  // namespace platform::display
