// The Windows entry point: hands the command line's text, and the system's
// lower-casing for its mode letter, to the saver (shell/windows_saver.h).
#include <windows.h>

#include "shell/windows_saver.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const char* line = GetCommandLineA();
  velmora::SaverMain(line != nullptr ? line : "", [](char* text) { CharLowerA(text); });
}
