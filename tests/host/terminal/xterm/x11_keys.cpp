/*
 * Each call opens its own connection to the named X display, does one job and closes it again, so
 * no state is kept and calls may come in any order. The jobs are polling for a server, sending
 * synthetic key press and release pairs to a window, reading a window's position in root
 * coordinates with its size, and grabbing the root window's top-left pixels.
 */
#include "tests/host/terminal/xterm/x11_keys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

namespace testing_support {

bool X11DisplayAnswers(const char* name) {
  // Up to 60 tries, 50 ms apart: about three seconds in all.
  for (int attempt = 0; attempt < 60; ++attempt) {
    if (Display* d = XOpenDisplay(name)) {
      XCloseDisplay(d);
      return true;
    }
    usleep(50000);
  }
  return false;
}

namespace {

bool SendKey(Display* d, Window window, char c) {
  // Return and space get their own keysyms; any other character uses its byte value as the keysym.
  KeySym sym = c == '\r' ? XK_Return : c == ' ' ? XK_space : static_cast<KeySym>(static_cast<unsigned char>(c));
  KeyCode code = XKeysymToKeycode(d, sym);
  // Keycode 0: no key on this keyboard makes that keysym.
  if (code == 0) return false;
  XKeyEvent event = {};
  event.display = d;
  event.window = window;
  event.root = DefaultRootWindow(d);
  event.subwindow = None;
  event.time = CurrentTime;
  event.same_screen = True;
  event.keycode = code;
  event.type = KeyPress;
  XSendEvent(d, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
  event.type = KeyRelease;
  XSendEvent(d, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
  return true;
}

}  // namespace

bool SendX11Keys(const std::string& display, unsigned long window, const std::string& text) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  bool sent = true;
  // The call comes before `&& sent`, so later characters are still sent after one fails.
  for (char c : text) sent = SendKey(d, window, c) && sent;
  // Flushes the queued events before the connection closes.
  XSync(d, False);
  XCloseDisplay(d);
  return sent;
}

bool X11WindowArea(const std::string& display, unsigned long window, int& x, int& y, int& w, int& h) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XWindowAttributes attributes;
  Window child;
  bool found = XGetWindowAttributes(d, window, &attributes) &&
               XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  w = attributes.width;
  h = attributes.height;
  XCloseDisplay(d);
  return found;
}

std::vector<uint32_t> X11ScreenPixels(const std::string& display, int w, int h) {
  std::vector<uint32_t> pixels;
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return pixels;
  XImage* image =
      XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return pixels;
}

}  // namespace testing_support
