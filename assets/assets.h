// The eight images the battle draws, compiled into the binary as PNG data.
// Each image is handed over with its exact length; nothing is read from disk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

struct EmbeddedImage {
  const uint8_t* data;
  size_t size;
};

struct BattleImages {
  EmbeddedImage background;  // 1920x1080 RGB starfield
  EmbeddedImage particle;    // 64x64 RGBA flame on black
  EmbeddedImage ships[5];    // 96x96 RGBA, kinds 1 to 5
  EmbeddedImage shot;        // 32x32 RGBA glowing dot
};

const BattleImages& EmbeddedImages();

}  // namespace velmora
