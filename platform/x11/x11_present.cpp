// Presenting the software renderer's frame on X11 windows: the frame is
// scaled to the window (frame_scale.h), written in the window's pixel format
// (pixel_format.h) into an image, and put with MIT-SHM when the server can
// read our memory, else with a plain XPutImage. At the frame's own size a
// present writes and puts only the rectangles the renderer reports changed
// since the present before (software_frame.h). The first picture of a window
// goes straight from the frame's memory when it needs neither scaling nor
// conversion.
//
// Shared segments are marked for removal as soon as the server has attached
// them, so the system frees them when both sides let go, however the
// program ends. A shared image is not written again before the server has
// finished reading the last put of it.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

#include "platform/render.h"
#include "platform/software/software_frame.h"
#include "platform/x11/x11_state.h"

namespace velmora::x11 {

namespace {

bool SharedPutsPending = false;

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
  XImage* image = XCreateImage(x.display, window.visual, static_cast<unsigned>(window.depth),
                               ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 32, 0);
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

// Writes the frame, scaled to width x height, into the picture's image.
void FillPicture(SaverWindow& window, const uint32_t* frame, int32_t frameWidth,
                 int32_t frameHeight, int32_t width, int32_t height) {
  WindowPicture& picture = window.picture;
  auto* data = reinterpret_cast<uint8_t*>(picture.image->data);
  const ptrdiff_t pitch = picture.image->bytes_per_line;
  const bool sameSize = width == frameWidth && height == frameHeight;
  if (picture.layout == PixelLayout::Words) {
    if (sameSize) {
      for (int32_t y = 0; y < height; ++y) {
        std::memcpy(data + y * pitch, frame + static_cast<ptrdiff_t>(y) * frameWidth,
                    static_cast<size_t>(width) * sizeof(uint32_t));
      }
    } else {
      ScaleFrame(window.scaler, frame, frameWidth, frameHeight, frameWidth,
                 reinterpret_cast<uint32_t*>(data), width, height, pitch / 4);
    }
    return;
  }
  const uint32_t* rows = frame;
  ptrdiff_t stride = frameWidth;
  if (!sameSize) {
    window.staging.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    ScaleFrame(window.scaler, frame, frameWidth, frameHeight, frameWidth, window.staging.data(),
               width, height, width);
    rows = window.staging.data();
    stride = width;
  }
  for (int32_t y = 0; y < height; ++y) {
    ConvertRow(rows + y * stride, width, data + y * pitch, picture.tables);
  }
}

// Puts the frame as it is, without a copy, where its words are the window's
// pixels and it is not scaled: an image header over the frame's own memory
// goes over the wire (XPutImage has sent or buffered it all on return).
// False when the formats differ.
bool PutFrameAsItIs(SaverWindow& window, const uint32_t* frame, int32_t width, int32_t height,
                    int32_t x, int32_t y) {
  State& state = X();
  XImage* image = XCreateImage(state.display, window.visual, static_cast<unsigned>(window.depth),
                               ZPixmap, 0, reinterpret_cast<char*>(const_cast<uint32_t*>(frame)),
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                               width * 4);
  if (image == nullptr) return false;
  const bool words = LayoutOf(FormatOfImage(window, *image)) == PixelLayout::Words &&
                     image->bytes_per_line == width * 4;
  if (words) {
    XPutImage(state.display, window.id, window.gc, image, 0, 0, x, y,
              static_cast<unsigned>(width), static_cast<unsigned>(height));
  }
  image->data = nullptr;  // the frame is not the image's to free
  XDestroyImage(image);
  return words;
}

void PutFrame(SaverWindow& window, const uint32_t* frame, int32_t frameWidth,
              int32_t frameHeight, int32_t x, int32_t y, int32_t width, int32_t height) {
  State& state = X();
  if (window.id == 0 || window.lost || window.gc == nullptr || frame == nullptr) return;
  if (width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0) return;
  // A window's first picture need not wait for an image (a shared segment,
  // most often) to be made and filled: unscaled, it goes as it is, and the
  // image for the frames to come is made once it is on its way. That image
  // shows no present yet, so the next present fills it whole.
  const bool sameSize = width == frameWidth && height == frameHeight;
  if (sameSize && window.picture.image == nullptr &&
      PutFrameAsItIs(window, frame, width, height, x, y)) {
    window.needsPaint = false;
    EnsurePicture(window, width, height);
    return;
  }
  if (!EnsurePicture(window, width, height)) return;
  WindowPicture& picture = window.picture;
  if (picture.shared && SharedPutsPending) FinishSharedPuts();
  FillPicture(window, frame, frameWidth, frameHeight, width, height);
  picture.shownPresent =
      width == frameWidth && height == frameHeight ? SoftwarePresentCount() : -1;
  if (picture.shared) {
    XShmPutImage(state.display, window.id, window.gc, picture.image, 0, 0, x, y,
                 static_cast<unsigned>(width), static_cast<unsigned>(height), False);
    SharedPutsPending = true;
  } else {
    XPutImage(state.display, window.id, window.gc, picture.image, 0, 0, x, y,
              static_cast<unsigned>(width), static_cast<unsigned>(height));
  }
  window.needsPaint = false;
}

// What one put request costs, in pixels put: where the rectangles spare
// fewer pixels than their requests cost, they go as the one around them
// all. Measured at 1920x1080 on Xvfb with shared memory: battle frames put
// as their rectangles cost the X server 0.10-0.14 ms of CPU a frame for any
// cost from 1,000 to 4,000 pixels, against 0.55 ms put as one rectangle.
constexpr int64_t PutRequestPixels = 2000;

// Writes and puts only the parts of the frame that the last present
// changed, when the window's image holds the frame of the present before
// it, unscaled. False when it cannot, and the whole frame must go.
bool PutChanges(SaverWindow& window, const uint32_t* frame, int32_t frameWidth,
                int32_t frameHeight, int32_t x, int32_t y) {
  WindowPicture& picture = window.picture;
  if (picture.image == nullptr || picture.width != frameWidth ||
      picture.height != frameHeight || picture.shownPresent < 0 ||
      picture.shownPresent != SoftwarePresentCount() - 1 ||
      picture.layout == PixelLayout::Unsupported) {
    return false;
  }
  SoftwareRect around{};
  const SoftwareDamage puts = SoftwareDamagePuts(SoftwarePresentDamage(), PutRequestPixels, around);
  State& state = X();
  if (picture.shared && SharedPutsPending) FinishSharedPuts();
  auto* data = reinterpret_cast<uint8_t*>(picture.image->data);
  const ptrdiff_t pitch = picture.image->bytes_per_line;
  for (int32_t k = 0; k < puts.count; ++k) {
    const SoftwareRect& r = puts.rects[k];
    for (int32_t row = r.y; row < r.y + r.height; ++row) {
      const uint32_t* from = frame + static_cast<ptrdiff_t>(row) * frameWidth + r.x;
      if (picture.layout == PixelLayout::Words) {
        std::memcpy(data + row * pitch + static_cast<ptrdiff_t>(r.x) * 4, from,
                    static_cast<size_t>(r.width) * sizeof(uint32_t));
      } else {
        ConvertRow(from, r.width,
                   data + row * pitch + static_cast<ptrdiff_t>(r.x) * picture.tables.bytesPerPixel,
                   picture.tables);
      }
    }
    if (picture.shared) {
      XShmPutImage(state.display, window.id, window.gc, picture.image, r.x, r.y, x + r.x, y + r.y,
                   static_cast<unsigned>(r.width), static_cast<unsigned>(r.height), False);
      SharedPutsPending = true;
    } else {
      XPutImage(state.display, window.id, window.gc, picture.image, r.x, r.y, x + r.x, y + r.y,
                static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
    }
  }
  picture.shownPresent = SoftwarePresentCount();
  return true;
}

SaverWindow* SurfaceWindow() {
  const NativeWindow surface = SoftwareSurfaceWindow().window;
  if (surface == 0) return nullptr;
  for (SaverWindow& window : X().windows) {
    if (window.id != 0 && window.id == surface) return &window;
  }
  return nullptr;
}

// A present puts what changed when it can, else the whole frame.
void OnPresent(const uint32_t* frame, int32_t frameWidth, int32_t frameHeight, void*) {
  SaverWindow* window = SurfaceWindow();
  if (window == nullptr) return;
  const SoftwareSurfacePlacement placement = SoftwareSurfaceWindow();
  const bool unscaled =
      !placement.stretch ||
      (window->width - placement.x - placement.rightOffset == frameWidth &&
       window->height - placement.y - placement.bottomOffset == frameHeight);
  if (!(unscaled && !window->lost && window->gc != nullptr && !window->needsPaint &&
        PutChanges(*window, frame, frameWidth, frameHeight, placement.x, placement.y))) {
    PaintWindow(*window);
  }
  XFlush(X().display);
}

}  // namespace

void InstallPresenter() { SetSoftwarePresentHook(OnPresent, nullptr); }

void PaintWindow(SaverWindow& window) {
  const uint32_t* frame = SoftwareFramePixels();
  if (frame == nullptr || SoftwarePresentCount() == 0) return;
  const int32_t frameWidth = FrameWidth();
  const int32_t frameHeight = FrameHeight();
  if (&window == SurfaceWindow()) {
    const SoftwareSurfacePlacement placement = SoftwareSurfaceWindow();
    int32_t width = frameWidth;
    int32_t height = frameHeight;
    if (placement.stretch) {
      width = window.width - placement.x - placement.rightOffset;
      height = window.height - placement.y - placement.bottomOffset;
    }
    PutFrame(window, frame, frameWidth, frameHeight, placement.x, placement.y, width, height);
    return;
  }
  PutFrame(window, frame, frameWidth, frameHeight, 0, 0, window.width, window.height);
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
  State& x = X();
  if (picture.shared) {
    // The server handles the detach after every put sent before it, and its
    // own attachment keeps the segment alive until then.
    XShmDetach(x.display, &picture.segment);
    shmdt(picture.segment.shmaddr);
    picture.image->data = nullptr;  // not ours to free(): it was the segment
  }
  XDestroyImage(picture.image);
  picture = WindowPicture{};
}

void FinishSharedPuts() {
  if (!SharedPutsPending) return;
  // A round trip: the server handles requests in order, so every put sent
  // before it has been read.
  XSync(X().display, False);
  SharedPutsPending = false;
}

}  // namespace velmora::x11

namespace velmora {

void MirrorToSecondaryDesktops(std::span<const DesktopRect> desktops) {
  x11::State& x = x11::X();
  if (x.display == nullptr || desktops.size() < 2) return;
  for (size_t i = 1; i < desktops.size() && i < static_cast<size_t>(x11::MaxWindows); ++i) {
    x11::SaverWindow& window = x.windows[i];
    if (window.id == 0) continue;  // its window failed to open
    x11::PaintWindow(window);
  }
  XFlush(x.display);
}

}  // namespace velmora
