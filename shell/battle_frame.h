// The battle as the shell runs it: start-up (starfield, sprites, twelve
// ships) and one frame per timer tick, drawn through the render facility.
//
// One tick, in order: the starfield is copied over the whole frame, every
// ship and shot moves, the quad pass opens, shots then ships are drawn,
// particles step and are drawn additively, the pass closes and the frame is
// presented.
#pragma once

#include <cstdint>

#include "assets/assets.h"
#include "base/quad_draw.h"
#include "battle/battle.h"
#include "platform/render.h"  // NoId

namespace velmora {

struct BattleScene {
  Battle battle;
  SpriteId backgroundSprite = NoId;  // until decoded
  QuadDrawList draws;                // reused every tick
};

// Turns smoothing on, decodes the starfield, copies it into the frame and
// presents it: the first picture. Needs an open render surface.
void ShowStarfield(BattleScene& scene, const BattleImages& images);
// Loads the particle sprite, the five ship slots and the shot slot.
void LoadBattleSprites(BattleScene& scene, const BattleImages& images);
// Spawns the twelve ships into a frame of width x height and turns particles on.
void StartBattle(BattleScene& scene, int32_t width, int32_t height, RandomSource random);
// The whole start-up where nothing waits between its steps (headless frames,
// the web page): ShowStarfield, LoadBattleSprites, then StartBattle. The
// same random source and frame size give the same battle in every program.
void StartBattleScene(BattleScene& scene, const BattleImages& images, int32_t width, int32_t height,
                      RandomSource random);
// Covers the frame with the starfield, tiled from the top-left corner.
void DrawStarfield(const BattleScene& scene);
// One tick: draw, advance and present.
void RunFrame(BattleScene& scene);

}  // namespace velmora
