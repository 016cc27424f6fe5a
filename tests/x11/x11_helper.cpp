// A small X client for the end-to-end tests of velmora on a virtual display.
//
//   x11_helper host W H          opens a W x H window (dark blue), prints its
//                                id, then reads commands from standard input:
//                                "resize W H", "unmap", "map", "cover"
//                                (a window of its own over the screen),
//                                "uncover", "destroy", "quit"; each is
//                                answered with "ok" once the server has it
//   x11_helper close WINDOW [all]
//                                asks WINDOW to close (WM_DELETE_WINDOW); with
//                                "all" the message goes to every client that
//                                listens to the window's structure, not only
//                                to its owner
//   x11_helper shot WINDOW [X Y W H]
//                                prints "lit=N dark=N black=N mean=N hash=H"
//                                for the area of WINDOW ("root" for the root
//                                window): per thousand pixels brighter than
//                                dark grey, nearly black, and exactly black;
//                                the mean brightness; a hash of the pixels
//   x11_helper watch WINDOW MS   reads WINDOW, prints "ready", then reads it
//                                again and again for MS milliseconds: prints
//                                "changed T" at the first reading that
//                                differs, T the wall-clock time in
//                                milliseconds since 1970 when it was read,
//                                else "unchanged"
//
// Exit code 2 for a bad command line or no display.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

Display* Open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_helper: cannot open the display\n");
    std::exit(2);
  }
  return display;
}

bool ReadWindow(Display* display, const char* text, Window& window) {
  if (std::strcmp(text, "root") == 0) {
    window = DefaultRootWindow(display);
    return true;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0') return false;
  window = static_cast<Window>(value);
  return true;
}

int Host(int width, int height) {
  Display* display = Open();
  const int screen = DefaultScreen(display);
  XColor blue{};
  blue.red = 0;
  blue.green = 0;
  blue.blue = 0x6000;
  XAllocColor(display, DefaultColormap(display, screen), &blue);
  Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 20, 20, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, 0, blue.pixel);
  XStoreName(display, window, "velmora test host");
  XMapWindow(display, window);
  XSync(display, False);
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  Window cover = 0;
  std::string command;
  while (std::cin >> command) {
    if (command == "resize") {
      int w = 0;
      int h = 0;
      std::cin >> w >> h;
      XResizeWindow(display, window, static_cast<unsigned>(w), static_cast<unsigned>(h));
    } else if (command == "unmap") {
      XUnmapWindow(display, window);
    } else if (command == "map") {
      XMapWindow(display, window);
    } else if (command == "cover" && cover == 0) {
      cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                  static_cast<unsigned>(DisplayWidth(display, screen)),
                                  static_cast<unsigned>(DisplayHeight(display, screen)), 0, 0,
                                  blue.pixel);
      XMapRaised(display, cover);
    } else if (command == "uncover" && cover != 0) {
      XDestroyWindow(display, cover);
      cover = 0;
    } else if (command == "destroy") {
      XDestroyWindow(display, window);
    } else if (command == "quit") {
      break;
    }
    XSync(display, False);
    std::printf("ok\n");
    std::fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}

int Close(const char* text, bool all) {
  Display* display = Open();
  Window window = 0;
  if (!ReadWindow(display, text, window)) return 2;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, all ? StructureNotifyMask : NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

struct Stats {
  int lit = 0;    // per thousand
  int dark = 0;   // per thousand: black or nearly (the battle's sky)
  int black = 0;  // per thousand: exactly black (an unpainted black window)
  int mean = 0;   // 0..255
  uint64_t hash = 0;
  bool ok = false;
};

int ChannelOf(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long top = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
}

Stats Measure(Display* display, Window window, int x, int y, int width, int height) {
  Stats stats;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return stats;
  if (width <= 0) width = attributes.width - x;
  if (height <= 0) height = attributes.height - y;
  if (width <= 0 || height <= 0) return stats;
  XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return stats;
  uint64_t hash = 1469598103934665603ull;
  uint64_t lit = 0;
  uint64_t dark = 0;
  uint64_t black = 0;
  uint64_t sum = 0;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      const unsigned long pixel = XGetPixel(image, i, j);
      const int r = ChannelOf(pixel, attributes.visual->red_mask);
      const int g = ChannelOf(pixel, attributes.visual->green_mask);
      const int b = ChannelOf(pixel, attributes.visual->blue_mask);
      const int brightness = (r * 3 + g * 6 + b) / 10;
      sum += static_cast<uint64_t>(brightness);
      if (brightness > 48) ++lit;
      if (r < 16 && g < 16 && b < 16) ++dark;
      if (r == 0 && g == 0 && b == 0) ++black;
      hash = (hash ^ pixel) * 1099511628211ull;
    }
  }
  XDestroyImage(image);
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  stats.lit = static_cast<int>(lit * 1000 / count);
  stats.dark = static_cast<int>(dark * 1000 / count);
  stats.black = static_cast<int>(black * 1000 / count);
  stats.mean = static_cast<int>(sum / count);
  stats.hash = hash;
  stats.ok = true;
  return stats;
}

int Shot(int argc, char** argv) {
  Display* display = Open();
  Window window = 0;
  if (!ReadWindow(display, argv[0], window)) return 2;
  int area[4] = {0, 0, 0, 0};
  for (int i = 1; i < argc && i < 5; ++i) area[i - 1] = std::atoi(argv[i]);
  const Stats stats = Measure(display, window, area[0], area[1], area[2], area[3]);
  XCloseDisplay(display);
  if (!stats.ok) {
    std::printf("lit=0 dark=0 black=0 mean=0 hash=none\n");
    return 1;
  }
  std::printf("lit=%d dark=%d black=%d mean=%d hash=%016llx\n", stats.lit, stats.dark, stats.black,
              stats.mean, static_cast<unsigned long long>(stats.hash));
  return 0;
}

int64_t WallMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Readings taken by one running process, so that the time of a change is
// known to within one reading, however slowly programs start.
int Watch(const char* text, int milliseconds) {
  Display* display = Open();
  Window window = 0;
  if (!ReadWindow(display, text, window)) return 2;
  const Stats first = Measure(display, window, 0, 0, 0, 0);
  if (!first.ok) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  const int64_t end = WallMilliseconds() + milliseconds;
  while (WallMilliseconds() < end) {
    const Stats now = Measure(display, window, 0, 0, 0, 0);
    if (now.ok && now.hash != first.hash) {
      std::printf("changed %lld\n", static_cast<long long>(WallMilliseconds()));
      XCloseDisplay(display);
      return 0;
    }
    usleep(5000);
  }
  std::printf("unchanged\n");
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "host" && argc == 4) return Host(std::atoi(argv[2]), std::atoi(argv[3]));
  if (command == "close" && argc == 3) return Close(argv[2], false);
  if (command == "close" && argc == 4 && std::string(argv[3]) == "all") return Close(argv[2], true);
  if (command == "shot" && (argc == 3 || argc == 7)) return Shot(argc - 2, argv + 2);
  if (command == "watch" && argc == 4) return Watch(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr,
               "usage: x11_helper host W H | close WINDOW [all] | shot WINDOW [X Y W H] |"
               " watch WINDOW MS\n");
  return 2;
}
