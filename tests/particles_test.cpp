// Explosion particles: spawning with the stated order of draws, the step's
// growth and fade, strict bounds, and removal on the 50th step.
#include <gtest/gtest.h>

#include <vector>

#include "battle/battle.h"
#include "tests/scripted_random.h"

namespace velmora {
namespace {

// Each test gets a fresh Battle whose random source is scripted, so draw counts and drawn values
// are fully determined.
struct ParticleFixture : ::testing::Test {
  ScriptedRandom scripted;
  Battle battle;
  QuadDrawList draws;

  // Every draw the battle makes goes through scripted, which also counts the draws for the tests
  // that check them.
  void SetUp() override { battle.random = Source(scripted); }

  std::vector<Particle> All() {
    std::vector<Particle> out;
    // Copies the records from first to last, which is the list's order, so indices follow
    // insertion.
    for (auto* n = battle.particles.first; n != nullptr; n = n->next) out.push_back(n->record);
    return out;
  }

  // One lone particle with the explosion's settings at (x, y).
  Particle& Lone(float x, float y) {
    AddParticle(battle, ParticleSprite, 0, 0, 75, 64.0f, 64.0f, 0.0f, 0.0f, 0.25f, 0.25f, 200.0f,
                -4.0f, 0);
    // The new particle is the list's current record right after AddParticle. Records stay in place
    // as the list grows, so the returned reference remains usable after further adds.
    Particle& p = *CurrentRecord(battle.particles);
    p.x = x;
    p.y = y;
    return p;
  }

  // Keeps only Quad entries and drops the Blend entries that each enabled step also emits.
  std::vector<QuadDraw> QuadsOf(const QuadDrawList& list) {
    std::vector<QuadDraw> out;
    for (const QuadDraw& d : list)
      if (d.kind == QuadDrawKind::Quad) out.push_back(d);
    return out;
  }
};

// Without EnableParticles a step draws nothing and leaves every particle unchanged.
TEST_F(ParticleFixture, DisabledStepTouchesNothing) {
  SpawnExplosion(battle, 100, 100);
  const std::vector<Particle> before = All();
  StepParticles(battle, draws);
  EXPECT_TRUE(draws.empty());
  ASSERT_EQ(All().size(), before.size());
  EXPECT_EQ(All()[0].opacity, before[0].opacity);
}

// Even with no particles, an enabled step emits exactly two Blend entries, with the factor pairs
// (5, 7) and (5, 6).
TEST_F(ParticleFixture, EnabledEmptyStepOnlySetsBothBlendPairs) {
  EnableParticles(battle, 640, 480);
  StepParticles(battle, draws);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].kind, QuadDrawKind::Blend);
  EXPECT_EQ(draws[0].sourceFactor, 5);
  EXPECT_EQ(draws[0].destinationFactor, 7);
  EXPECT_EQ(draws[1].sourceFactor, 5);
  EXPECT_EQ(draws[1].destinationFactor, 6);
}

TEST_F(ParticleFixture, ExplosionDrawsFiveNumbersPerParticleInOrder) {
  // First particle: vy from 2 (+1), vx from 0 (-1), y offset 32 (+16),
  // x offset 0 (-16), rotation 360.
  scripted.outputs = {OutputFor(2, 2), OutputFor(0, 2), OutputFor(32, 32), OutputFor(0, 32),
                      OutputFor(360, 360)};
  scripted.fallback = 0;  // the rest: vy = vx = -1, offsets -16, rotation 0
  SpawnExplosion(battle, 500, 300);
  // 41 particles at five draws each make 205 draws.
  EXPECT_EQ(scripted.draws, 41u * 5u);

  const std::vector<Particle> all = All();
  ASSERT_EQ(all.size(), 41u);
  EXPECT_EQ(all[0].vy, 1.0f);
  EXPECT_EQ(all[0].vx, -1.0f);
  // Traced: y = 300 + 32 - 16 = 316 and x = 500 + 0 - 16 = 484.
  EXPECT_EQ(all[0].y, 316.0f);
  EXPECT_EQ(all[0].x, 484.0f);
  EXPECT_EQ(all[0].rotation, 360);
  for (const Particle& p : all) {
    EXPECT_EQ(p.sprite, 0);
    EXPECT_EQ(p.life, 75);
    EXPECT_EQ(p.width, 64.0f);
    EXPECT_EQ(p.height, 64.0f);
    EXPECT_EQ(p.widthStep, 0.25f);
    EXPECT_EQ(p.heightStep, 0.25f);
    EXPECT_EQ(p.opacity, 200.0f);
    EXPECT_EQ(p.opacityStep, -4.0f);
  }
  // The fallback 0 gives an x offset of -16 again and a rotation of 0.
  EXPECT_EQ(all[1].x, 484.0f);
  EXPECT_EQ(all[1].rotation, 0);
}

