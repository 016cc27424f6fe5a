// The software frame as a web page puts it on a canvas: the 0x00RRGGBB words
// turned into the R, G, B, A bytes of an ImageData, which the page reads
// straight out of the program's memory.
//
// Only a presented frame is handed to the page, and at most once: the
// present hook marks a new picture and TakeCanvasPicture converts it when
// the page asks, so ticks that run between two animation frames cost no
// conversion of their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Writes `count` pixels of `frame` as the bytes R, G, B, 255 each.
void FrameToCanvasBytes(const uint32_t* frame, size_t count, uint8_t* rgba);

// Makes room for the bytes of a width x height frame and starts watching
// the software backend's presents. False (and nothing watched) when the
// memory cannot be had.
bool OpenCanvasFrame(int32_t width, int32_t height);
// Stops watching and frees the bytes.
void CloseCanvasFrame();

// The bytes of the newest presented frame, width * height * 4 of them, when
// one was presented since the last call; nullptr otherwise, and when the
// software frame is missing or of another size than the canvas frame.
const uint8_t* TakeCanvasPicture();

}  // namespace velmora
