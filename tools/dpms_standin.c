/* Answers for libXext's two DPMS calls that velmora makes, for X servers
 * that have no DPMS (Xvfb, Xorg's dummy driver): preloaded into velmora
 * (LD_PRELOAD), it says the server has DPMS, enabled, with the monitors at
 * the level written in the file that VELMORA_DPMS_STANDIN names: "off" powers
 * them down, anything else (or no file) keeps them on. The X11 suite and the
 * benchmark power the monitors down with it where no server here can.
 *
 * Each answer makes one round trip to the server, as the real request does,
 * so the program's waking and waiting stay what they are on real hardware. */
#include <X11/Xlib.h>
#include <X11/Xmd.h>
#include <X11/extensions/dpms.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

Bool DPMSQueryExtension(Display* display, int* event_base, int* error_base) {
  (void)display;
  *event_base = 0;
  *error_base = 0;
  return True;
}

Status DPMSInfo(Display* display, CARD16* power_level, BOOL* state) {
  char word[8] = "";
  const char* path = getenv("VELMORA_DPMS_STANDIN");
  FILE* file = path ? fopen(path, "r") : NULL;
  if (file) {
    if (!fgets(word, sizeof word, file)) word[0] = '\0';
    fclose(file);
  }
  XSync(display, False);
  *power_level = strncmp(word, "off", 3) == 0 ? DPMSModeOff : DPMSModeOn;
  *state = True;
  return 1;
}
