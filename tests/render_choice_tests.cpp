// The window's choice between drawing on the CPU and making a renderer, from the facts known
// before its window exists: each case names the facts and the path with its weights.
#include <gtest/gtest.h>

#include "platform/display/render_choice.h"

namespace {

using platform::display::LinearWeights;

TEST(RenderChoice, CpuWhereOpenGlWouldRasteriseInSoftwareRendererElsewhere) {
  struct Case {
    const char* name;
    platform::display::RenderFacts facts;
    std::optional<LinearWeights> weights;
    const char* reasonHas;
  };
  const auto x11 = [](bool direct) {
    platform::display::RenderFacts facts;
    facts.videoDriver = "x11";
    facts.directRendering = direct;
    return facts;
  };
  const auto with = [](platform::display::RenderFacts facts, auto change) {
    change(facts);
    return facts;
  };
  const Case cases[] = {
      {"Xvfb: no DRI", x11(false), LinearWeights::kEighthsRounded, "no direct rendering"},
      {"a GPU's server", x11(true), std::nullopt, "offers direct rendering"},
      {"SDL's software renderer asked for",
       with(x11(true), [](auto& f) { f.renderDriver = "software"; }),
       LinearWeights::kSeventhsFloored, "SDL_RENDER_DRIVER=software"},
      {"another renderer asked for, even without DRI",
       with(x11(false), [](auto& f) { f.renderDriver = "opengles2"; }), std::nullopt,
       "SDL_RENDER_DRIVER=opengles2"},
      {"Mesa told to rasterise in software",
       with(x11(true), [](auto& f) { f.alwaysSoftware = "1"; }), LinearWeights::kEighthsRounded,
       "LIBGL_ALWAYS_SOFTWARE"},
      {"Mesa's switch off", with(x11(true), [](auto& f) { f.alwaysSoftware = "0"; }), std::nullopt,
       "offers direct rendering"},
      {"Mesa's switch false", with(x11(true), [](auto& f) { f.alwaysSoftware = "false"; }),
       std::nullopt, "offers direct rendering"},
      {"llvmpipe as the Gallium driver",
       with(x11(true), [](auto& f) { f.galliumDriver = "llvmpipe"; }),
       LinearWeights::kEighthsRounded, "GALLIUM_DRIVER=llvmpipe"},
      {"softpipe: weights not known, the renderer is looked at",
       with(x11(true), [](auto& f) { f.galliumDriver = "softpipe"; }), std::nullopt,
       "offers direct rendering"},
      {"NVIDIA's GLX without DRI", with(x11(false), [](auto& f) { f.nvidiaGlx = true; }),
       std::nullopt, "NVIDIA"},
      {"Wayland",
       with(platform::display::RenderFacts{}, [](auto& f) { f.videoDriver = "wayland"; }),
       std::nullopt, "wayland"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::display::RenderChoice choice = platform::display::ChooseRender(c.facts);
    EXPECT_EQ(choice.cpuWeights, c.weights);
    EXPECT_NE(choice.reason.find(c.reasonHas), std::string::npos) << choice.reason;
  }
}

}  // namespace
