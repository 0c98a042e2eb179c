// MIT-SHM for the window's CPU path: one shared image the size of the window, its puts asking
// for a completion event instead of the round trip (XSync) that SDL's own window surface makes
// after each update, which woke the process a second time every frame.
#include "platform/display/x11_surface.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/display/x11_guard.h"

namespace platform::display {
namespace {

// The attach is the one request whose failure is expected (a server on another machine
// shares no memory with us): caught here while it is checked, every other error left alone.
bool attachFailed = false;
int NoteAttachError(::Display*, XErrorEvent*) {
  attachFailed = true;
  return 0;
}

}  // namespace

std::unique_ptr<X11Surface> X11Surface::Create(void* displayHandle, unsigned long window, int width,
                                               int height) {
  auto* x = static_cast<::Display*>(displayHandle);
  if (x == nullptr || width <= 0 || height <= 0 || XShmQueryExtension(x) != True) return nullptr;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(x, window, &attributes) == 0) return nullptr;
  const Visual* visual = attributes.visual;
  if (attributes.depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
      visual->blue_mask != 0xFF) {
    return nullptr;
  }
  std::unique_ptr<X11Surface> surface(new X11Surface);
  surface->display = x;
  surface->window = window;
  auto* info = new XShmSegmentInfo{};
  info->shmid = -1;
  surface->shm = info;
  XImage* image = XShmCreateImage(x, attributes.visual, 24, ZPixmap, nullptr, info,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr || image->bits_per_pixel != 32) {
    if (image != nullptr) XDestroyImage(image);
    return nullptr;
  }
  surface->image = image;
  info->shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height,
                       IPC_CREAT | 0600);
  if (info->shmid < 0) return nullptr;
  info->shmaddr = image->data = static_cast<char*>(shmat(info->shmid, nullptr, 0));
  if (info->shmaddr == reinterpret_cast<char*>(-1)) {
    info->shmaddr = image->data = nullptr;
    return nullptr;
  }
  info->readOnly = False;
  attachFailed = false;
  XSync(x, False);
  const auto previous = XSetErrorHandler(NoteAttachError);
  XShmAttach(x, info);
  XSync(x, False);  // once, at the start and after a resize: whether the server could attach
  XSetErrorHandler(previous);
  // Removed now: the segment goes with the last detach, even if the process dies.
  shmctl(info->shmid, IPC_RMID, nullptr);
  // A connection closed meanwhile (another client killed ours) takes no more requests.
  if (attachFailed || X11DisplayLost()) return nullptr;
  surface->attached = true;
  surface->gc = XCreateGC(x, window, 0, nullptr);
  surface->completionEvent = XShmGetEventBase(x) + ShmCompletion;
  surface->width = width;
  surface->height = height;
  surface->pitch = image->bytes_per_line / 4;
  surface->pixels = reinterpret_cast<std::uint32_t*>(image->data);
  return surface;
}

X11Surface::~X11Surface() {
  auto* x = static_cast<::Display*>(display);
  auto* info = static_cast<XShmSegmentInfo*>(shm);
  // On a lost connection no request is sent: the server has let go of the segment already.
  const bool connected = !X11DisplayLost();
  if (attached && connected) {
    XShmDetach(x, info);
    XSync(x, False);  // the server lets go of the segment before it is unmapped
  }
  if (gc != nullptr && connected) XFreeGC(x, static_cast<GC>(gc));
  if (image != nullptr) {
    static_cast<XImage*>(image)->data = nullptr;  // the shared memory, not Xlib's to free
    XDestroyImage(static_cast<XImage*>(image));
  }
  if (info != nullptr) {
    if (info->shmaddr != nullptr) shmdt(info->shmaddr);
    if (!attached && info->shmid >= 0) shmctl(info->shmid, IPC_RMID, nullptr);
    delete info;
  }
}

void X11Surface::Put(int x, int y, int w, int h) {
  if (X11DisplayLost()) return;
  auto* connection = static_cast<::Display*>(display);
  XShmPutImage(connection, window, static_cast<GC>(gc), static_cast<XImage*>(image), x, y, x, y,
               static_cast<unsigned>(w), static_cast<unsigned>(h), True);
  XFlush(connection);
  busy = true;
}

bool X11Surface::Notice(const void* event) {
  const auto* x = static_cast<const XEvent*>(event);
  if (x->type != completionEvent) return false;
  const auto* done = reinterpret_cast<const XShmCompletionEvent*>(x);
  if (done->shmseg != static_cast<XShmSegmentInfo*>(shm)->shmseg) return false;
  busy = false;
  return true;
}

}  // namespace platform::display
