// The battle's invariants over many seeds and frame sizes: the headless tick
// (update, draw, particle step into a quad draw list) run for thousands of
// ticks per battle and checked after every tick.
//
// The bounds follow from the rules, not from what was seen:
//  - Objects: a shot flies straight at 9 pixels a tick and is removed once
//    outside the frame grown by 64 on every side, so it lives at most the
//    longest chord of that rectangle / 9 + 2 ticks. Each of the twelve places
//    in the list fires at most once every 52 ticks (a replacement starts its
//    count afresh), so at most life / 52 + 1 shots per place are in flight.
//  - Particles: a ship explodes at most once a tick per place, 41 particles
//    each, and every particle is removed on its 50th step (its opacity
//    reaches exactly 0), so after a step at most 12 x 41 x 49 remain.
//  - A particle is culled on its position before the move, so one that
//    survives a step lies within the culling bounds (frame + 50) plus one
//    tick of drift (at most 1 pixel per axis).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "battle/battle.h"

namespace velmora {
namespace {

constexpr int32_t Ships = 12;
constexpr int32_t TicksPerBattle = 3000;
constexpr int32_t SeedsPerSize = 24;

struct FrameSize {
  int32_t width;
  int32_t height;
};

void PrintTo(const FrameSize& size, std::ostream* out) { *out << size.width << "x" << size.height; }

std::string SizeName(const ::testing::TestParamInfo<FrameSize>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

size_t MaxObjects(FrameSize size) {
  const double w = size.width + 128.0;
  const double h = size.height + 128.0;
  const auto shotLife = static_cast<size_t>(std::sqrt(w * w + h * h) / 9.0) + 2;
  return Ships * (1 + shotLife / 52 + 1);
}

constexpr size_t MaxParticles = size_t{Ships} * 41 * 49;

template <typename Record>
size_t CountBothWays(const ObjectList<Record>& list) {
  size_t forward = 0;
  for (auto* n = list.first; n != nullptr; n = n->next) ++forward;
  size_t backward = 0;
  for (auto* n = list.last; n != nullptr; n = n->previous) ++backward;
  return forward == backward ? forward : SIZE_MAX;
}

// The broken invariant, or an empty string.
std::string CheckTick(const Battle& battle, const QuadDrawList& draws, FrameSize size) {
  const size_t objects = CountBothWays(battle.objects);
  if (objects != battle.objects.count) return "the object list's links disagree with its count";
  if (objects > MaxObjects(size)) return "too many objects: " + std::to_string(objects);
  const size_t particles = CountBothWays(battle.particles);
  if (particles != battle.particles.count) return "the particle list's links disagree";
  if (particles > MaxParticles) return "too many particles: " + std::to_string(particles);

  int32_t ships = 0;
  for (auto* n = battle.objects.first; n != nullptr; n = n->next) {
    const SpaceObject& o = n->record;
    if (!std::isfinite(o.x) || !std::isfinite(o.y)) return "an object's position is not a number";
    if (!(o.angle >= 0.0f && o.angle <= 360.0f)) return "a heading outside 0 to 360";
    if (o.kind == 0.0f) {
      if (o.opacity != 0) return "a shot with an opacity of its own";
      continue;
    }
    ++ships;
    if (o.kind != std::round(o.kind) || o.kind < 1.0f || o.kind > 5.0f) return "a ship of no kind";
    if (o.opacity < 0 || o.opacity > 255 || o.opacity % 5 != 0) return "a ship's fade off step";
    if (o.fireCounter < 0 || o.fireCounter > 51) return "a ship's fire counter out of range";
    if (o.hit != 0) return "a hit ship still in the list";
  }
  if (ships != Ships) return "not twelve ships but " + std::to_string(ships);

  const float left = -50.0f - 1.0f;
  const float right = static_cast<float>(battle.particleBoundsWidth) + 50.0f + 1.0f;
  const float top = -50.0f - 1.0f;
  const float bottom = static_cast<float>(battle.particleBoundsHeight) + 50.0f + 1.0f;
  for (auto* n = battle.particles.first; n != nullptr; n = n->next) {
    const Particle& p = n->record;
    if (!(p.x >= left && p.x <= right && p.y >= top && p.y <= bottom)) {
      return "a particle outside its bounds at " + std::to_string(p.x) + "," + std::to_string(p.y);
    }
    if (!(p.opacity > 0.0f && p.opacity <= 255.0f)) return "a particle's opacity out of 0..255";
    if (p.life < 0 || !(p.width >= 1.0f && p.height >= 1.0f)) return "a particle past its end";
  }

  // Shots and ships once each, then the particles stepped, between the two
  // blend pairs; every quad's opacity is 0 to 255.
  if (draws.size() < objects + 2 || draws.size() - objects - 2 < particles) {
    return "fewer draws than objects and particles";
  }
  for (size_t i = 0; i < draws.size(); ++i) {
    const QuadDraw& d = draws[i];
    const bool blend = i == objects || i + 1 == draws.size();
    if ((d.kind == QuadDrawKind::Blend) != blend) return "a blend draw out of place";
    if (!blend && (d.opacity < 0 || d.opacity > 255)) return "a drawn opacity out of 0..255";
  }
  return {};
}

class BattleInvariants : public ::testing::TestWithParam<FrameSize> {};

TEST_P(BattleInvariants, HoldAfterEveryTick) {
  const FrameSize size = GetParam();
  for (uint32_t seed = 1; seed <= SeedsPerSize; ++seed) {
    std::mt19937 engine(seed * 2654435761u ^ static_cast<uint32_t>(size.width * 31 + size.height));
    Battle battle;
    battle.screenWidth = size.width;
    battle.screenHeight = size.height;
    battle.random = MersenneSource(engine);
    for (int k = 0; k < 5; ++k) battle.sprites.shipSlots[k] = {96, 96, 48, 48, 10 + k, 20 + k};
    battle.sprites.shotSlot = {32, 32, 16, 16, 30, 31};
    for (int32_t i = 0; i < Ships; ++i) SpawnShip(battle);
    EnableParticles(battle, size.width, size.height);

    QuadDrawList draws;
    for (int32_t tick = 1; tick <= TicksPerBattle; ++tick) {
      UpdateObjects(battle);
      draws.clear();
      DrawObjects(battle, draws);
      StepParticles(battle, draws);
      const std::string broken = CheckTick(battle, draws, size);
      if (!broken.empty()) {
        FAIL() << broken << " (seed " << seed << ", tick " << tick << ")";
      }
    }
    ShutdownParticles(battle);
    EXPECT_EQ(battle.particles.count, 0u);
  }
}

// From a single pixel through preview hosts (152x112 and the 5x frame drawn
// for it) to 4K, with the thin and the waypoint-margin edge cases.
INSTANTIATE_TEST_SUITE_P(Sizes, BattleInvariants,
                         ::testing::Values(FrameSize{1, 1}, FrameSize{2, 3}, FrameSize{49, 49},
                                           FrameSize{50, 50}, FrameSize{1, 1080},
                                           FrameSize{1920, 1}, FrameSize{152, 112},
                                           FrameSize{760, 560}, FrameSize{640, 480},
                                           FrameSize{1280, 720}, FrameSize{1920, 1080},
                                           FrameSize{2560, 1440}, FrameSize{3840, 2160}),
                         SizeName);

}  // namespace
}  // namespace velmora