TEST_F(ParticleFixture, ExplosionsAppendOldestFirst) {
  SpawnExplosion(battle, 10, 10);
  SpawnExplosion(battle, 900, 900);
  const std::vector<Particle> all = All();
  ASSERT_EQ(all.size(), 82u);
  // Index 40 is the last particle of the first explosion and 41 the first of the second, so the
  // lists append in spawn order.
  EXPECT_LT(all[40].x, 100.0f);
  EXPECT_GT(all[41].x, 800.0f);
}

TEST_F(ParticleFixture, AddParticleDrawsRotationOnlyWhenNegative) {
  // A non-negative rotation is stored as given, with no draw.
  AddParticle(battle, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0);
  EXPECT_EQ(scripted.draws, 0u);
  EXPECT_EQ(CurrentRecord(battle.particles)->rotation, 0);
  // A negative rotation makes one draw, and an all-ones output yields 360.
  scripted.fallback = 0xFFFFFFFFu;
  AddParticle(battle, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1);
  EXPECT_EQ(scripted.draws, 1u);
  EXPECT_EQ(CurrentRecord(battle.particles)->rotation, 360);
  // Sprite, life and rotation keep only their low 16 bits: 0x10004 gives 4 and 0x10007 gives 7.
  AddParticle(battle, 0x12345, 1, 2, 0x10004, 4, 5, 6, 7, 8, 9, 10, 11, 0x10007);
  const Particle& p = *CurrentRecord(battle.particles);
  EXPECT_EQ(p.sprite, 0x2345);  // low 16 bits
  EXPECT_EQ(p.life, 4);
  EXPECT_EQ(p.rotation, 7);
}

TEST_F(ParticleFixture, LifetimeFadesGrowsAndEndsOnTheFiftiethStep) {
  EnableParticles(battle, 1000, 1000);
  Particle& p = Lone(500.0f, 500.0f);
  p.vx = 1.0f;
  p.rotation = 33;
  for (int step = 1; step <= 50; ++step) {
    draws.clear();
    StepParticles(battle, draws);
    const std::vector<QuadDraw> quads = QuadsOf(draws);
    ASSERT_EQ(quads.size(), 1u) << "step " << step;
    // The drawn size already includes this step's growth: 64.25 at step 1.
    const float size = 64.0f + 0.25f * static_cast<float>(step);
    // Opacity is lowered before drawing, so step 1 draws 196 and step 50 draws 0.
    EXPECT_EQ(quads[0].opacity, 200 - 4 * step);
    EXPECT_EQ(quads[0].width, static_cast<int32_t>(std::nearbyint(size)));
    EXPECT_EQ(quads[0].degrees, 33.0f);
    EXPECT_EQ(quads[0].quad, 0);
    if (step < 50) {
      ASSERT_EQ(battle.particles.count, 1u) << "step " << step;
      // Life falls by one per step, so 25 is left at step 49, and the particle is still present
      // then.
      EXPECT_EQ(CurrentRecord(battle.particles)->life, 75 - step);
    }
    if (step == 1) {
      EXPECT_EQ(quads[0].opacity, 196);
      // The drawn x is centred on the position after the move: 501 - 64.25 / 2, rounded to the
      // nearest integer.
      EXPECT_EQ(quads[0].x, static_cast<int32_t>(std::nearbyint(501.0f - size / 2.0f)));
    }
    if (step == 50) {
      EXPECT_EQ(quads[0].width, 76);  // round(76.5) goes to even
    }
  }
  // Removed on step 50, with life still positive.
  EXPECT_EQ(battle.particles.count, 0u);
}

