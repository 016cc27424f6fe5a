// A small Win32 program that the Wine tests drive the saver with.
//
//   preview_host host [--size WxH] [--at X,Y] [--start-after MS]
//                     [--close-after MS] [--report-after MS] [--wait MS]
//                     [--stale] -- PROGRAM ARGS...
//     Opens a top-level window whose client area is W x H (default 152x112),
//     painted magenta so that anything drawn into it shows, at X,Y on the
//     screen. Then starts PROGRAM ARGS as one command line, with every
//     "{hwnd}" replaced by the window's handle in decimal and "{hwnd$}" by the
//     handle in hexadecimal after "$". With --stale the window is destroyed
//     before the program starts, so the program gets a handle that names no
//     window. With --close-after the window is destroyed that many
//     milliseconds after the program started. --report-after prints the
//     window's child windows at that time. The host then waits up to --wait
//     milliseconds (default 10000) for the program to end, and prints
//       exit CODE MS    the program's exit code, MS after the window was destroyed
//       exit timeout    the program was still running; it is terminated
//     Exit code: 0 when the program ended, 1 on timeout, 2 on bad usage.
//
//   preview_host find TITLE
//     Describes the top-level window with that exact title: its handle,
//     client area and outer rectangle on the screen, owner, style, the
//     foreground window, the control holding the keyboard focus, and each
//     child control (class, id, rectangle in the client area and on the
//     screen, style, text with bytes outside printable ASCII as \xNN); the
//     controls of a child dialog inside it follow as "inner" lines.
//     Exit code 0 when found, 1 when not.
//
// Everything goes to stdout, one fact a line, flushed at once.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Escaped(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p >= 0x20 && *p < 0x7f && *p != '\\') {
      out += static_cast<char>(*p);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", *p);
      out += buffer;
    }
  }
  return out;
}

std::string Quoted(const char* arg) {
  if (*arg != '\0' && std::strpbrk(arg, " \t\"") == nullptr) return arg;
  return std::string("\"") + arg + "\"";
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

constexpr UINT_PTR kStartTimer = 1;
constexpr UINT_PTR kCloseTimer = 2;
constexpr UINT_PTR kReportTimer = 3;

struct HostState {
  HWND window = nullptr;
  std::string commandLine;
  PROCESS_INFORMATION child = {};
  bool started = false;
  bool destroyed = false;
  DWORD destroyedAt = 0;
  int closeAfter = -1;
  int reportAfter = -1;
};
HostState Host;

BOOL CALLBACK ReportChild(HWND child, LPARAM parent) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(HWND_DESKTOP, reinterpret_cast<HWND>(parent), reinterpret_cast<POINT*>(&rect), 2);
  char title[256] = "";
  GetWindowTextA(child, title, sizeof title);
  DWORD process = 0;
  GetWindowThreadProcessId(child, &process);
  Say("child %lu %ld %ld %ld %ld style=%08lx visible=%d own-process=%d title=%s",
      static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(child)), rect.left, rect.top,
      rect.right - rect.left, rect.bottom - rect.top,
      static_cast<unsigned long>(GetWindowLongA(child, GWL_STYLE)), IsWindowVisible(child) ? 1 : 0,
      process == GetCurrentProcessId() ? 1 : 0, Escaped(title).c_str());
  return TRUE;
}

void StartChild() {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  std::string line = Host.commandLine;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &Host.child)) {
    Say("start-failed %lu", static_cast<unsigned long>(GetLastError()));
    std::exit(2);
  }
  Host.started = true;
  Say("started %s", Host.commandLine.c_str());
  if (Host.window != nullptr) {
    if (Host.closeAfter >= 0)
      SetTimer(Host.window, kCloseTimer, static_cast<UINT>(Host.closeAfter), nullptr);
    if (Host.reportAfter >= 0)
      SetTimer(Host.window, kReportTimer, static_cast<UINT>(Host.reportAfter), nullptr);
  }
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      KillTimer(window, wparam);
      if (wparam == kStartTimer) {
        StartChild();
      } else if (wparam == kCloseTimer) {
        DestroyWindow(window);
      } else if (wparam == kReportTimer) {
        Say("report");
        EnumChildWindows(window, ReportChild, reinterpret_cast<LPARAM>(window));
        Say("report-end");
      }
      return 0;
    case WM_DESTROY:
      if (!Host.destroyed) {
        Host.destroyed = true;
        Host.destroyedAt = GetTickCount();
        Say("destroyed");
      }
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

