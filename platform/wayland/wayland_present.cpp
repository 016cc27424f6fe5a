// Presenting the software renderer's frame on Wayland surfaces: each
// surface has up to three wl_shm buffers in the frame's own words
// (XRGB8888), sized in device pixels (wayland_layout.h). A present writes
// into a buffer the compositor does not hold only what differs there from
// the new picture (the changed rectangles of every present since that
// buffer was last written, scaled to it where the surface's size differs
// from the frame), and damages only what changed since the surface's last
// commit. A surface whose frame callback has not come back (the compositor
// is not showing it) is not written at all; what changes meanwhile waits
// in those lists for its next turn.
//
// The window the frame is drawn for, shown at the frame's own size, needs
// no writing at all: the renderer draws in a wl_shm buffer lent to it
// (frame.h's SoftwareFrameStore), and a present only commits it. Where the
// compositor has let go of that buffer by the next frame (most copy a
// wl_shm buffer as it is committed), the frame is drawn in it again; where
// it still holds it, the frame moves to a free one of the three, and the
// renderer redraws there what differs (sprite.h's MoveFrame).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/render.h"
#include "platform/wayland/wayland_state.h"
#include "raster/damage.h"
#include "raster/frame.h"

namespace velmora::wayland {

namespace {

void OnRelease(void* data, wl_buffer*) { static_cast<Buffer*>(data)->held = false; }

void OnFrameDone(void* data, wl_callback* callback, uint32_t) {
  auto* window = static_cast<SaverWindow*>(data);
  wl_callback_destroy(callback);
  if (window->frame == callback) window->frame = nullptr;
}

const wl_callback_listener FrameListener{OnFrameDone};

void FreeBuffer(Buffer& buffer) {
  if (buffer.buffer != nullptr) wl_buffer_destroy(buffer.buffer);
  if (buffer.pixels != nullptr) munmap(buffer.pixels, buffer.bytes);
  buffer = Buffer{};
}

// A buffer of width x height in shared memory, black. False, with the run
// failed and the reason said, when the memory cannot be had.
bool MakeBuffer(Buffer& buffer, int32_t width, int32_t height) {
  FreeBuffer(buffer);
  State& w = W();
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  const int fd = memfd_create("velmora-frame", MFD_CLOEXEC);
  if (fd < 0) {
    Fail(std::string("cannot make a picture buffer: ") + std::strerror(errno));
    return false;
  }
  // The memory is taken now, so that a full /dev/shm or a memory limit is
  // a failure here and never a SIGBUS when the pixels are written.
  const int reserved = ftruncate(fd, static_cast<off_t>(bytes)) == 0
                           ? posix_fallocate(fd, 0, static_cast<off_t>(bytes))
                           : errno;
  // Mapped whole at once (MAP_POPULATE), not at a fault for each page as
  // the first frame is written: 2,025 faults a 1920x1080 buffer, which on
  // a virtual machine were a large part of the time to the first picture.
  void* memory =
      reserved == 0 ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0)
                    : MAP_FAILED;
  if (memory == MAP_FAILED) {
    const int why = reserved != 0 ? reserved : errno;
    close(fd);
    char size[48];
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    Fail(std::string("cannot make a ") + size + " picture buffer: " + std::strerror(why));
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(w.shm, fd, static_cast<int32_t>(bytes));
  buffer.buffer =
      wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  buffer.pixels = static_cast<uint32_t*>(memory);
  buffer.bytes = bytes;
  buffer.width = width;
  buffer.height = height;
  buffer.wholeStale = true;
  wl_buffer_add_listener(buffer.buffer, &BufferListener, &buffer);
  return true;
}

void AddStale(std::vector<SoftwareRect>& list, bool& whole, const SoftwareRect* rects,
              size_t count) {
  if (whole) return;
  if (list.size() + count > MaxStaleRects) {
    whole = true;
    list.clear();
    return;
  }
  list.insert(list.end(), rects, rects + count);
}

// Writes the part `r` of the buffer from the frame.
void WriteRect(SaverWindow& window, Buffer& buffer, const uint32_t* frame, int32_t frameWidth,
               int32_t frameHeight, const SoftwareRect& r) {
  if (buffer.width == frameWidth && buffer.height == frameHeight) {
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
      const ptrdiff_t at = static_cast<ptrdiff_t>(y) * frameWidth + r.x;
      std::memcpy(buffer.pixels + at, frame + at, static_cast<size_t>(r.width) * 4);
    }
  } else {
    ScaleFrameRect(window.scaler, frame, frameWidth, frameHeight, frameWidth, buffer.pixels,
                   buffer.width, buffer.height, buffer.width, r);
  }
}

// Tells the compositor how the buffers map onto the surface, with the next
// commit, when the plan changed.
void ApplyPlan(SaverWindow& window) {
  if (window.planApplied) return;
  window.planApplied = true;
  if (window.plan.viewport && window.viewport != nullptr) {
    wl_surface_set_buffer_scale(window.surface, 1);
    wp_viewport_set_destination(window.viewport, window.width, window.height);
  } else {
    if (window.viewport != nullptr) wp_viewport_set_destination(window.viewport, -1, -1);
    wl_surface_set_buffer_scale(window.surface, window.plan.bufferScale);
  }
}

// ChooseBuffer (wayland_layout.h) over a surface's or the frame's buffers.
int32_t ChooseAmong(const Buffer (&buffers)[BuffersPerSurface], int32_t width, int32_t height) {
  BufferSlot slots[BuffersPerSurface];
  for (int32_t k = 0; k < BuffersPerSurface; ++k) {
    const Buffer& b = buffers[k];
    slots[k] = BufferSlot{b.buffer != nullptr, b.held, b.width, b.height, b.shown};
  }
  return ChooseBuffer(slots, width, height);
}

// The frame buffer the frame is drawn in, when `window` shows it as it
// is: its surface's window, at the frame's size. Else null.
Buffer* LentBuffer(SaverWindow& window) {
  State& w = W();
  if (w.frameBuffer < 0 || !SoftwareFrameLent()) return nullptr;
  Buffer& buffer = w.frameBuffers[w.frameBuffer];
  const auto number = static_cast<NativeWindow>(&window - w.windows);
  if (SoftwareSurfaceWindow().window != number + 1 || window.plan.width != buffer.width ||
      window.plan.height != buffer.height) {
    return nullptr;
  }
  return &buffer;
}

// Lends the renderer a buffer of the frame's size. The surface opens
// before its window's first configure, so whether the window shows the
// frame at that size is known only as each present comes (LentBuffer);
// where it does not, the frame buffer is memory like the renderer's own
// and the present copies what changed into the window's buffers.
uint32_t* LendFrame(NativeWindow surface, int32_t width, int32_t height, void*) {
  ReleaseFrameBuffers();
  State& w = W();
  if (w.display == nullptr || w.failed || !WindowExists(surface)) return nullptr;
  if (!MakeBuffer(w.frameBuffers[0], width, height)) return nullptr;
  w.frameBuffer = 0;
  return w.frameBuffers[0].pixels;
}

void TakeBackFrame(uint32_t*, void*) { ReleaseFrameBuffers(); }

// The next frame is drawn over the last one where the compositor has let
// go of it; else in a free buffer, which the renderer brings up to date.
uint32_t* BeforeDrawing(uint32_t* pixels, void*) {
  State& w = W();
  if (w.frameBuffer < 0) return pixels;
  const Buffer& current = w.frameBuffers[w.frameBuffer];
  if (!current.held) return pixels;
  const int32_t next = ChooseAmong(w.frameBuffers, current.width, current.height);
  // The compositor holds all three (it has not taken up what was sent for
  // a while): drawing over the one it holds may show a part-drawn frame
  // for a moment, which is better than waiting on it without end.
  if (next < 0) return pixels;
  // Each is made once, at the frame's size, and never made again while
  // the surface is open: the renderer knows them by their memory.
  Buffer& buffer = w.frameBuffers[next];
  if (buffer.buffer == nullptr && !MakeBuffer(buffer, current.width, current.height)) {
    return pixels;
  }
  w.frameBuffer = next;
  return buffer.pixels;
}

// Attaches `buffer` to the window's surface, damages what changed since
// its last commit and commits.
void Commit(SaverWindow& window, Buffer& buffer) {
  ApplyPlan(window);
  wl_surface_attach(window.surface, buffer.buffer, 0, 0);
  if (window.wholeUncommitted) {
    wl_surface_damage_buffer(window.surface, 0, 0, buffer.width, buffer.height);
  } else {
    for (const SoftwareRect& r : window.uncommitted) {
      wl_surface_damage_buffer(window.surface, r.x, r.y, r.width, r.height);
    }
  }
  window.uncommitted.clear();
  window.wholeUncommitted = false;
  if (window.frame == nullptr) {
    window.frame = wl_surface_frame(window.surface);
    wl_callback_add_listener(window.frame, &FrameListener, &window);
  }
  wl_surface_commit(window.surface);
  buffer.held = true;
  window.needsPaint = false;
}

// Writes the surface's next buffer and commits it. Nothing while the
// compositor holds every buffer: the changes wait for the next present.
void Draw(SaverWindow& window) {
  const int32_t width = window.plan.width;
  const int32_t height = window.plan.height;
  if (!window.configured || window.gone || width <= 0 || height <= 0) return;
  if (Buffer* lent = LentBuffer(window)) {
    Commit(window, *lent);
    // The window's own buffers are not needed while it shows the frame's.
    for (Buffer& own : window.buffers) {
      if (own.buffer != nullptr && !own.held) FreeBuffer(own);
    }
    return;
  }
  const int32_t chosen = ChooseAmong(window.buffers, width, height);
  if (chosen < 0) return;
  Buffer& buffer = window.buffers[chosen];
  if (buffer.buffer == nullptr || buffer.width != width || buffer.height != height) {
    if (!MakeBuffer(buffer, width, height)) return;
  }
  const uint32_t* frame = SoftwareFramePixels();
  const int32_t frameWidth = FrameWidth();
  const int32_t frameHeight = FrameHeight();
  if (frame != nullptr && SoftwarePresentCount() > 0) {
    if (buffer.wholeStale) {
      if (buffer.width == frameWidth && buffer.height == frameHeight) {
        std::memcpy(buffer.pixels, frame, buffer.bytes);
      } else {
        ScaleFrame(window.scaler, frame, frameWidth, frameHeight, frameWidth, buffer.pixels,
                   buffer.width, buffer.height, buffer.width);
      }
    } else {
      for (const SoftwareRect& r : buffer.stale) {
        WriteRect(window, buffer, frame, frameWidth, frameHeight, r);
      }
    }
    buffer.stale.clear();
    buffer.wholeStale = false;
    buffer.shown = SoftwarePresentCount();
  }
  Commit(window, buffer);
}

void OnPresent(const uint32_t*, int32_t frameWidth, int32_t frameHeight, void*) {
  State& w = W();
  const SoftwareDamage damage = SoftwarePresentDamage();
  if (w.frameBuffer >= 0) w.frameBuffers[w.frameBuffer].shown = SoftwarePresentCount();
  for (SaverWindow& window : w.windows) {
    if (!window.open || !window.configured || window.gone || window.plan.width <= 0) continue;
    const SoftwareDamage parts = ScaledDamage(window.scaler, frameWidth, frameHeight,
                                              window.plan.width, window.plan.height, damage);
    const SoftwareRect* rects = parts.rects;
    const size_t count = static_cast<size_t>(std::max(0, parts.count));
    for (Buffer& buffer : window.buffers) {
      if (buffer.buffer != nullptr) AddStale(buffer.stale, buffer.wholeStale, rects, count);
    }
    AddStale(window.uncommitted, window.wholeUncommitted, rects, count);
    // Out of sight (its last picture not yet taken up): no drawing.
    if (window.frame == nullptr || window.needsPaint) Draw(window);
  }
  wl_display_flush(w.display);
}

}  // namespace

const wl_buffer_listener BufferListener{OnRelease};

void InstallPresenter() {
  SetSoftwarePresentHook(OnPresent, nullptr);
  SetSoftwareFrameStore(SoftwareFrameStore{LendFrame, TakeBackFrame, BeforeDrawing, nullptr});
}

void PaintWindow(SaverWindow& window) {
  window.wholeUncommitted = true;
  window.uncommitted.clear();
  window.needsPaint = true;
  Draw(window);
  wl_display_flush(W().display);
}

void ReleaseBuffers(SaverWindow& window) {
  for (Buffer& buffer : window.buffers) FreeBuffer(buffer);
}

void ReleaseFrameBuffers() {
  State& w = W();
  for (Buffer& buffer : w.frameBuffers) FreeBuffer(buffer);
  w.frameBuffer = -1;
}

}  // namespace velmora::wayland

namespace velmora {

// Every surface is written by each present already (each at its own size),
// so there is nothing left to copy.
void MirrorToSecondaryDesktops(std::span<const DesktopRect>) {}

}  // namespace velmora
