// What the software backend shows to its readers: the frame in memory.
//
// The frame is FrameWidth() x FrameHeight() words, row-major with no padding,
// each 0x00RRGGBB (the top byte is always 0; the frame has no alpha and reads
// as opaque). PresentFrame changes nothing in it; a headless program reads it
// after each present, or registers a present hook to be called with it.
#pragma once

#include <cstdint>

namespace velmora {

// The frame's pixels, or nullptr when no render surface is open.
const uint32_t* SoftwareFramePixels();

// Called by PresentFrame with the frame (never with a closed surface).
using SoftwarePresentHook = void (*)(const uint32_t* pixels, int32_t width, int32_t height,
                                     void* context);
// Installs the hook (nullptr removes it). It survives CloseRenderSurface.
void SetSoftwarePresentHook(SoftwarePresentHook hook, void* context);
// How many times PresentFrame has run on an open surface since it was opened.
int64_t SoftwarePresentCount();

// The quad spans are drawn with SSE2 where the build has it. Turning that
// off makes every span take the plain scalar route, which computes the same
// bits; tests use it to check that the two agree. On by default.
void SetSoftwareVectorSpans(bool on);

}  // namespace velmora
