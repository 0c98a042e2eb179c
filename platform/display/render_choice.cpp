// The window's choice between its CPU path and SDL's renderers, made before the window exists:
// making an OpenGL renderer only to find Mesa's llvmpipe behind it costs about 90 ms, thirty
// threads and 50 MB, and SDL maps the window a second time for it.
#include "platform/display/render_choice.h"

#include <cstdlib>

#include "platform/display/x11_server.h"

namespace platform::display {
namespace {

// Mesa reads an environment switch as on unless it is empty, "0" or "false".
bool SwitchedOn(const std::string& value) {
  return !value.empty() && value != "0" && value != "false";
}

}  // namespace

RenderChoice ChooseRender(const RenderFacts& facts) {
  RenderChoice choice;
  if (facts.renderDriver == "software") {
    choice.cpuWeights = LinearWeights::kSeventhsFloored;
    choice.reason = "SDL_RENDER_DRIVER=software asks for SDL's software renderer";
    return choice;
  }
  if (!facts.renderDriver.empty()) {
    choice.reason = "SDL_RENDER_DRIVER=" + facts.renderDriver + " asks for that renderer";
    return choice;
  }
  if (facts.videoDriver != "x11") {
    choice.reason = "SDL's renderer on " + facts.videoDriver;
    return choice;
  }
  if (SwitchedOn(facts.alwaysSoftware)) {
    choice.cpuWeights = LinearWeights::kEighthsRounded;
    choice.reason = "LIBGL_ALWAYS_SOFTWARE makes OpenGL Mesa's llvmpipe";
  } else if (facts.galliumDriver == "llvmpipe") {
    choice.cpuWeights = LinearWeights::kEighthsRounded;
    choice.reason = "GALLIUM_DRIVER=llvmpipe makes OpenGL Mesa's llvmpipe";
  } else if (facts.nvidiaGlx) {
    choice.reason = "the X server has NVIDIA's GLX";
  } else if (!facts.directRendering) {
    choice.cpuWeights = LinearWeights::kEighthsRounded;
    choice.reason =
        "the X server offers no direct rendering (no DRI3 or DRI2), so OpenGL would "
        "be Mesa's llvmpipe";
  } else {
    choice.reason = "the X server offers direct rendering";
  }
  return choice;
}

RenderFacts GatherRenderFacts(const char* renderDriver, const char* videoDriver) {
  RenderFacts facts;
  const auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
  facts.renderDriver = text(renderDriver);
  facts.videoDriver = text(videoDriver);
  facts.alwaysSoftware = text(std::getenv("LIBGL_ALWAYS_SOFTWARE"));
  facts.galliumDriver = text(std::getenv("GALLIUM_DRIVER"));
  if (facts.videoDriver != "x11" || !facts.renderDriver.empty()) return facts;
  const X11Rendering server = AskX11Server();
  facts.directRendering = server.directRendering;
  facts.nvidiaGlx = server.nvidiaGlx;
  return facts;
}

}  // namespace platform::display
