// The X11 platform's own state, shared by its parts: the display
// (x11_platform.cpp), the windows (x11_windows.cpp), the events
// (x11_events.cpp), the wait and its timers (x11_loop.cpp), the monitors
// (x11_monitors.cpp), input and cursor (x11_input.cpp), and the presenting
// of the software renderer's frame (x11_present.cpp).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/timers.h"
#include "platform/saver_platform.h"
#include "platform/x11/pixel_format.h"
#include "raster/damage.h"
#include "raster/frame_scale.h"

namespace velmora::x11 {

inline constexpr int32_t MaxWindows = 64;

// The picture of one window as it goes to the server: a shared-memory image
// when the server can read our memory, else a plain one sent over the wire.
struct WindowPicture {
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool shared = false;
  int32_t width = 0;
  int32_t height = 0;
  PixelLayout layout = PixelLayout::Unsupported;
  PixelTables tables;
  // The present whose frame the image holds, scaled from a frame of
  // frameWidth x frameHeight (-1: none such), so that the next present needs
  // to write and put only what changed since.
  int64_t shownPresent = -1;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  // The request serial of the image's last shared put: it is not written
  // again before the server has read that far.
  unsigned long putSerial = 0;
};

struct SaverWindow {
  Window id = 0;  // 0: not open
  WindowStyle style = WindowStyle::Popup;
  bool lost = false;        // destroyed, or the server says it no longer exists
  bool mapped = false;      // viewable, as far as the events tell
  bool obscured = false;    // fully covered by other windows
  bool needsPaint = false;  // exposed or resized since it was last painted
  int32_t width = 0;
  int32_t height = 0;
  Visual* visual = nullptr;
  int32_t depth = 0;
  GC gc = nullptr;
  WindowPicture picture;
  FrameScaler scaler;
  std::vector<uint32_t> staging;  // the scaled frame before conversion
};

struct State {
  Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  std::string problem;  // why the last thing that could fail failed

  // What the server offers.
  bool shmUsable = false;  // MIT-SHM, and the server shares our memory
  int shmOpcode = 0;
  bool shmFailed = false;  // an error came back for a MIT-SHM request
  bool fixes = false;      // XFixes 4: the cursor can be hidden
  bool randr15 = false;
  int randrEventBase = -1;  // -1: no RandR
  bool randr12 = false;     // its CRTC and output events
  bool xinerama = false;
  int xiOpcode = 0;  // XInput 2 raw events; 0 without
  bool screenSaverInfo = false;

  // The visual our own windows use.
  Visual* visual = nullptr;
  int32_t depth = 0;
  Colormap colormap = 0;
  bool ownColormap = false;
  uint32_t blackPixel = 0;

  Atom wmProtocols = 0;
  Atom wmDeleteWindow = 0;
  Atom netWmName = 0;
  Atom utf8String = 0;

  SaverWindow windows[MaxWindows];
  // The shared image the renderer draws its frame in, when the server can
  // read our memory and the surface's window takes the frame's own words
  // (x11_present.cpp): the frame is put from it with no copy.
  WindowPicture framePicture;
  std::vector<SoftwareRect> puts;  // a present's puts, gathered (x11_present.cpp)
  int32_t originX = 0;             // the primary monitor's corner on the screen
  int32_t originY = 0;

  // Whether anything of the battle can be seen: DPMS powers the monitors
  // down without an event, so it is asked about at a low rate.
  bool dpms = false;
  bool monitorsOff = false;
  int64_t sightCheckAt = 0;  // monotonic nanoseconds of the next DPMS question
  bool paused = false;       // the ticks wait until the battle is seen again

  bool tickedLast = false;  // the last event WaitEvent reported was a tick
  bool closePending = false;
  bool watchingMonitors = false;  // RandR events selected, for Show's windows
  bool desktopsPending = false;   // a RandR event came that WaitEvent has not reported

  // Input for the idle rule.
  bool watchingInput = false;
  uint32_t inputActivity = 0;
  bool haveIdleReading = false;
  int64_t idleReadAt = 0;  // monotonic milliseconds after the last reading

  bool cursorHidden = false;
  Cursor blankCursor = 0;
  bool keyboardGrabbed = false;
};

State& X();

// What the visual's pixels look like in an image of the given depth.
PixelFormat DescribeVisual(Visual* visual, int32_t depth);

// The numbered window of that id, or null.
SaverWindow* NumberedWindow(Window id);
int32_t NumberOf(const SaverWindow& window);
// Releases the window's picture and GC, and destroys the window unless it
// was adopted, which gets its own background back.
void ReleaseWindow(SaverWindow& window);

// --- events (x11_events.cpp) ----------------------------------------------

// Handles one event and says what WaitEvent reports for it.
EventKind HandleEvent(XEvent& event);
// Handles every event already read (and with `read`, what the connection
// has besides), without reporting them; a close or a change of the monitors
// stays pending for WaitEvent.
void TakeQueuedEvents(bool read);

// Popup windows cover the monitors, so they follow them: RandR tells when
// one is switched on or off or the layout changes (x11_monitors.cpp).
void WatchMonitors();
// The invisible cursor (x11_input.cpp).
Cursor BlankCursor();

// --- presenting (x11_present.cpp) -----------------------------------------

// Routes the software renderer's presents to the window the surface was
// opened on, and lends it a shared image to draw its frame in.
void InstallPresenter();
// Shows the last presented frame on the window: the surface's window gets it
// as the surface was placed, any other numbered window scaled over all of
// it. Nothing before the first present, or on a lost or empty window.
void PaintWindow(SaverWindow& window);
// Paints every window that was exposed or resized since it was painted.
void PaintExposedWindows();
// Releases the window's image (and its shared segment).
void ReleasePicture(SaverWindow& window);
// Waits until the server has read every put of the picture's shared image.
void FinishSharedPuts(const WindowPicture& picture);

}  // namespace velmora::x11