int RunHost(int argc, char** argv) {
  int width = 152, height = 112, x = 100, y = 100, startAfter = 0, waitMs = 10000;
  bool stale = false;
  int i = 2;
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (std::strcmp(arg, "--") == 0) {
      ++i;
      break;
    } else if (std::strcmp(arg, "--size") == 0 &&
               std::sscanf(value, "%dx%d", &width, &height) == 2) {
      ++i;
    } else if (std::strcmp(arg, "--at") == 0 && std::sscanf(value, "%d,%d", &x, &y) == 2) {
      ++i;
    } else if (std::strcmp(arg, "--start-after") == 0) {
      startAfter = std::atoi(value), ++i;
    } else if (std::strcmp(arg, "--close-after") == 0) {
      Host.closeAfter = std::atoi(value), ++i;
    } else if (std::strcmp(arg, "--report-after") == 0) {
      Host.reportAfter = std::atoi(value), ++i;
    } else if (std::strcmp(arg, "--wait") == 0) {
      waitMs = std::atoi(value), ++i;
    } else if (std::strcmp(arg, "--stale") == 0) {
      stale = true;
    } else {
      Say("usage: bad argument %s", arg);
      return 2;
    }
  }
  if (i >= argc) {
    Say("usage: no program after --");
    return 2;
  }
  for (; i < argc; ++i) {
    if (!Host.commandLine.empty()) Host.commandLine += ' ';
    Host.commandLine += Quoted(argv[i]);
  }

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
  windowClass.lpszClassName = "VelmoraPreviewHost";
  RegisterClassA(&windowClass);

  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT outer = {0, 0, width, height};
  AdjustWindowRect(&outer, style, FALSE);
  Host.window =
      CreateWindowA(windowClass.lpszClassName, "Velmora preview host", style, x + outer.left,
                    y + outer.top, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                    nullptr, windowClass.hInstance, nullptr);
  if (Host.window == nullptr) {
    Say("create-failed %lu", static_cast<unsigned long>(GetLastError()));
    return 2;
  }
  ShowWindow(Host.window, SW_SHOWNORMAL);
  UpdateWindow(Host.window);
  PumpMessages();

  const unsigned long handle = static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(Host.window));
  char decimal[32], hexadecimal[32];
  std::snprintf(decimal, sizeof decimal, "%lu", handle);
  std::snprintf(hexadecimal, sizeof hexadecimal, "$%lX", handle);
  ReplaceAll(Host.commandLine, "{hwnd$}", hexadecimal);
  ReplaceAll(Host.commandLine, "{hwnd}", decimal);
  Say("hwnd %s", decimal);
  POINT corner = {0, 0};
  ClientToScreen(Host.window, &corner);
  RECT client;
  GetClientRect(Host.window, &client);
  Say("client %ld %ld %ld %ld", corner.x, corner.y, client.right, client.bottom);

  if (stale) {
    DestroyWindow(Host.window);
    PumpMessages();
    Host.window = nullptr;
    Say("stale %s window=%d", decimal,
        IsWindow(reinterpret_cast<HWND>(static_cast<UINT_PTR>(handle))) ? 1 : 0);
    StartChild();
  } else if (startAfter > 0) {
    SetTimer(Host.window, kStartTimer, static_cast<UINT>(startAfter), nullptr);
  } else {
    StartChild();
  }

  // Serve the window (its child belongs to the started program) until the
  // program ends, or until the wait after the window's end runs out.
  for (;;) {
    HANDLE waitFor[1] = {Host.child.hProcess};
    const DWORD count = Host.started ? 1 : 0;
    const DWORD result = MsgWaitForMultipleObjects(count, waitFor, FALSE, 20, QS_ALLINPUT);
    if (Host.started && result == WAIT_OBJECT_0) break;
    PumpMessages();
    if (Host.started && Host.destroyed &&
        GetTickCount() - Host.destroyedAt > static_cast<DWORD>(waitMs)) {
      Say("exit timeout");
      TerminateProcess(Host.child.hProcess, 1);
      return 1;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(Host.child.hProcess, &code);
  const long after = Host.destroyed ? static_cast<long>(GetTickCount() - Host.destroyedAt) : -1;
  Say("exit %lu %ld", static_cast<unsigned long>(code), after);
  return 0;
}

BOOL CALLBACK DescribeControl(HWND control, LPARAM parentValue) {
  const HWND parent = reinterpret_cast<HWND>(parentValue);
  // Controls inside a child dialog (a wizard's page) are "inner" ones.
  const char* kind = GetParent(control) == parent ? "control" : "inner";
  char className[64] = "", text[256] = "";
  GetClassNameA(control, className, sizeof className);
  GetWindowTextA(control, text, sizeof text);
  RECT screen, local;
  GetWindowRect(control, &screen);
  local = screen;
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&local), 2);
  Say("%s %s %d %ld %ld %ld %ld screen %ld %ld style=%08lx text=%s", kind, className,
      GetDlgCtrlID(control), local.left, local.top, local.right - local.left,
      local.bottom - local.top, screen.left, screen.top,
      static_cast<unsigned long>(GetWindowLongA(control, GWL_STYLE)), Escaped(text).c_str());
  return TRUE;
}

