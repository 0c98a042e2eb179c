// The window's own framebuffer on X11 when it draws on the CPU: an image in memory shared with
// the server (MIT-SHM), put on the window without waiting for a reply. The server says when it
// has read the image with a completion event, which the window takes with its other events;
// the image is written again only after that, so nothing waits on the server in between.
#pragma once

#include <cstdint>
#include <memory>

namespace platform::display {

class X11Surface {
 public:
  // For the window `window` (an Xlib Window) on `display` (an Xlib Display*), passed untyped
  // so that no Xlib type reaches the callers. Null when the server has no MIT-SHM, the window's
  // visual is not 24-bit xRGB, or the shared memory cannot be had.
  static std::unique_ptr<X11Surface> Create(void* display, unsigned long window, int width,
                                            int height);
  ~X11Surface();
  X11Surface(const X11Surface&) = delete;
  X11Surface& operator=(const X11Surface&) = delete;

  int Width() const { return width; }
  int Height() const { return height; }
  // xRGB pixels, Pitch() of them a row; write only while !Busy().
  std::uint32_t* Pixels() const { return pixels; }
  int Pitch() const { return pitch; }

  // Puts the rectangle on the window and sends it to the server, without waiting.
  void Put(int x, int y, int w, int h);
  // True from a Put until its completion event has been taken.
  bool Busy() const { return busy; }
  // Takes one event of the window's connection (an XEvent*); true when it was the completion.
  bool Notice(const void* event);

 private:
  X11Surface() = default;
  void* display = nullptr;
  unsigned long window = 0;
  void* gc = nullptr;
  void* image = nullptr;
  void* shm = nullptr;  // the XShmSegmentInfo
  int completionEvent = -1;
  int width = 0;
  int height = 0;
  int pitch = 0;
  std::uint32_t* pixels = nullptr;
  bool attached = false;
  bool busy = false;
};

}  // namespace platform::display
