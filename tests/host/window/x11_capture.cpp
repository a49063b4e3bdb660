/*
 * Helpers for tests that need an X server and the pixels of an SDL window as X holds them.
 * WaitForX11Display tries to connect up to 60 times, 50 ms apart. X11Screenshot asks SDL for the
 * window's X display and window id, syncs, and reads a ZPixmap image. It returns one value per
 * pixel in row-major order.
 */
#include "tests/host/window/x11_capture.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support {

bool WaitForX11Display(const char* name) {
  for (int attempt = 0; attempt < 60; ++attempt) {
    if (Display* d = XOpenDisplay(name)) {
      XCloseDisplay(d);
      return true;
    }
    SDL_Delay(50);
  }
  return false;
}

std::vector<uint32_t> X11Screenshot(SDL_Window* window, int w, int h) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  std::vector<uint32_t> pixels;
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return pixels;
  // XSync flushes queued requests and waits for the server, so the image shows drawing already
  // sent.
  XSync(info.info.x11.display, False);
  XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, static_cast<unsigned>(w),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
  XDestroyImage(image);
  return pixels;
}

}  // namespace testing_support
