/*
 * Builds and runs a battle scene over the render layer. StartBattleScene first draws and presents
 * the starfield, then loads the particle, ship and shot sprites, then spawns the ships. RunFrame
 * redraws the starfield and updates objects. It then collects object and particle draws into
 * scene.draws within one quad pass, replays them and presents. scene.draws is per-frame state,
 * emptied at the start of each pass.
 */
#include "shell/battle_frame.h"

#include "platform/render.h"
#include "shell/sprite_loading.h"

namespace velmora {

namespace {
// The number of ships spawned when a battle starts.
constexpr int32_t ShipCount = 12;
}  // namespace

void ShowStarfield(BattleScene& scene, const BattleImages& images) {
  SetQuadSmoothing(1);
  // The PNG decoder is registered before the background is decoded.
  RegisterPngDecoder();
  scene.backgroundSprite =
      DecodeSprite(AnyId, images.background.data, images.background.size, SpriteNoFlags);
  DrawStarfield(scene);
  PresentFrame();
}

void LoadBattleSprites(BattleScene& scene, const BattleImages& images) {
  LoadParticleSprite(images.particle);
  // Ship kinds 0 to 4 each fill their own slot.
  for (int32_t kind = 0; kind < 5; ++kind) {
    LoadSpriteSlot(scene.battle.sprites.shipSlots[kind], images.ships[kind]);
  }
  LoadSpriteSlot(scene.battle.sprites.shotSlot, images.shot);
}

void StartBattle(BattleScene& scene, int32_t width, int32_t height, RandomSource random) {
  Battle& battle = scene.battle;
  battle.screenWidth = width;
  battle.screenHeight = height;
  battle.random = random;
  // Screen size and random source are stored before any ship spawns or particles are enabled.
  for (int32_t i = 0; i < ShipCount; ++i) SpawnShip(battle);
  EnableParticles(battle, width, height);
}

void StartBattleScene(BattleScene& scene, const BattleImages& images, int32_t width, int32_t height,
                      RandomSource random) {
  ShowStarfield(scene, images);
  LoadBattleSprites(scene, images);
  StartBattle(scene, width, height, random);
}

void DrawStarfield(const BattleScene& scene) {
  // Nothing else clears the frame, so the starfield is repeated over frames
  // larger than itself; a frame no larger than it gets exactly one copy.
  // Without a starfield the frame is cleared instead, for the same reason.
  const int32_t tileWidth = SpriteWidth(scene.backgroundSprite);
  const int32_t tileHeight = SpriteHeight(scene.backgroundSprite);
  if (tileWidth <= 0 || tileHeight <= 0) {
    ClearFrame();
    return;
  }
  const int32_t frameWidth = FrameWidth();
  const int32_t frameHeight = FrameHeight();
  // For an 800-wide frame with a 512-wide tile, copies start at x 0 and 512.
  for (int32_t y = 0; y < frameHeight; y += tileHeight) {
    for (int32_t x = 0; x < frameWidth; x += tileWidth) {
      BlitSprite(scene.backgroundSprite, x, y);
    }
  }
}

void RunFrame(BattleScene& scene) {
  DrawStarfield(scene);
  UpdateObjects(scene.battle);
  BeginQuadPass();
  // The draw list is emptied before DrawObjects and StepParticles fill it for this frame's replay.
  scene.draws.clear();
  DrawObjects(scene.battle, scene.draws);
  StepParticles(scene.battle, scene.draws);
  ReplayQuadDraws(scene.draws);
  EndQuadPass();
  PresentFrame();
}

}  // namespace velmora
