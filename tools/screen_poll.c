// screen-poll: watches the middle of the X root window for the benchmark in
// tools/windows/bench.sh.
//   screen-poll INTERVAL_MS LIMIT_MS MIN_STDDEV
// Prints "START_MS END_MS MEAN STDDEV" (wall clock, ms since the epoch) per
// capture and ends with 0 at the first capture whose spread exceeds the bound.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static int Shift(unsigned long mask) {
  int s = 0;
  while (mask != 0 && (mask & 1) == 0) { mask >>= 1; ++s; }
  return s;
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const long interval = atol(argv[1]), limit = atol(argv[2]);
  const double bound = atof(argv[3]);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) return 2;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  const long long start = NowMs();
  for (;;) {
    const long long t0 = NowMs();
    XImage* image = XGetImage(display, root, attributes.width / 4, attributes.height / 4,
                              attributes.width / 2, attributes.height / 2, AllPlanes, ZPixmap);
    const long long t1 = NowMs();
    if (image == NULL) return 2;
    const unsigned long rmask = image->red_mask, gmask = image->green_mask,
                        bmask = image->blue_mask;
    const int rs = Shift(rmask), gs = Shift(gmask), bs = Shift(bmask);
    const double rm = rmask >> rs, gm = gmask >> gs, bm = bmask >> bs;
    double sum = 0, squares = 0;
    for (int y = 0; y < image->height; ++y) {
      const unsigned int* row = (const unsigned int*)(image->data + (long)y * image->bytes_per_line);
      for (int x = 0; x < image->width; ++x) {
        /* The usual 24-bit screen comes as 32-bit pixels; anything else the slow way. */
        const unsigned long p = image->bits_per_pixel == 32 ? row[x] : XGetPixel(image, x, y);
        const double grey = (((p & rmask) >> rs) / rm + ((p & gmask) >> gs) / gm +
                             ((p & bmask) >> bs) / bm) / 3;
        sum += grey;
        squares += grey * grey;
      }
    }
    const double n = (double)image->width * image->height;
    const double mean = sum / n;
    const double deviation = sqrt(fmax(0, squares / n - mean * mean));
    XDestroyImage(image);
    printf("%lld %lld %.5f %.5f\n", t0, t1, mean, deviation);
    fflush(stdout);
    if (deviation > bound) return 0;
    if (NowMs() - start > limit) return 1;
    const long long left = t0 + interval - NowMs();
    if (left > 0) {
      struct timespec pause = {left / 1000, (left % 1000) * 1000000};
      nanosleep(&pause, NULL);
    }
  }
}
