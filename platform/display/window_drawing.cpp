// The window's picture: converted through the 6-bit palette into a streaming texture,
// enlarged by whole factors (nearest) and then scaled linearly into the 4:3 rectangle by the
// renderer; or, where the window draws on the CPU, made from row and column maps
// (window_scaler) straight into the window surface (on X11 its own shared image, put without a
// round trip), only where it changed. The CRT look is always made by the CPU (platform/picture),
// into the surface or a texture of its size.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/dac_colour.h"
#include "platform/display/window_state.h"
#include "platform/display/x11_guard.h"

namespace platform::display {

void BuildArgbTable(runtime::PaletteView palette, std::array<std::uint32_t, 256>& table,
                    const picture::PictureControls& controls) {
  for (std::size_t entry = 0; entry < table.size(); ++entry) {
    const std::uint8_t* rgb = &palette[entry * 3];
    const picture::Rgb colour = picture::Adjust(
        {WidenComponent(rgb[0]), WidenComponent(rgb[1]), WidenComponent(rgb[2])}, controls);
    table[entry] = 0xFF000000u | (std::uint32_t{colour[0]} << 16) |
                   (std::uint32_t{colour[1]} << 8) | colour[2];
  }
}

bool SdlWindow::Impl::PlanCrt(const PictureRect& rect) {
  if (settings.filter != WindowFilter::kCrt) return false;
  const picture::CrtPattern pattern = crt.Plan(rect.width, rect.height);
  if (settings.verbose && reportedPattern != pattern) {
    if (pattern == picture::CrtPattern::kNone) {
      std::fprintf(stderr,
                   "vgaintro: the CRT look needs a picture of %d lines (2 pixels a scanline); this "
                   "one has %d, so it is sharp\n",
                   2 * picture::kScanlines, rect.height);
    } else {
      std::fprintf(stderr, "vgaintro: the CRT look at %d lines, %s\n", rect.height,
                   std::string(picture::PatternName(pattern)).c_str());
    }
  }
  reportedPattern = pattern;
  return pattern != picture::CrtPattern::kNone;
}

// For a renderer of its own: the look made by the CPU into a streaming texture of the
// rectangle's size, copied 1:1.
void SdlWindow::Impl::DrawCrtTexture(const PictureRect& rect) {
  if (crtTexture == nullptr || crtTextureWidth != rect.width || crtTextureHeight != rect.height) {
    if (crtTexture) SDL_DestroyTexture(crtTexture);
    crtTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   rect.width, rect.height);
    crtTextureWidth = crtTexture ? rect.width : 0;
    crtTextureHeight = crtTexture ? rect.height : 0;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (crtTexture && SDL_LockTexture(crtTexture, nullptr, &pixels, &pitch) == 0) {
    crt.Draw(runtime::FramebufferView(shownFramebuffer.data(), shownFramebuffer.size()),
             static_cast<std::uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(crtTexture);
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  if (crtTexture) {
    const SDL_Rect destination{rect.x, rect.y, rect.width, rect.height};
    SDL_RenderCopy(renderer, crtTexture, nullptr, &destination);
  }
  SDL_RenderPresent(renderer);
}

// Converts the picture through its palette: into the picture texture, or only into the copy
// the CPU scaler reads.
void SdlWindow::Impl::Show(runtime::FramebufferView framebuffer, runtime::PaletteView palette) {
  std::copy(framebuffer.begin(), framebuffer.end(), shownFramebuffer.begin());
  std::copy(palette.begin(), palette.end(), shownPalette.begin());
  BuildArgbTable(palette, argb, settings.controls);
  if (settings.filter == WindowFilter::kCrt) crt.SetColours(palette, settings.controls);
  if (cpuWeights) {
    havePicture = true;
    surfaceCurrent = false;
  } else if (picture != nullptr) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture, nullptr, &pixels, &pitch) == 0) {
      const std::uint8_t* in = framebuffer.data();
      for (int y = 0; y < kHeight; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < kWidth; ++x) row[x] = argb[*in++];
      }
      SDL_UnlockTexture(picture);
      havePicture = true;
    }
  }
  Draw();
}

