// Which render path a backend with more than one (the Windows one: Direct3D
// 9 or software pixels) is told to take by the text of VELMORA_RENDERER, and
// whether a Direct3D 9 device is one the processor emulates, on which the
// software path costs less.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmora {

enum class RendererChoice {
  Automatic,  // the first path that works
  Direct3D9,  // Direct3D 9 only
  Software,   // the software renderer only
};

// "software" and "d3d9", in any case, force a path; anything else, an empty
// or missing value included, leaves the choice to the backend.
inline RendererChoice ParseRendererChoice(std::string_view text) {
  const auto same = [text](std::string_view name) {
    if (text.size() != name.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != name[i]) return false;
    }
    return true;
  };
  if (same("software")) return RendererChoice::Software;
  if (same("d3d9")) return RendererChoice::Direct3D9;
  return RendererChoice::Automatic;
}

// What a Direct3D 9 adapter says of itself (its identifier).
struct AdapterIdentity {
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  std::string_view description;
  std::string_view driver;
};

// True for an adapter known by its identifier to draw on the processor:
// Windows' own rasteriser for machines without a graphics driver (virtual
// machines, remote sessions), and the software OpenGL rasterisers a
// translation layer may pass on by name. A translation layer may also
// present such a rasteriser as a graphics card (Wine names a card of its
// own), so the identifier alone cannot clear an adapter.
inline bool AdapterDrawsOnProcessor(const AdapterIdentity& adapter) {
  constexpr uint32_t MicrosoftVendor = 0x1414;
  constexpr uint32_t BasicRenderDevice = 0x008C;
  if (adapter.vendorId == MicrosoftVendor && adapter.deviceId == BasicRenderDevice) return true;
  const auto holds = [](std::string_view text, std::string_view word) {
    for (size_t start = 0; start + word.size() <= text.size(); ++start) {
      size_t k = 0;
      for (; k < word.size(); ++k) {
        char c = text[start + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k]) break;
      }
      if (k == word.size()) return true;
    }
    return false;
  };
  for (const std::string_view name :
       {"basic render driver", "llvmpipe", "softpipe", "swiftshader"}) {
    if (holds(adapter.description, name) || holds(adapter.driver, name)) return true;
  }
  return false;
}

// Trial frames on a device of its own, on a hidden window of the frame's
// size, drawn and waited for before the surface opens: each clears the back
// buffer and blends a textured quad over the whole of it until some four
// million pixels are drawn. A device with a graphics card of its own leaves
// the processor little more than the calls; one the processor emulates
// spends it on every pixel (Wine's llvmpipe some 10-20 ns a pixel here, so
// 50-450 ms a trial frame; the software renderer blends a pixel in 1-2 ns).
// The bound stays above two ticks of Windows' 15.6 ms CPU clock, so a
// card's device is never judged by a clock tick that happened to fall into
// the trial. The first trial frame, in which the device compiles its
// programs, is not counted.
constexpr int32_t TrialFrames = 2;
constexpr int64_t TrialFramePixels = int64_t{1} << 22;
constexpr int32_t TrialQuadsLeast = 8;
constexpr int32_t TrialQuadsMost = 256;
constexpr int64_t TrialFramesProcessorMicros = 40000;

// How many whole-frame quads a trial frame of width x height blends.
inline int32_t TrialQuadsPerFrame(int32_t width, int32_t height) {
  const int64_t pixels = int64_t{width > 0 ? width : 1} * (height > 0 ? height : 1);
  const int64_t quads = (TrialFramePixels + pixels - 1) / pixels;
  if (quads < TrialQuadsLeast) return TrialQuadsLeast;
  return quads > TrialQuadsMost ? TrialQuadsMost : static_cast<int32_t>(quads);
}

// True when the counted trial frames took so much of the process's CPU
// time that the device draws on the processor.
inline bool TrialFramesDrawOnProcessor(int64_t cpuMicros) {
  return cpuMicros > TrialFramesProcessorMicros;
}

}  // namespace velmora
