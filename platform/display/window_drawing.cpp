// The window's picture: converted through the 6-bit palette into a streaming texture,
// enlarged by whole factors (nearest) and then scaled linearly into the 4:3 rectangle by the
// renderer; or, where the window draws on the CPU, made from row and column maps
// (window_scaler) straight into the window surface (on X11 its own shared image, put without a
// round trip), only where it changed.
#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/dac_colour.h"
#include "platform/display/window_state.h"
#include "platform/display/x11_guard.h"

namespace platform::display {

void BuildArgbTable(runtime::PaletteView palette, std::array<std::uint32_t, 256>& table) {
  const auto widen = [](std::uint8_t component) -> std::uint32_t {
    return WidenComponent(component);
  };
  for (std::size_t entry = 0; entry < table.size(); ++entry) {
    const std::uint8_t* rgb = &palette[entry * 3];
    table[entry] = 0xFF000000u | (widen(rgb[0]) << 16) | (widen(rgb[1]) << 8) | widen(rgb[2]);
  }
}

// Converts the picture through its palette: into the picture texture, or only into the copy
// the CPU scaler reads.
void SdlWindow::Impl::Show(runtime::FramebufferView framebuffer, runtime::PaletteView palette) {
  std::copy(framebuffer.begin(), framebuffer.end(), shownFramebuffer.begin());
  std::copy(palette.begin(), palette.end(), shownPalette.begin());
  BuildArgbTable(palette, argb);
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
  const PictureRect drawn =
      scaler.DrawChanges(runtime::FramebufferView(shownFramebuffer.data(), shownFramebuffer.size()),
                         argb, changes, target.pixels, target.pitch);
  EndSurface(target, drawn.width > 0 && drawn.height > 0 ? &drawn : nullptr);
}

// Waits, when it must, for the server to have read the shared image: it has, as a rule, long
// before the next picture (its completion event was taken with the frame's other events).
void SdlWindow::Impl::WaitForSurface() {
  const std::int64_t giveUp = Now() + 100'000;
  while (x11Surface && x11Surface->Busy() && !Lost() && Now() < giveUp) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 5) == 1) HandleEvent(event);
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
  if (graphicsMode && havePicture && rect.width > 0 && rect.height > 0 &&
      rect.x + rect.width <= target.width && rect.y + rect.height <= target.height) {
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
  const bool sharp = settings.filter == WindowFilter::kSharp;
  const PictureRect rect = sharp ? FitPicture(outputWidth, outputHeight, settings.aspect)
                                 : WholePicture(outputWidth, outputHeight, settings.aspect);
  shownRect = rect;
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
