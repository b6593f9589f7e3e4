// SPDX-License-Identifier: MIT
// A small X11 client for the window tests: finds a program's window, grabs
// its contents as a PNG, asks it to close as a window manager would.
//
//   xwin wait NAME [SECONDS]     print the id of the mapped window NAME (titled NAME
//                                or NAME - STATE)
//   xwin gone ID [SECONDS]       wait until window ID no longer exists
//   xwin capture ID FILE.png     write the window's pixels
//   xwin pixel ID X Y            print the colour of one pixel as RRGGBB
//   xwin size ID                 print WIDTHxHEIGHT
//   xwin close ID                send WM_DELETE_WINDOW
//   xwin focus ID                give window ID the keyboard focus
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Set by OnError and cleared only in Exists. X errors arrive after the request, so it means
// something only once XSync has returned.
bool g_bad_window = false;

// Replaces Xlib's default handler, which would end the program. Windows can vanish between two
// requests, and that is an expected answer here. Xlib ignores the return value.
int OnError(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadMatch || e->error_code == BadDrawable)
    g_bad_window = true;
  return 0;
}

// The monotonic clock, so that a change of the system time cannot stretch or cut short a wait.
double Seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Waits 50 ms between polls.
void Nap() {
  timespec ts{0, 50'000'000};
  nanosleep(&ts, nullptr);
}

Window Find(Display* d, Window w, const char* name) {
  char* wm_name = nullptr;
  XWindowAttributes attr{};
  if (XFetchName(d, w, &wm_name) && wm_name) {
    // The title is the program's name, then " - " and the run's state once
    // there is one (a run started paused may say so before it is seen).
    const size_t len = std::strlen(name);
    const bool same = std::strncmp(wm_name, name, len) == 0 &&
                      (wm_name[len] == '\0' || std::strncmp(wm_name + len, " - ", 3) == 0);
    XFree(wm_name);
    if (same && XGetWindowAttributes(d, w, &attr) && attr.map_state == IsViewable) return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = Find(d, children[i], name);
  if (children) XFree(children);
  return found;
}

bool Exists(Display* d, Window w) {
  // Clears what an earlier request may have left, or a living window would look gone.
  g_bad_window = false;
  XWindowAttributes attr{};
  const Status ok = XGetWindowAttributes(d, w, &attr);
  // Waits until the server has handled everything sent so far, so that an error is in the flag
  // before it is read.
  XSync(d, False);
  return ok && !g_bad_window;
}

int Pixel(Display* d, Window w, int x, int y) {
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "xwin: cannot read the window at %d,%d\n", x, y);
    return 1;
  }
  const unsigned long p = XGetPixel(image, 0, 0);
  std::printf("%02lX%02lX%02lX\n", (p & image->red_mask) >> __builtin_ctzl(image->red_mask),
              (p & image->green_mask) >> __builtin_ctzl(image->green_mask),
              (p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
  XDestroyImage(image);
  return 0;
}

// Returns the program's exit status: 0 when the file is written, 1 when the window cannot be read
// or the file cannot be written.
int Capture(Display* d, Window w, const char* path) {
  XWindowAttributes attr{};
  if (!XGetWindowAttributes(d, w, &attr)) return 1;
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(attr.width),
                            static_cast<unsigned>(attr.height), AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "xwin: cannot read the window\n");
    return 1;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(attr.width) * attr.height * 3);
  for (int y = 0; y < attr.height; ++y)
    for (int x = 0; x < attr.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      uint8_t* o = &rgb[(static_cast<size_t>(y) * attr.width + x) * 3];
      // The mask's lowest set bit tells how far to shift: for 0xFF0000 that is 16, so pixel
      // 0x123456 gives red 0x12.
      o[0] = static_cast<uint8_t>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
      o[1] = static_cast<uint8_t>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
      o[2] = static_cast<uint8_t>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
    }
  XDestroyImage(image);
  png_image png{};
  // libpng's simplified interface wants a zeroed structure with the version filled in before use.
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(attr.width);
  png.height = static_cast<png_uint_32>(attr.height);
  png.format = PNG_FORMAT_RGB;
  // A row stride of 0 means rows packed without padding, which is how rgb was filled.
  if (!png_image_write_to_file(&png, path, 0, rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "xwin: cannot write %s: %s\n", path, png.message);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(
        stderr,
        "usage: xwin wait NAME [S] | gone ID [S] | capture ID FILE | pixel ID X Y | size ID | "
        "close ID | focus ID | icon ID\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xwin: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(OnError);
  const std::string command = argv[1];
  const double limit = argc > 3 ? std::atof(argv[3]) : 20.0;
  if (command == "wait") {
    const double end = Seconds() + limit;
    while (Seconds() < end) {
      if (const Window w = Find(d, DefaultRootWindow(d), argv[2])) {
        std::printf("%lu\n", w);
        return 0;
      }
      Nap();
    }
    std::fprintf(stderr, "xwin: no window \"%s\" after %.0f s\n", argv[2], limit);
    return 1;
  }
  const Window w = std::strtoul(argv[2], nullptr, 0);
  if (command == "gone") {
    const double end = Seconds() + limit;
    while (Seconds() < end) {
      if (!Exists(d, w)) return 0;
      Nap();
    }
    return 1;
  }
  if (command == "capture" && argc == 4) return Capture(d, w, argv[3]);
  if (command == "pixel" && argc == 5) return Pixel(d, w, std::atoi(argv[3]), std::atoi(argv[4]));
  if (command == "size") {
    XWindowAttributes attr{};
    if (!XGetWindowAttributes(d, w, &attr)) return 1;
    std::printf("%dx%d\n", attr.width, attr.height);
    return 0;
  }
  if (command == "close") {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    return g_bad_window ? 1 : 0;
  }
  if (command == "icon") {
    // The first picture of _NET_WM_ICON: its size and how many of its
    // pixels are opaque.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
        !data || format != 32 || count < 2) {
      if (data) XFree(data);
      std::printf("none\n");
      return 1;
    }
    const auto* values = reinterpret_cast<const unsigned long*>(data);  // format 32: longs
    const unsigned long width = values[0], height = values[1];
    unsigned long opaque = 0;
    for (unsigned long i = 0; i < width * height && 2 + i < count; ++i)
      if (((values[2 + i] >> 24) & 0xFF) == 0xFF) ++opaque;
    std::printf("%lux%lu opaque=%lu\n", width, height, opaque);
    XFree(data);
    return 0;
  }
  if (command == "focus") {
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    return g_bad_window ? 1 : 0;
  }
  std::fprintf(stderr, "xwin: unknown command %s\n", argv[1]);
  return 2;
}
