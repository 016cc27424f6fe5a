// The software frame as a web page puts it on a canvas: the 0x00RRGGBB words
// turned into the R, G, B, A bytes of an ImageData, which the page reads
// straight out of the program's memory.
//
// Only a presented frame is handed to the page, and at most once: the
// present hook marks a new picture and gathers what the present changed
// (the software backend's present damage), and TakeCanvasPicture converts
// just those parts when the page asks, so ticks that run between two
// animation frames cost no conversion of their own, and a frame converts
// and uploads only the few parts of it the battle changed. The canvas
// bytes keep the rest from the pictures before.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Writes `count` pixels of `frame` as the bytes R, G, B, 255 each.
void FrameToCanvasBytes(const uint32_t* frame, size_t count, uint8_t* rgba);

// Makes room for the bytes of a width x height frame and starts watching
// the software backend's presents; the first picture is the whole frame.
// False (and nothing watched) when the memory cannot be had.
bool OpenCanvasFrame(int32_t width, int32_t height);
// Stops watching and frees the bytes.
void CloseCanvasFrame();

// The bytes of the newest presented frame, width * height * 4 of them, when
// one was presented since the last call (or the whole frame was asked for);
// nullptr otherwise, and when the software frame is missing or of another
// size than the canvas frame. Only the parts CanvasPictureRects names are
// new; the rest holds what earlier pictures handed over, which is what the
// canvas shows there.
const uint8_t* TakeCanvasPicture();

// The parts of the frame the last picture changed, to be put on the canvas:
// the count, then x, y, width, height of each. They lie within the frame
// and may overlap; the whole frame when the picture asked for it.
const int32_t* CanvasPictureRects();

// The next picture is the whole frame, even when nothing was presented
// since the last one: for a canvas that must be drawn afresh (a page seen
// again, a canvas whose contents the browser dropped).
void ShowWholeCanvas();

}  // namespace velmora
