// Explosion particles: 41 per explosion, each a copy of the fire image that
// drifts, grows and fades out over 50 ticks, drawn additively so that
// overlapping particles build up a bright glow.
#include <algorithm>

#include "base/float_math.h"
#include "battle/battle.h"

namespace velmora {

namespace {

constexpr int32_t ExplosionParticles = 41;
constexpr int32_t ParticleLife = 75;
constexpr float ParticleSize = 64.0f;
constexpr float ParticleGrowth = 0.25f;
constexpr float ParticleOpacity = 200.0f;
constexpr float ParticleFade = -4.0f;
constexpr float CullMargin = 50.0f;

// Frame sizes are kept in 16 bits; a frame wider than that saturates rather
// than wrapping to a negative bound that would cull every particle at once.
int16_t Saturate16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767));
}

}  // namespace

void EnableParticles(Battle& battle, int32_t width, int32_t height) {
  battle.particlesEnabled = 1;
  battle.particleBoundsWidth = Saturate16(width);
  battle.particleBoundsHeight = Saturate16(height);
}

void DisableParticles(Battle& battle) { battle.particlesEnabled = 0; }

void ClearParticles(Battle& battle) {
  RewindList(battle.particles);
  while (MoveNext(battle.particles) != nullptr) RemoveCurrent(battle.particles);
}

void ShutdownParticles(Battle& battle) {
  ClearParticles(battle);
  DisableParticles(battle);
}

void AddParticle(Battle& battle, int32_t sprite, int32_t x, int32_t y, int32_t life, float width,
                 float height, float vx, float vy, float widthStep, float heightStep, float opacity,
                 float opacityStep, int32_t rotation) {
  Particle& p = *AddAfterCurrent(battle.particles);
  p.sprite = static_cast<int16_t>(sprite);
  p.x = static_cast<float>(x);
  p.y = static_cast<float>(y);
  p.life = static_cast<int16_t>(life);
  p.width = width;
  p.height = height;
  p.vx = vx;
  p.vy = vy;
  p.widthStep = widthStep;
  p.heightStep = heightStep;
  p.opacity = opacity;
  p.opacityStep = opacityStep;
  // The random angle is drawn last, after every other field is set.
  p.rotation = static_cast<int16_t>(rotation < 0 ? RandomInt(battle.random, 360) : rotation);
}

void SpawnExplosion(Battle& battle, int32_t x, int32_t y) {
  for (int32_t i = 0; i < ExplosionParticles; ++i) {
    // Draw order is part of the behaviour: vy, vx, y offset, x offset, then
    // the rotation inside AddParticle.
    const float vy = static_cast<float>(RandomInt(battle.random, 2)) - 1.0f;
    const float vx = static_cast<float>(RandomInt(battle.random, 2)) - 1.0f;
    const int32_t py = y + RandomInt(battle.random, 32) - 16;
    const int32_t px = x + RandomInt(battle.random, 32) - 16;
    AddParticle(battle, ParticleSprite, px, py, ParticleLife, ParticleSize, ParticleSize, vx, vy,
                ParticleGrowth, ParticleGrowth, ParticleOpacity, ParticleFade, -1);
  }
}

void StepParticles(Battle& battle, QuadDrawList& draws) {
  if (battle.particlesEnabled != 1) return;
  draws.push_back(BlendDraw(BlendSrcAlpha, BlendDestAlpha));

  const float boundsWidth = static_cast<float>(battle.particleBoundsWidth);
  const float boundsHeight = static_cast<float>(battle.particleBoundsHeight);
  RewindList(battle.particles);
  while (Particle* p = MoveNext(battle.particles)) {
    bool remove = false;
    // Bounds are tested on the position before this tick's move.
    if (p->y < -CullMargin || p->y > boundsHeight + CullMargin) remove = true;
    if (p->x < -CullMargin || p->x > boundsWidth + CullMargin) remove = true;

    p->life = static_cast<int16_t>(p->life - 1);
    if (p->life < 0) remove = true;

    p->x += p->vx;
    p->y += p->vy;
    p->width += p->widthStep;
    p->height += p->heightStep;
    if (p->width < 1.0f || p->height < 1.0f) remove = true;

    // Only an exact zero ends the fade; stepping past zero does not.
    p->opacity += p->opacityStep;
    if (p->opacity == 0.0f) remove = true;

    // A marked particle is still drawn once more in the tick that marks it.
    QuadDraw draw{};
    draw.kind = QuadDrawKind::Quad;
    draw.quad = p->sprite;
    draw.degrees = static_cast<float>(p->rotation);
    draw.width = RoundToInt(p->width);
    draw.height = RoundToInt(p->height);
    draw.x = RoundToInt(p->x - p->width / 2.0f);
    draw.y = RoundToInt(p->y - p->height / 2.0f);
    draw.opacity = RoundToInt(p->opacity);
    draws.push_back(draw);

    if (remove) RemoveCurrent(battle.particles);
  }

  draws.push_back(BlendDraw(BlendSrcAlpha, BlendInvSrcAlpha));
}

}  // namespace velmora