// Without the renderer, on the window's own surface when it holds 32-bit xRGB pixels: on X11
// the shared image, elsewhere (or where the server shares no memory) SDL's window surface.
bool SdlWindow::Impl::UseWindowSurface() {
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  renderer = nullptr;
  if (x11Display != nullptr) {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    x11Surface = X11Surface::Create(x11Display, x11Window, width, height);
    if (x11Surface) {
      // Its completion events come with the window's other events.
      SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
      return true;
    }
  }
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return false;
  const std::uint32_t format = surface->format->format;
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

// The picture's changed pixels only, into the surface that holds the previous picture.
void SdlWindow::Impl::DrawChangesOnSurface() {
  if (Lost()) return;
  const Target target = BeginSurface();
  if (target.pixels == nullptr) return;
  const runtime::FramebufferView framebuffer(shownFramebuffer.data(), shownFramebuffer.size());
  PictureRect drawn;
  if (crtShown) {
    // Drawn into the rectangle only where the whole picture was (DrawOnSurface).
    if (shownRect.x + shownRect.width > target.width ||
        shownRect.y + shownRect.height > target.height) {
      EndSurface(target, nullptr);
      return;
    }
    const picture::Area area =
        crt.DrawChanges(framebuffer, changes,
                        target.pixels + shownRect.y * target.pitch + shownRect.x, target.pitch);
    drawn = {shownRect.x + area.x, shownRect.y + area.y, area.width, area.height};
  } else {
    drawn = scaler.DrawChanges(framebuffer, argb, changes, target.pixels, target.pitch);
  }
  EndSurface(target, drawn.width > 0 && drawn.height > 0 ? &drawn : nullptr);
}

// Waits, when it must, for the server to have read the shared image: it has, as a rule, long
// before the next picture (its completion event was taken with the frame's other events).
void SdlWindow::Impl::WaitForSurface() {
  const std::int64_t giveUp = Now() + 100'000;
  while (x11Surface && x11Surface->Busy() && !Lost() && Now() < giveUp) {
    SDL_Event event;
    if (WaitForEvent(event, 5) == 1) HandleEvent(event);
  }
}

SdlWindow::Impl::Target SdlWindow::Impl::BeginSurface() {
  Target target;
  if (x11Surface) {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    WaitForSurface();
    if (width != x11Surface->Width() || height != x11Surface->Height()) {  // resized
      x11Surface.reset();
      x11Surface = X11Surface::Create(x11Display, x11Window, width, height);
      surfaceCurrent = false;
      if (!x11Surface) return target;
    }
    target.pixels = x11Surface->Pixels();
    target.pitch = x11Surface->Pitch();
    target.width = x11Surface->Width();
    target.height = x11Surface->Height();
    return target;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);  // made anew by SDL after a resize
  if (surface == nullptr) return target;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return target;
  target.pixels = static_cast<std::uint32_t*>(surface->pixels);
  target.pitch = surface->pitch / 4;
  target.width = surface->w;
  target.height = surface->h;
  target.sdl = surface;
  return target;
}

// Shows `area` of what was drawn (all of it when nullptr and the whole surface was drawn;
// nothing when nullptr after a change-only draw that changed nothing).
void SdlWindow::Impl::EndSurface(const Target& target, const PictureRect* area) {
  if (x11Surface) {
    if (area != nullptr) {
      x11Surface->Put(area->x, area->y, area->width, area->height);
    }
    return;
  }
  if (target.sdl != nullptr && SDL_MUSTLOCK(target.sdl)) SDL_UnlockSurface(target.sdl);
  if (area != nullptr) {
    const SDL_Rect rect{area->x, area->y, area->width, area->height};
    SDL_UpdateWindowSurfaceRects(window, &rect, 1);
  }
}

// The size drawn into, in pixels (HiDPI included).
void SdlWindow::Impl::OutputSize(int& width, int& height) {
  if (cpuWeights) {
    SDL_GetWindowSizeInPixels(window, &width, &height);
  } else {
    SDL_GetRendererOutputSize(renderer, &width, &height);
  }
}

void SdlWindow::Impl::DrawOnSurface(const PictureRect& rect, ScaleFactors factors) {
  const Target target = BeginSurface();
  if (target.pixels == nullptr) return;
  std::uint32_t* pixels = target.pixels;
  const int pitch = target.pitch;
  const bool fits = graphicsMode && havePicture && rect.width > 0 && rect.height > 0 &&
                    rect.x + rect.width <= target.width && rect.y + rect.height <= target.height;
  if (fits && crtShown) {
    for (int y = 0; y < target.height; ++y) {
      std::uint32_t* row = pixels + y * pitch;
      if (y < rect.y || y >= rect.y + rect.height) {
        std::fill_n(row, target.width, 0xFF000000u);
      } else {
        std::fill_n(row, rect.x, 0xFF000000u);
        std::fill(row + rect.x + rect.width, row + target.width, 0xFF000000u);
      }
    }
    crt.Draw(runtime::FramebufferView(shownFramebuffer.data(), shownFramebuffer.size()),
             pixels + rect.y * pitch + rect.x, pitch);
  } else if (fits) {
    scaler.Plan(target.width, target.height, rect, factors, *cpuWeights);
    scaler.DrawAll(runtime::FramebufferView(shownFramebuffer.data(), shownFramebuffer.size()), argb,
                   pixels, pitch);
  } else {
    for (int y = 0; y < target.height; ++y) {
      std::fill_n(pixels + y * pitch, target.width, 0xFF000000u);
    }
  }
  surfaceCurrent = true;
  const PictureRect whole{0, 0, target.width, target.height};
  EndSurface(target, &whole);
}

bool SdlWindow::Impl::CreatePictureTexture() {
  picture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kWidth, kHeight);
  if (picture == nullptr) return false;
  SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest);
  return true;
}