// Bounds are strict and use the position before the move; a marked particle
// is still drawn in the step that marks it.
TEST_F(ParticleFixture, BoundsAreStrictlyFiftyBeyondEachEdge) {
  struct Case {
    float x, y;
    bool removed;
  };
  // The frame is 200 by 200, so kept positions lie from -50 to 250 inclusive, and even 250.5 is
  // removed.
  const Case cases[] = {
      {-50.0f, 100.0f, false}, {-51.0f, 100.0f, true},  {250.0f, 100.0f, false},
      {251.0f, 100.0f, true},  {100.0f, -50.0f, false}, {100.0f, -51.0f, true},
      {100.0f, 250.0f, false}, {100.0f, 250.5f, true},
  };
  for (const Case& c : cases) {
    // A separate Battle per row keeps one row's removal from affecting the next.
    Battle fresh;
    fresh.random = Source(scripted);
    EnableParticles(fresh, 200, 200);
    AddParticle(fresh, 0, 0, 0, 75, 64.0f, 64.0f, 0.0f, 0.0f, 0.25f, 0.25f, 200.0f, -4.0f, 0);
    CurrentRecord(fresh.particles)->x = c.x;
    CurrentRecord(fresh.particles)->y = c.y;
    QuadDrawList list;
    StepParticles(fresh, list);
    // The particle is drawn in this step whether or not it is removed.
    EXPECT_EQ(QuadsOf(list).size(), 1u);
    EXPECT_EQ(fresh.particles.count, c.removed ? 0u : 1u) << c.x << "," << c.y;
  }
}

TEST_F(ParticleFixture, SizeBelowOneEndsAParticle) {
  EnableParticles(battle, 1000, 1000);
  Particle& keep = Lone(100.0f, 100.0f);
  keep.width = 1.25f;
  // Removal checks the width after growth. Both references stay valid because adding a record does
  // not move earlier ones.
  keep.widthStep = -0.25f;  // exactly 1.0 after growing: stays
  Particle& drop = Lone(200.0f, 100.0f);
  drop.width = 1.0f;
  drop.widthStep = -0.25f;  // 0.75: removed
  StepParticles(battle, draws);
  ASSERT_EQ(battle.particles.count, 1u);
  // Only the particle at x = 100 survives, so the one whose width fell below 1 was the one
  // removed.
  EXPECT_EQ(battle.particles.first->record.x, 100.0f);
}

TEST_F(ParticleFixture, FadingPastZeroLeavesItToTheLifeTest) {
  EnableParticles(battle, 1000, 1000);
  Particle& p = Lone(100.0f, 100.0f);
  p.opacity = 10.0f;
  p.opacityStep = -3.0f;
  p.life = 6;
  // Opacity goes 7, 4, 1, -2, -5, -8 over these steps, yet the particle stays until its life runs
  // out.
  for (int step = 1; step <= 6; ++step) {
    StepParticles(battle, draws);
    ASSERT_EQ(battle.particles.count, 1u) << "step " << step;
  }
  StepParticles(battle, draws);  // life drops to -1
  EXPECT_EQ(battle.particles.count, 0u);
}

TEST_F(ParticleFixture, ShutdownEmptiesAndTurnsSteppingOff) {
  ClearParticles(battle);  // empty: nothing happens
  EnableParticles(battle, 100, 100);
  SpawnExplosion(battle, 50, 50);
  SpawnExplosion(battle, 60, 60);
  ShutdownParticles(battle);
  EXPECT_EQ(battle.particles.count, 0u);
  EXPECT_EQ(battle.particles.first, nullptr);
  EXPECT_EQ(battle.particlesEnabled, 0);
  // Spawning still works after shutdown, but stepping stays off, so nothing is drawn.
  SpawnExplosion(battle, 50, 50);
  StepParticles(battle, draws);
  EXPECT_TRUE(draws.empty());
}

TEST_F(ParticleFixture, HugeFramesSaturateTheSixteenBitBounds) {
  EnableParticles(battle, 40000, 200);
  // A frame width of 40000 is capped at 32767, and a particle at x = 30000 still lies within the
  // bounds.
  EXPECT_EQ(battle.particleBoundsWidth, 32767);
  Lone(30000.0f, 100.0f);
  StepParticles(battle, draws);
  EXPECT_EQ(battle.particles.count, 1u);
}

}  // namespace
}  // namespace velmora
