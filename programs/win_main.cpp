// The Windows entry point: everything happens in SaverMain.
#include <windows.h>

#include "shell/saver_main.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { velmora::SaverMain(); }