int RunFind(const char* title) {
  HWND window = FindWindowA(nullptr, title);
  if (window == nullptr) {
    Say("not-found");
    return 1;
  }
  Say("found %lu", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
  POINT corner = {0, 0};
  ClientToScreen(window, &corner);
  RECT client, outer;
  GetClientRect(window, &client);
  GetWindowRect(window, &outer);
  Say("client %ld %ld %ld %ld", corner.x, corner.y, client.right, client.bottom);
  Say("outer %ld %ld %ld %ld", outer.left, outer.top, outer.right - outer.left,
      outer.bottom - outer.top);
  Say("screen %d %d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  Say("owner %lu",
      static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(GetWindow(window, GW_OWNER))));
  Say("style %08lx exstyle %08lx", static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)),
      static_cast<unsigned long>(GetWindowLongA(window, GWL_EXSTYLE)));
  Say("foreground %d", GetForegroundWindow() == window ? 1 : 0);
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  if (GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr) {
    Say("focus %d", info.hwndFocus == window ? -1 : GetDlgCtrlID(info.hwndFocus));
  } else {
    Say("focus none");
  }
  EnumChildWindows(window, DescribeControl, reinterpret_cast<LPARAM>(window));
  return 0;
}

BOOL CALLBACK DescribeMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (GetMonitorInfoA(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    Say("monitor %ld %ld %ld %ld%s", r.left, r.top, r.right - r.left, r.bottom - r.top,
        (info.dwFlags & MONITORINFOF_PRIMARY) != 0 ? " primary" : "");
  }
  return TRUE;
}

BOOL CALLBACK DescribeTitled(HWND window, LPARAM titleValue) {
  char title[256] = "";
  GetWindowTextA(window, title, sizeof title);
  if (!IsWindowVisible(window) ||
      std::strcmp(title, reinterpret_cast<const char*>(titleValue)) != 0) {
    return TRUE;
  }
  RECT outer;
  GetWindowRect(window, &outer);
  Say("window %lu %ld %ld %ld %ld", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)),
      outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top);
  return TRUE;
}

int RunWindows(const char* title) {
  HDC screen = GetDC(nullptr);
  Say("dpi %d", GetDeviceCaps(screen, LOGPIXELSX));
  ReleaseDC(nullptr, screen);
  EnumDisplayMonitors(nullptr, nullptr, DescribeMonitor, 0);
  EnumWindows(DescribeTitled, reinterpret_cast<LPARAM>(title));
  return 0;
}

// Real pixels on a scaled display (SetProcessDPIAware, looked up so that the
// program still starts where it is missing).
void BecomeDpiAware() {
  using Function = BOOL(WINAPI*)();
  HMODULE user32 = GetModuleHandleA("user32.dll");
  if (user32 == nullptr) return;
  auto aware = reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")));
  if (aware != nullptr) aware();
}

}  // namespace

int main(int argc, char** argv) {
  // Plain "\n" line ends, for the shell scripts that read the output.
  _setmode(_fileno(stdout), _O_BINARY);
  BecomeDpiAware();
  if (argc >= 2 && std::strcmp(argv[1], "host") == 0) return RunHost(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "find") == 0) return RunFind(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "windows") == 0) return RunWindows(argv[2]);
  Say("usage: preview_host host [options] -- PROGRAM ARGS... | preview_host find TITLE |"
      " preview_host windows TITLE");
  return 2;
}
