/*
 * Looks at and talks to the windows of an X server over one Xlib connection. open() must have
 * succeeded before the other calls, which use the connection as it is. find_window() gives the id
 * that capture() and request_close() take. A window that is missing or not yet viewable gives 0 or
 * an empty shot, so callers can poll.
 */
#include "x_display.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace rallox::testing {

namespace {
Display* as_display(void* display) { return static_cast<Display*>(display); }

// Xlib's default handler ends the process on any error, and a window that is being mapped or
// closed while the test looks at it gives some; the test asks again instead.
int ignore_error(Display*, XErrorEvent*) { return 0; }
}  // namespace

XDisplay::~XDisplay() {
  if (display_ != nullptr) XCloseDisplay(as_display(display_));
}

bool XDisplay::open(const std::string& name) {
  display_ = XOpenDisplay(name.c_str());
  // The handler belongs to the whole process, not to this connection.
  XSetErrorHandler(&ignore_error);
  return display_ != nullptr;
}

std::uint64_t XDisplay::find_window(const std::string& title) const {
  Display* display = as_display(display_);
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

Shot XDisplay::capture(std::uint64_t window) const {
  Display* display = as_display(display_);
  XWindowAttributes attributes;
  // XGetImage fails on a window that is not viewable, so the state is asked first.
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) return {};
  XImage* image =
      XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  Shot shot{attributes.width, attributes.height, {}};
  shot.rgb.resize(std::size_t(shot.width) * std::size_t(shot.height) * 3);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      std::uint8_t* out = &shot.rgb[(std::size_t(y) * std::size_t(shot.width) + std::size_t(x)) * 3];
      // The shifts expect eight bits a channel with red on top: 0x123456 gives 0x12, 0x34 and
      // 0x56.
      out[0] = std::uint8_t((pixel & image->red_mask) >> 16);
      out[1] = std::uint8_t((pixel & image->green_mask) >> 8);
      out[2] = std::uint8_t(pixel & image->blue_mask);
    }
  }
  XDestroyImage(image);
  return shot;
}

void XDisplay::request_close(std::uint64_t window) const {
  Display* display = as_display(display_);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &close);
  // XSendEvent merely queues the request. Without the flush it could stay in the buffer while the
  // test waits for the program to end.
  XFlush(display);
}

}  // namespace rallox::testing
