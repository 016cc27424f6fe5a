/*
 * Collects the eight images linked into the binary into one BattleImages record and hands out the
 * same reference on every call.
 */
#include "assets/assets.h"

namespace velmora {

namespace embedded {
// Declares the data array and the length that are linked in for each named image.
#define VELMORA_DECLARE_IMAGE(name) \
  extern const uint8_t name##Data[]; \
  extern const size_t name##Size;
VELMORA_DECLARE_IMAGE(Background)
VELMORA_DECLARE_IMAGE(Particle)
VELMORA_DECLARE_IMAGE(Ship1)
VELMORA_DECLARE_IMAGE(Ship2)
VELMORA_DECLARE_IMAGE(Ship3)
VELMORA_DECLARE_IMAGE(Ship4)
VELMORA_DECLARE_IMAGE(Ship5)
VELMORA_DECLARE_IMAGE(Shot)
#undef VELMORA_DECLARE_IMAGE
}  // namespace embedded

const BattleImages& EmbeddedImages() {
  using namespace embedded;
  // Built once, on the first call; the brace order follows the record's fields: background,
  // particle, ships 1 to 5, shot.
  static const BattleImages images = {
      {BackgroundData, BackgroundSize},
      {ParticleData, ParticleSize},
      {{Ship1Data, Ship1Size},
       {Ship2Data, Ship2Size},
       {Ship3Data, Ship3Size},
       {Ship4Data, Ship4Size},
       {Ship5Data, Ship5Size}},
      {ShotData, ShotSize},
  };
  return images;
}

}  // namespace velmora
