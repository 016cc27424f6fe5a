// Presenting the software renderer's frame on X11 windows: the frame is
// scaled to the window (frame_scale.h), written in the window's pixel format
// (pixel_format.h) into an image, and put with MIT-SHM when the server can
// read our memory, else with a plain XPutImage. A present writes and puts
// only what the renderer reports changed since the present before
// (frame.h): at the frame's own size those rectangles, scaled (a
// further monitor, a preview, a resized window) the parts of the picture
// that read them. The first picture of a window goes straight from the
// frame's memory when it needs neither scaling nor conversion.
//
// Where the server can read our memory and the surface's window takes the
// frame's words as they are, the renderer draws its frame in a shared image
// lent to it (frame.h's SoftwareFrameStore): a present of it unscaled only
// puts, with nothing copied, and the next frame's drawing waits until the
// server has read the last put.
//
// Shared segments are marked for removal as soon as the server has attached
// them, so the system frees them when both sides let go, however the
// program ends. A shared image is not written again before the server has
// finished reading the last put of it.
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

#include "platform/render.h"
#include "platform/x11/x11_state.h"
#include "raster/damage.h"
#include "raster/frame.h"

namespace velmora::x11 {

namespace {

XImage* MakeSharedImage(SaverWindow& window, int32_t width, int32_t height,
                        XShmSegmentInfo& segment) {
  State& x = X();
  XImage* image = XShmCreateImage(x.display, window.visual, static_cast<unsigned>(window.depth),
                                  ZPixmap, nullptr, &segment, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height));
  if (image == nullptr) return nullptr;
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
  segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment.shmid < 0) {
    XDestroyImage(image);
    return nullptr;
  }
  void* memory = shmat(segment.shmid, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) {
    shmctl(segment.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    return nullptr;
  }
  // The pages are made in one call rather than at a fault each as the
  // frame is first drawn: 2,025 faults for a 1920x1080 frame, which on a
  // virtual machine were a large part of the time to the first picture.
  // Advice only: a kernel without it faults them in as before.
#if defined(MADV_POPULATE_WRITE)
  madvise(memory, bytes, MADV_POPULATE_WRITE);
#endif
  segment.shmaddr = image->data = static_cast<char*>(memory);
  segment.readOnly = False;
  x.shmFailed = false;
  XShmAttach(x.display, &segment);
  XSync(x.display, False);
  // From here the segment lives only as long as the two attachments.
  shmctl(segment.shmid, IPC_RMID, nullptr);
  if (x.shmFailed) {
    // The server cannot reach our memory (another machine, or no rights):
    // plain puts from now on.
    x.shmUsable = false;
    shmdt(segment.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

XImage* MakePlainImage(SaverWindow& window, int32_t width, int32_t height) {
  State& x = X();
  XImage* image =
      XCreateImage(x.display, window.visual, static_cast<unsigned>(window.depth), ZPixmap, 0,
                   nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image == nullptr) return nullptr;
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
  image->data = static_cast<char*>(std::malloc(bytes));
  if (image->data == nullptr) {
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

// The image's own description is the truth about its pixels; one this code
// cannot write is never drawn.
PixelFormat FormatOfImage(const SaverWindow& window, const XImage& image) {
  PixelFormat format = DescribeVisual(window.visual, window.depth);
  format.bitsPerPixel = image.bits_per_pixel;
  format.mostSignificantFirst = image.byte_order == MSBFirst;
  return format;
}

bool EnsurePicture(SaverWindow& window, int32_t width, int32_t height) {
  WindowPicture& picture = window.picture;
  if (picture.image != nullptr && picture.width == width && picture.height == height) {
    return picture.layout != PixelLayout::Unsupported;
  }
  ReleasePicture(window);
  XImage* image = nullptr;
  if (X().shmUsable) image = MakeSharedImage(window, width, height, picture.segment);
  picture.shared = image != nullptr;
  if (image == nullptr) image = MakePlainImage(window, width, height);
  if (image == nullptr) return false;
  picture.image = image;
  picture.width = width;
  picture.height = height;
  const PixelFormat format = FormatOfImage(window, *image);
  picture.layout = LayoutOf(format);
  if (picture.layout == PixelLayout::Convert) picture.tables = MakePixelTables(format);
  return picture.layout != PixelLayout::Unsupported;
}

// Writes the part `r` of the picture's image (width x height: the frame
// scaled) from the frame. A converted, scaled picture keeps its scaled frame
// in the staging rows, which a part updates first.
void FillPicture(SaverWindow& window, const uint32_t* frame, int32_t frameWidth,
                 int32_t frameHeight, const SoftwareRect& r) {
  WindowPicture& picture = window.picture;
  const int32_t width = picture.width;
  const int32_t height = picture.height;
  auto* data = reinterpret_cast<uint8_t*>(picture.image->data);
  const ptrdiff_t pitch = picture.image->bytes_per_line;
  const bool sameSize = width == frameWidth && height == frameHeight;
  if (picture.layout == PixelLayout::Words) {
    if (sameSize) {
      for (int32_t y = r.y; y < r.y + r.height; ++y) {
        std::memcpy(data + y * pitch + static_cast<ptrdiff_t>(r.x) * 4,
                    frame + static_cast<ptrdiff_t>(y) * frameWidth + r.x,
                    static_cast<size_t>(r.width) * sizeof(uint32_t));
      }
    } else {
      ScaleFrameRect(window.scaler, frame, frameWidth, frameHeight, frameWidth,
                     reinterpret_cast<uint32_t*>(data), width, height, pitch / 4, r);
    }
    return;
  }
  const uint32_t* rows = frame;
  ptrdiff_t stride = frameWidth;
  if (!sameSize) {
    window.staging.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    ScaleFrameRect(window.scaler, frame, frameWidth, frameHeight, frameWidth, window.staging.data(),
                   width, height, width, r);
    rows = window.staging.data();
    stride = width;
  }
  const ptrdiff_t bytesPerPixel = picture.tables.bytesPerPixel;
  for (int32_t y = r.y; y < r.y + r.height; ++y) {
    ConvertRow(rows + y * stride + r.x, r.width, data + y * pitch + r.x * bytesPerPixel,
               picture.tables);
  }
}

// Puts the part `r` of the picture's image at (x, y) + r's corner in the
// window. Of shared puts, only the last of a present need ask for a
// completion event: the server handles requests in order, so once it has
// read that one it has read them all (and a present puts tens of
// rectangles, each event the server's work to send and ours to read).
void PutPicture(SaverWindow& window, WindowPicture& picture, const SoftwareRect& r, int32_t x,
                int32_t y, bool last = true) {
  State& state = X();
  if (picture.shared) {
    // The completion event the server sends once it has read the image
    // tells, when it is read in the course of things, that the image may be
    // written again without a round trip.
    picture.putSerial = NextRequest(state.display);
    XShmPutImage(state.display, window.id, window.gc, picture.image, r.x, r.y, x + r.x, y + r.y,
                 static_cast<unsigned>(r.width), static_cast<unsigned>(r.height),
                 last ? True : False);
  } else {
    XPutImage(state.display, window.id, window.gc, picture.image, r.x, r.y, x + r.x, y + r.y,
              static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
  }
}

SaverWindow* SurfaceWindow();

// The frame is drawn in a shared image and shown unscaled in this window:
// the image is the window's picture, with nothing to write.
bool ShowsLentFrame(const SaverWindow& window, int32_t width, int32_t height) {
  const WindowPicture& lent = X().framePicture;
  return lent.image != nullptr && SoftwareFrameLent() && width == lent.width &&
         height == lent.height && &window == SurfaceWindow();
}

// --- the frame drawn in a shared image ---------------------------------------

void ReleaseShared(WindowPicture& picture) {
  if (picture.image == nullptr) return;
  // The server handles the detach after every put sent before it, and its
  // own attachment keeps the segment alive until then.
  if (X().display != nullptr) XShmDetach(X().display, &picture.segment);
  shmdt(picture.segment.shmaddr);
  picture.image->data = nullptr;  // not ours to free(): it was the segment
  XDestroyImage(picture.image);
  picture = WindowPicture{};
}

// Lends the renderer a shared image of the frame's size when the surface's
// window takes the frame's words as they are; else the renderer keeps its
// own memory and each present copies what changed into the window's image.
uint32_t* LendFrame(NativeWindow surface, int32_t width, int32_t height, void*) {
  State& x = X();
  ReleaseShared(x.framePicture);
  if (x.display == nullptr || !x.shmUsable) return nullptr;
  SaverWindow* window = NumberedWindow(static_cast<Window>(surface));
  if (window == nullptr || window->lost) return nullptr;
  WindowPicture& picture = x.framePicture;
  picture.image = MakeSharedImage(*window, width, height, picture.segment);
  if (picture.image == nullptr) return nullptr;
  picture.shared = true;
  picture.layout = LayoutOf(FormatOfImage(*window, *picture.image));
  if (picture.layout != PixelLayout::Words || picture.image->bytes_per_line != width * 4) {
    ReleaseShared(picture);
    return nullptr;
  }
  picture.width = picture.frameWidth = width;
  picture.height = picture.frameHeight = height;
  return reinterpret_cast<uint32_t*>(picture.image->data);
}

void TakeBackFrame(uint32_t*, void*) { ReleaseShared(X().framePicture); }

// The next frame is drawn over the last one put: not before the server has
// read it.
uint32_t* BeforeDrawing(uint32_t* pixels, void*) {
  FinishSharedPuts(X().framePicture);
  return pixels;
}

// Puts the frame as it is, without a copy, where its words are the window's
// pixels and it is not scaled: an image header over the frame's own memory
// goes over the wire (XPutImage has sent or buffered it all on return).
// False when the formats differ.
bool PutFrameAsItIs(SaverWindow& window, const uint32_t* frame, int32_t width, int32_t height,
                    int32_t x, int32_t y) {
  State& state = X();
  XImage* image =
      XCreateImage(state.display, window.visual, static_cast<unsigned>(window.depth), ZPixmap, 0,
                   reinterpret_cast<char*>(const_cast<uint32_t*>(frame)),
                   static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
  if (image == nullptr) return false;
  const bool words = LayoutOf(FormatOfImage(window, *image)) == PixelLayout::Words &&
                     image->bytes_per_line == width * 4;
  if (words) {
    XPutImage(state.display, window.id, window.gc, image, 0, 0, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
  }
  image->data = nullptr;  // the frame is not the image's to free
  XDestroyImage(image);
  return words;
}

void PutFrame(SaverWindow& window, const uint32_t* frame, int32_t frameWidth, int32_t frameHeight,
              int32_t x, int32_t y, int32_t width, int32_t height) {
  if (window.id == 0 || window.lost || window.gc == nullptr || frame == nullptr) return;
  if (width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0) return;
  // A window's first picture need not wait for an image (a shared segment,
  // most often) to be made and filled: unscaled, it goes as it is, and the
  // image for the frames to come is made once it is on its way. That image
  // shows no present yet, so the next present fills it whole.
  const bool sameSize = width == frameWidth && height == frameHeight;
  const SoftwareRect whole{0, 0, width, height};
  if (ShowsLentFrame(window, width, height)) {
    WindowPicture& lent = X().framePicture;
    PutPicture(window, lent, whole, x, y);
    lent.shownPresent = SoftwarePresentCount();
    window.needsPaint = false;
    return;
  }
  if (sameSize && window.picture.image == nullptr &&
      PutFrameAsItIs(window, frame, width, height, x, y)) {
    window.needsPaint = false;
    EnsurePicture(window, width, height);
    return;
  }
  if (!EnsurePicture(window, width, height)) return;
  WindowPicture& picture = window.picture;
  FinishSharedPuts(picture);
  FillPicture(window, frame, frameWidth, frameHeight, whole);
  picture.shownPresent = SoftwarePresentCount();
  picture.frameWidth = frameWidth;
  picture.frameHeight = frameHeight;
  PutPicture(window, picture, whole, x, y);
  window.needsPaint = false;
}

// What one put request costs, in pixels put: where the rectangles spare
// fewer pixels than their requests cost, they go as the one around them
// all. Measured at 1920x1080 on Xvfb with shared memory: battle frames put
// as their rectangles cost the X server 0.10-0.14 ms of CPU a frame for any
// cost from 1,000 to 4,000 pixels, against 0.55 ms put as one rectangle.
constexpr int64_t PutRequestPixels = 2000;

// What a present's writes and puts go by (PresentChanges).
struct ChangeTarget {
  SaverWindow* window;
  WindowPicture* picture;
  std::vector<SoftwareRect>* puts;
  const uint32_t* frame;
  int32_t frameWidth;
  int32_t frameHeight;
  int32_t x;
  int32_t y;
};

// Writes and puts only the parts of the picture that the last present
// changed, when the window's image holds the frame of the present before it
// at the same size and scale: the changed rectangles themselves, or scaled,
// the parts of the picture that read them (bit for bit what scaling the
// whole frame gives). The frame drawn in a shared image is put from there,
// with nothing written. False when it cannot, and the whole frame must go.
bool PutChanges(SaverWindow& window, const uint32_t* frame, int32_t frameWidth, int32_t frameHeight,
                int32_t x, int32_t y, int32_t width, int32_t height) {
  const bool lent = ShowsLentFrame(window, width, height);
  WindowPicture& picture = lent ? X().framePicture : window.picture;
  if (picture.image == nullptr || picture.width != width || picture.height != height ||
      picture.frameWidth != frameWidth || picture.frameHeight != frameHeight ||
      picture.shownPresent < 0 || picture.shownPresent != SoftwarePresentCount() - 1 ||
      picture.layout == PixelLayout::Unsupported) {
    return false;
  }
  if (!lent) FinishSharedPuts(picture);
  std::vector<SoftwareRect>& puts = X().puts;
  puts.clear();
  ChangeTarget target{&window, &picture, &puts, frame, frameWidth, frameHeight, x, y};
  ChangePresenter presenter;
  presenter.context = &target;
  if (!lent) {
    presenter.write = [](void* context, const SoftwareRect& part) {
      const auto& t = *static_cast<const ChangeTarget*>(context);
      FillPicture(*t.window, t.frame, t.frameWidth, t.frameHeight, part);
    };
  }
  // The puts are gathered and sent once all are known, so that the last
  // one asks for the completion.
  presenter.put = [](void* context, const SoftwareRect& rect) {
    static_cast<const ChangeTarget*>(context)->puts->push_back(rect);
    return true;  // a put that fails comes back as an X error
  };
  presenter.putPixels = PutRequestPixels;
  PresentChanges(window.scaler, frameWidth, frameHeight, width, height, SoftwarePresentDamage(),
                 presenter);
  for (size_t k = 0; k < puts.size(); ++k) {
    PutPicture(window, picture, puts[k], x, y, k + 1 == puts.size());
  }
  picture.shownPresent = SoftwarePresentCount();
  return true;
}

// The size the frame is shown at in the window: the surface's window as the
// surface was placed, any other over all of it.
void ShownSize(const SaverWindow& window, int32_t frameWidth, int32_t frameHeight, int32_t& x,
               int32_t& y, int32_t& width, int32_t& height);

SaverWindow* SurfaceWindow() {
  return NumberedWindow(static_cast<Window>(SoftwareSurfaceWindow().window));
}

// Puts what changed since the present before when it can, else the whole
// frame.
void PresentTo(SaverWindow& window, const uint32_t* frame, int32_t frameWidth,
               int32_t frameHeight) {
  if (window.id == 0 || window.lost || window.gc == nullptr) return;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  ShownSize(window, frameWidth, frameHeight, x, y, width, height);
  if (window.needsPaint ||
      !PutChanges(window, frame, frameWidth, frameHeight, x, y, width, height)) {
    PaintWindow(window);
  }
}

void OnPresent(const uint32_t* frame, int32_t frameWidth, int32_t frameHeight, void*) {
  SaverWindow* window = SurfaceWindow();
  if (window == nullptr) return;
  PresentTo(*window, frame, frameWidth, frameHeight);
  XFlush(X().display);
}

void ShownSize(const SaverWindow& window, int32_t frameWidth, int32_t frameHeight, int32_t& x,
               int32_t& y, int32_t& width, int32_t& height) {
  x = 0;
  y = 0;
  width = window.width;
  height = window.height;
  if (&window == SurfaceWindow()) {
    const SoftwareSurfacePlacement placement = SoftwareSurfaceWindow();
    x = placement.x;
    y = placement.y;
    width = frameWidth;
    height = frameHeight;
    if (placement.stretch) {
      width = window.width - placement.x - placement.rightOffset;
      height = window.height - placement.y - placement.bottomOffset;
    }
  }
}

}  // namespace

void InstallPresenter() {
  SetSoftwarePresentHook(OnPresent, nullptr);
  SetSoftwareFrameStore(SoftwareFrameStore{LendFrame, TakeBackFrame, BeforeDrawing, nullptr});
}

void PaintWindow(SaverWindow& window) {
  const uint32_t* frame = SoftwareFramePixels();
  if (frame == nullptr || SoftwarePresentCount() == 0) return;
  const int32_t frameWidth = FrameWidth();
  const int32_t frameHeight = FrameHeight();
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  ShownSize(window, frameWidth, frameHeight, x, y, width, height);
  PutFrame(window, frame, frameWidth, frameHeight, x, y, width, height);
}

void PaintExposedWindows() {
  bool painted = false;
  for (SaverWindow& window : X().windows) {
    if (window.id == 0 || !window.needsPaint) continue;
    window.needsPaint = false;
    PaintWindow(window);
    painted = true;
  }
  if (painted) XFlush(X().display);
}

void ReleasePicture(SaverWindow& window) {
  WindowPicture& picture = window.picture;
  if (picture.image == nullptr) return;
  if (picture.shared) {
    ReleaseShared(picture);
    return;
  }
  XDestroyImage(picture.image);
  picture = WindowPicture{};
}

void FinishSharedPuts(const WindowPicture& picture) {
  if (!picture.shared || picture.putSerial == 0) return;
  // Replies and events (a put's completion) carry the serial the server has
  // handled; until it has got past the last put, a round trip: requests are
  // handled in order, so every put sent before it has been read.
  Display* display = X().display;
  if (LastKnownRequestProcessed(display) >= picture.putSerial) return;
  // Most often the completion has come meanwhile and only waits to be read.
  XEventsQueued(display, QueuedAfterReading);
  if (LastKnownRequestProcessed(display) >= picture.putSerial) return;
  XSync(display, False);
}

}  // namespace velmora::x11

namespace velmora {

void MirrorToSecondaryDesktops(std::span<const DesktopRect> desktops) {
  x11::State& x = x11::X();
  const uint32_t* frame = SoftwareFramePixels();
  if (x.display == nullptr || desktops.size() < 2 || frame == nullptr) return;
  for (size_t i = 1; i < desktops.size() && i < static_cast<size_t>(x11::MaxWindows); ++i) {
    x11::SaverWindow& window = x.windows[i];
    if (window.id == 0) continue;  // its window failed to open
    x11::PresentTo(window, frame, FrameWidth(), FrameHeight());
  }
  XFlush(x.display);
}

}  // namespace velmora