void SdlWindow::Impl::Draw() {
  redrawWanted = false;
  if (Lost()) return;
  int outputWidth = 0;
  int outputHeight = 0;
  OutputSize(outputWidth, outputHeight);
  if (outputWidth > maxDrawnWidth || outputHeight > maxDrawnHeight) {
    // Resized beyond the largest size all the same: put back, and drawn once it is.
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    SDL_SetWindowSize(window, std::min(windowWidth, maxDrawnWidth),
                      std::min(windowHeight, maxDrawnHeight));
    redrawWanted = true;
    return;
  }
  // The CRT look fills the same 4:3 rectangle as the sharp picture, which stands in for it
  // where the rectangle is too small.
  const bool sharp = settings.filter != WindowFilter::kNearest;
  const PictureRect rect = sharp ? FitPicture(outputWidth, outputHeight, settings.aspect)
                                 : WholePicture(outputWidth, outputHeight, settings.aspect);
  shownRect = rect;
  const bool wasCrt = crtShown;
  crtShown = PlanCrt(rect);
  if (crtShown != wasCrt) surfaceCurrent = false;
  if (cpuWeights) {
    if (surfaceCurrent && x11Surface) {
      // Shown again as it is (an exposure), once the server has read it.
      WaitForSurface();
      x11Surface->Put(0, 0, x11Surface->Width(), x11Surface->Height());
    } else if (surfaceCurrent) {
      SDL_UpdateWindowSurface(window);  // shown again as it is: an exposure
    } else {
      // The nearest filter's picture is a whole enlargement, whose linear step blends nothing.
      DrawOnSurface(rect, sharp ? IntegerFactors(rect.width, rect.height)
                                : ScaleFactors{rect.width / kWidth, rect.height / kHeight});
    }
    return;
  }
  const bool showPicture =
      graphicsMode && havePicture && picture != nullptr && rect.width > 0 && rect.height > 0;
  if (showPicture && crtShown) {
    DrawCrtTexture(rect);
    return;
  }

  // Step 1: whole-factor nearest-neighbour enlargement, so every source row and column
  // becomes the same number of pixels before the final, slightly shrinking linear step. The
  // nearest filter's picture is already a whole enlargement: copied as it is.
  SDL_Texture* source = picture;
  if (showPicture && sharp) {
    const ScaleFactors factors =
        IntegerFactors(rect.width, rect.height, maxTextureWidth, maxTextureHeight);
    if (enlarged == nullptr || factors != enlargedFactors) {
      if (enlarged) SDL_DestroyTexture(enlarged);
      enlarged = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   kWidth * factors.x, kHeight * factors.y);
      enlargedFactors = enlarged ? factors : ScaleFactors{0, 0};
      if (enlarged) SDL_SetTextureScaleMode(enlarged, SDL_ScaleModeLinear);
    }
    if (enlarged && SDL_SetRenderTarget(renderer, enlarged) == 0) {
      SDL_RenderCopy(renderer, picture, nullptr, nullptr);
      source = enlarged;
    }
  }

  // Step 2: black bars, and the linear step into the 4:3 rectangle. Without an enlarged
  // texture the picture is stretched directly, nearest-neighbour.
  SDL_SetRenderTarget(renderer, nullptr);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  if (showPicture) {
    const SDL_Rect destination{rect.x, rect.y, rect.width, rect.height};
    SDL_RenderCopy(renderer, source, nullptr, &destination);
  }
  SDL_RenderPresent(renderer);
}

}  // namespace platform::display
