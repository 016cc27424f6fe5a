// The battle: ships and shots in `Objects`, explosion particles in
// `Particles`, stepped once per tick. All of its state lives in one Battle
// record handed to every call; it makes no platform call. Drawing is handed
// out as quad draws (base/quad_draw.h) which the shell replays.
#pragma once

#include <cstdint>

#include "base/quad_draw.h"
#include "base/random.h"
#include "base/sprite_slot.h"
#include "battle/object_list.h"

namespace velmora {

// The 16-bit fields are deliberate: a particle keeps the low 16 bits of
// what it is given (id, life, rotation), as its record always has.
struct Particle {
  float x;
  float y;
  int16_t sprite;  // the quad id (not a sprite id) it is drawn with: ParticleSprite (0)
  float vx;
  float vy;
  int16_t life;
  float width;
  float height;
  float widthStep;
  float heightStep;
  float opacity;
  float opacityStep;
  int16_t rotation;
};

// Ships and shots share one record; kind > 0 is a ship (colour 1 to 5),
// kind 0 a shot.
struct SpaceObject {
  float x;
  float y;
  float angle;
  float kind;  // a float on purpose: a shot is exactly 0.0, a ship's colour is kind rounded
  int32_t targetX;
  int32_t targetY;
  int32_t fireCounter;
  int32_t hit;
  int32_t opacity;
};

inline constexpr int32_t ParticleSprite = 0;

// What the battle draws with: the sprite slots and quad ids loaded at set-up.
struct BattleSprites {
  SpriteSlot shipSlots[5];  // kinds 1 to 5
  SpriteSlot shotSlot;
};

struct Battle {
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  RandomSource random{};
  BattleSprites sprites{};

  ObjectList<SpaceObject> objects;
  ObjectList<Particle> particles;
  int16_t particlesEnabled = 0;
  int16_t particleBoundsWidth = 0;
  int16_t particleBoundsHeight = 0;
};

// --- particles --------------------------------------------------------------

void EnableParticles(Battle& battle, int32_t width, int32_t height);
void DisableParticles(Battle& battle);
void ClearParticles(Battle& battle);
void ShutdownParticles(Battle& battle);
void AddParticle(Battle& battle, int32_t sprite, int32_t x, int32_t y, int32_t life, float width,
                 float height, float vx, float vy, float widthStep, float heightStep, float opacity,
                 float opacityStep, int32_t rotation);
void SpawnExplosion(Battle& battle, int32_t x, int32_t y);
// Moves, grows, fades and culls every particle, oldest first, appending one
// quad draw per particle between the additive and the normal blend pair.
// Returns without touching `draws` unless particles are enabled.
void StepParticles(Battle& battle, QuadDrawList& draws);

// --- ships and shots ----------------------------------------------------------

float Distance(float x1, float y1, float x2, float y2);
float HeadingTo(float x1, float y1, float x2, float y2);
int32_t TurnDirection(float desired, float current);
// One tick of steering: snap onto a desired heading strictly within 4 degrees,
// else turn 2 degrees the shorter way and wrap into 0 to 360.
float SteerHeading(float angle, float desired);
void SpawnShip(Battle& battle);
void SpawnShot(Battle& battle, int32_t x, int32_t y, float angle);
void UpdateObjects(Battle& battle);
// Appends the draws of all shots, then all ships.
void DrawObjects(Battle& battle, QuadDrawList& draws);

}  // namespace velmora
