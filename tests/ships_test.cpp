// Ships and shots: geometry at its degenerate angles, steering, waypoints,
// fire cadence, hits and replacement in place, and the order of random draws.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "tests/scripted_random.h"

namespace velmora {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(Geometry, HeadingToCoversTheAxesAndTheWrap) {
  struct Case {
    float x2, y2, expected;
  };
  const Case cases[] = {
      {100.0f, 200.0f, 90.0f},
      {100.0f, 50.0f, 270.0f},
      {50.0f, 100.0f, 180.0f},
      {150.0f, 100.0f, 0.0f},
      {200.0f, 200.0f, 45.0f},
      {0.0f, 0.0f, 225.0f},
      // a hair above the +x axis rounds to exactly 360, not 0
      {1000.0f, 99.99999f, 360.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HeadingTo(100.0f, 100.0f, c.x2, c.y2), c.expected) << c.x2 << "," << c.y2;
  }
  EXPECT_TRUE(std::isnan(HeadingTo(100.0f, 100.0f, 100.0f, 100.0f)));
}

TEST(Geometry, TurnDirectionTakesTheShorterWay) {
  struct Case {
    float desired, current;
    int32_t expected;
  };
  const Case cases[] = {
      {10.0f, 200.0f, 1}, {200.0f, 10.0f, -1}, {190.0f, 10.0f, -1},  // 180 each way: -1
      {50.0f, 50.0f, 1},  {NaN, 50.0f, -1},    {359.0f, 1.0f, -1},  {1.0f, 359.0f, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TurnDirection(c.desired, c.current), c.expected)
        << c.desired << " from " << c.current;
  }
}

TEST(Geometry, SteeringSnapsInsideTheWindowAndWraps) {
  struct Case {
    float angle, desired, expected;
  };
  const Case cases[] = {
      {100.0f, 103.9f, 103.9f}, {100.0f, 104.0f, 102.0f}, {100.0f, 96.1f, 96.1f},
      {100.0f, 96.0f, 98.0f},   {359.0f, 1.0f, 1.0f},  // 361 stored as 1
      {1.0f, 359.0f, 359.0f},                          // -1 stored as 359
      {50.0f, NaN, 48.0f},                             // no direction: turn, stay a number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SteerHeading(c.angle, c.desired), c.expected) << c.angle << " toward " << c.desired;
  }
}

TEST(Geometry, DistanceIsEuclidean) {
  EXPECT_EQ(Distance(100.0f, 100.0f, 103.0f, 104.0f), 5.0f);
  EXPECT_EQ(Distance(0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
}

struct ShipFixture : ::testing::Test {
  ScriptedRandom scripted;
  Battle battle;
  QuadDrawList draws;

  void SetUp() override {
    battle.random = Source(scripted);
    battle.screenWidth = 1920;
    battle.screenHeight = 1080;
    for (int k = 0; k < 5; ++k) battle.sprites.shipSlots[k] = {96, 96, 48, 48, 10 + k, 20 + k};
    battle.sprites.shotSlot = {32, 32, 16, 16, 30, 31};
  }

  // Appends a ship (the cursor stands on the last element between passes).
  SpaceObject& Ship(float x, float y, float angle, int32_t targetX, int32_t targetY,
                    float kind = 1.0f) {
    SpaceObject& s = *AddAfterCurrent(battle.objects);
    s.x = x;
    s.y = y;
    s.angle = angle;
    s.kind = kind;
    s.targetX = targetX;
    s.targetY = targetY;
    s.opacity = 255;
    return s;
  }

  SpaceObject& Shot(float x, float y, float angle) {
    SpaceObject& s = *AddAfterCurrent(battle.objects);
    s.x = x;
    s.y = y;
    s.angle = angle;
    return s;
  }

  // The list as letters: S for a ship, o for a shot.
  std::string Shape() {
    std::string out;
    for (auto* n = battle.objects.first; n != nullptr; n = n->next) {
      out += n->record.kind > 0.0f ? 'S' : 'o';
    }
    return out;
  }

  SpaceObject& At(size_t index) {
    auto* n = battle.objects.first;
    while (index-- > 0) n = n->next;
    return n->record;
  }
};

TEST_F(ShipFixture, SpawnShipDrawsFiveNumbersInOrder) {
  scripted.outputs = {OutputFor(700, 1920), OutputFor(300, 1080), OutputFor(3, 4),
                      OutputFor(1000, 1870), OutputFor(500, 1030)};
  SpawnShip(battle);
  EXPECT_EQ(scripted.draws, 5u);
  const SpaceObject& s = At(0);
  EXPECT_EQ(s.x, 700.0f);
  EXPECT_EQ(s.y, 300.0f);
  EXPECT_EQ(s.kind, 4.0f);
  EXPECT_EQ(s.targetX, 1025);
  EXPECT_EQ(s.targetY, 525);
  EXPECT_EQ(s.angle, HeadingTo(700.0f, 300.0f, 1025.0f, 525.0f));
  EXPECT_EQ(s.opacity, 0);
  EXPECT_EQ(s.fireCounter, 0);
  EXPECT_EQ(s.hit, 0);
}

TEST_F(ShipFixture, ShipSpawnedOnItsWaypointGetsAHeadingThatIsANumber) {
  // x = 25 and targetX = 0 + 25; y likewise: the spawn point is the waypoint.
  scripted.outputs = {OutputFor(25, 1920), OutputFor(25, 1080), 0u, 0u, 0u};
  SpawnShip(battle);
  EXPECT_EQ(scripted.draws, 5u);  // no extra draw for the heading
  EXPECT_EQ(At(0).angle, 0.0f);
  // Its first update draws a new waypoint before steering.
  scripted.outputs = {OutputFor(1000, 1870), OutputFor(500, 1030)};
  scripted.next = 0;
  UpdateObjects(battle);
  EXPECT_EQ(At(0).targetX, 1025);
  EXPECT_FALSE(std::isnan(At(0).x));
}

// A battle whose every ship spawns on its own waypoint, in a frame too
// small for the waypoint margins: nothing may turn into not-a-number, and
// shots must keep leaving so the list stays bounded.
TEST_F(ShipFixture, DegenerateSpawnsKeepTheBattleFiniteAndBounded) {
  battle.screenWidth = 50;
  battle.screenHeight = 50;
  scripted.fallback = OutputFor(25, 50);  // x = y = 25, waypoint (25, 25)
  for (int i = 0; i < 12; ++i) SpawnShip(battle);
  EnableParticles(battle, 50, 50);
  size_t largest = 0;
  for (int tick = 0; tick < 1000; ++tick) {
    UpdateObjects(battle);
    draws.clear();
    DrawObjects(battle, draws);
    StepParticles(battle, draws);
    largest = std::max(largest, battle.objects.count);
    for (auto* n = battle.objects.first; n != nullptr; n = n->next) {
      const SpaceObject& o = n->record;
      ASSERT_TRUE(std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.angle))
          << "tick " << tick;
    }
  }
  EXPECT_LE(largest, 12u + 12u * 4u);
}

TEST_F(ShipFixture, TinyFramesGetWaypointsInsideTheFrame) {
  for (int32_t size : {0, 1, 9, 30, 49, 50, 51}) {
    Battle tiny;
    ScriptedRandom script;
    script.fallback = 0xFFFFFFFFu;  // the largest value every draw can give
    tiny.random = Source(script);
    tiny.screenWidth = size;
    tiny.screenHeight = size;
    SpawnShip(tiny);
    const SpaceObject& s = tiny.objects.first->record;
    EXPECT_GE(s.targetX, 0) << size;
    EXPECT_LE(s.targetX, size) << size;
    EXPECT_GE(s.targetY, 0) << size;
    EXPECT_LE(s.targetY, size) << size;
    EXPECT_EQ(script.draws, 5u);
  }
}

TEST_F(ShipFixture, WaypointIsReplacedOnlyStrictlyWithinFivePixels) {
  Ship(100.0f, 100.0f, 0.0f, 103, 104);  // exactly 5 away: stays
  UpdateObjects(battle);
  EXPECT_EQ(scripted.draws, 0u);
  EXPECT_EQ(At(0).targetX, 103);

  Battle near;
  near.random = Source(scripted);
  near.screenWidth = 1920;
  near.screenHeight = 1080;
  SpaceObject& s = *AddAfterCurrent(near.objects);
  s.kind = 2.0f;
  s.x = 100.01f;
  s.y = 100.0f;
  s.targetX = 105;
  s.targetY = 100;
  scripted.outputs = {OutputFor(0, 1870), OutputFor(0, 1030)};  // new waypoint (25, 25)
  UpdateObjects(near);
  EXPECT_EQ(scripted.draws, 2u);
  EXPECT_EQ(s.targetX, 25);
  EXPECT_EQ(s.targetY, 25);
  // Steered toward the new waypoint (up and left: turn the other way), not
  // snapped onto the old one straight ahead.
  EXPECT_EQ(s.angle, 358.0f);
}

TEST_F(ShipFixture, ShipStandingOnANewWaypointTurnsAndMovesOn) {
  Ship(500.0f, 500.0f, 100.0f, 502, 500);
  scripted.outputs = {OutputFor(475, 1870), OutputFor(475, 1030)};  // exactly (500, 500)
  UpdateObjects(battle);
  const SpaceObject& s = At(0);
  EXPECT_EQ(s.angle, 98.0f);
  EXPECT_NEAR(Distance(s.x, s.y, 500.0f, 500.0f), 3.0f, 1e-4f);
}

TEST_F(ShipFixture, FadesInAndFiresEveryFiftySecondUpdate) {
  Ship(0.0f, 500.0f, 0.0f, 1900, 500).opacity = 0;
  std::vector<int> fired;
  for (int update = 1; update <= 160; ++update) {
    const size_t before = battle.objects.count;
    UpdateObjects(battle);
    // A shot leaves the frame only far later; count new elements.
    if (battle.objects.count > before) fired.push_back(update);
    if (update == 1) {
      EXPECT_EQ(At(0).opacity, 5);
    } else if (update == 50) {
      EXPECT_EQ(At(0).opacity, 250);
    } else if (update == 51) {
      EXPECT_EQ(At(0).opacity, 255);
    }
  }
  EXPECT_EQ(fired, (std::vector<int>{52, 104, 156}));
  EXPECT_EQ(Shape(), "Sooo");
}

TEST_F(ShipFixture, NewShotIsDrawnAheadOfItsShipAndMovesNextTick) {
  SpaceObject& ship = Ship(97.0f, 100.0f, 0.0f, 1000, 100);
  ship.fireCounter = 51;
  UpdateObjects(battle);  // the ship moves to (100, 100) and fires
  ASSERT_EQ(Shape(), "So");
  EXPECT_EQ(At(1).x, 160.0f);
  EXPECT_EQ(At(1).y, 100.0f);
  DrawObjects(battle, draws);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].quad, 31);  // the shot first, 24x24 centred on it
  EXPECT_EQ(draws[0].width, 24);
  EXPECT_EQ(draws[0].x, 148);
  EXPECT_EQ(draws[0].degrees, 90.0f);
  EXPECT_EQ(draws[1].quad, 20);  // then the ship, 48x48
  EXPECT_EQ(draws[1].x, 76);
  EXPECT_EQ(draws[1].opacity, 255);
  UpdateObjects(battle);
  EXPECT_EQ(At(1).x, 169.0f);
}

TEST_F(ShipFixture, HitRadiusIsStrictlyThirtyPixels) {
  for (const float offset : {30.0f, 29.99f}) {
    Battle fresh;
    ScriptedRandom script;
    fresh.random = Source(script);
    fresh.screenWidth = 1920;
    fresh.screenHeight = 1080;
    fresh.sprites = battle.sprites;
    SpaceObject& ship = *AddAfterCurrent(fresh.objects);
    ship.kind = 3.0f;
    ship.x = 97.0f;  // moves to (100, 100) along +x before its scan
    ship.y = 100.0f;
    ship.targetX = 1000;
    ship.targetY = 100;
    SpaceObject& shot = *AddAfterCurrent(fresh.objects);  // after the ship: not yet moved
    shot.x = 100.0f;
    shot.y = 100.0f + offset;
    shot.angle = 90.0f;
    UpdateObjects(fresh);
    const bool hit = offset < 30.0f;
    EXPECT_EQ(fresh.particles.count, hit ? 41u : 0u) << offset;
    // a hit shot is removed at its own update later in the same pass
    EXPECT_EQ(fresh.objects.count, hit ? 1u : 2u) << offset;
    if (hit) {
      EXPECT_EQ(script.draws, 41u * 5u + 5u);  // explosion, then the replacement ship
      // the explosion is centred on the ship's rounded position
      float minX = 1e9f, maxX = -1e9f;
      for (auto* n = fresh.particles.first; n != nullptr; n = n->next) {
        minX = std::min(minX, n->record.x);
        maxX = std::max(maxX, n->record.x);
      }
      EXPECT_GE(minX, 84.0f);
      EXPECT_LE(maxX, 116.0f);
    }
  }
}

TEST_F(ShipFixture, ReplacementTakesTheDestroyedShipsPlaceAndWaitsATick) {
  // Ships A, B, C; a shot just below B's path, standing before B.
  Ship(1000.0f, 100.0f, 0.0f, 1900, 100, 1.0f);
  Shot(1003.0f, 300.0f, 90.0f);  // moves 9 down first; far from A and C
  Ship(300.0f, 310.0f, 0.0f, 1900, 310, 2.0f);
  Ship(1500.0f, 900.0f, 0.0f, 1900, 900, 5.0f);
  Shot(310.0f, 320.0f, 90.0f);          // after B: unmoved when B, now at (303, 310), scans
  scripted.fallback = OutputFor(1, 4);  // replacement kind 2 wherever it lands
  UpdateObjects(battle);
  ASSERT_EQ(Shape(), "SoSS");  // the hit shot after B went at its own update
  const SpaceObject& replacement = At(2);
  EXPECT_EQ(replacement.opacity, 0);  // not updated in the tick it was made
  EXPECT_EQ(replacement.fireCounter, 0);
  EXPECT_EQ(At(0).kind, 1.0f);
  EXPECT_EQ(At(3).kind, 5.0f);
  EXPECT_EQ(battle.particles.count, 41u);
  DrawObjects(battle, draws);
  EXPECT_EQ(draws.back().opacity, 255);           // C, drawn last
  EXPECT_EQ(draws[draws.size() - 2].opacity, 0);  // the replacement, invisible
}

TEST_F(ShipFixture, ReplacementOfTheFirstShipBecomesFirst) {
  Ship(297.0f, 310.0f, 0.0f, 1900, 310, 4.0f);
  Ship(1500.0f, 900.0f, 0.0f, 1900, 900, 5.0f);
  Shot(300.0f, 300.0f, 270.0f);  // after both: unmoved at the first ship's scan
  UpdateObjects(battle);
  ASSERT_EQ(Shape(), "SS");
  EXPECT_EQ(At(0).opacity, 0);
  EXPECT_EQ(At(1).kind, 5.0f);
}

TEST_F(ShipFixture, OneShotCanDestroyTwoShipsInOneTick) {
  Shot(500.0f, 491.0f, 90.0f);                  // first in the list: moves to (500, 500)
  Ship(497.0f, 480.0f, 0.0f, 1900, 480, 1.0f);  // -> (500, 480): 20 away
  Ship(497.0f, 520.0f, 0.0f, 1900, 520, 2.0f);  // -> (500, 520): 20 away
  scripted.fallback = OutputFor(2, 4);
  UpdateObjects(battle);
  EXPECT_EQ(battle.particles.count, 82u);
  ASSERT_EQ(Shape(), "oSS");  // the shot stays until its own next update
  EXPECT_EQ(At(1).opacity, 0);
  EXPECT_EQ(At(2).opacity, 0);
  EXPECT_EQ(At(0).hit, 1);
}

TEST_F(ShipFixture, ShotsLeaveStrictlyBeyondSixtyFourPixels) {
  struct Case {
    float x, y, angle;
    bool stays;
  };
  const Case cases[] = {
      {-55.0f, 500.0f, 180.0f, true}, {-55.01f, 500.0f, 180.0f, false},
      {1975.0f, 500.0f, 0.0f, true},  {1975.01f, 500.0f, 0.0f, false},
      {500.0f, 1135.0f, 90.0f, true}, {500.0f, 1135.01f, 90.0f, false},
      {500.0f, -55.0f, 270.0f, true}, {500.0f, -55.01f, 270.0f, false},
  };
  for (const Case& c : cases) {
    Battle fresh;
    fresh.screenWidth = 1920;
    fresh.screenHeight = 1080;
    SpaceObject& shot = *AddAfterCurrent(fresh.objects);
    shot.x = c.x;
    shot.y = c.y;
    shot.angle = c.angle;
    UpdateObjects(fresh);
    EXPECT_EQ(fresh.objects.count, c.stays ? 1u : 0u) << c.x << "," << c.y;
  }
}

TEST_F(ShipFixture, ShotOutsideAndHitIsRemovedOnce) {
  Ship(1000.0f, 500.0f, 0.0f, 1900, 500);
  SpaceObject& gone = Shot(-100.0f, 500.0f, 180.0f);
  gone.hit = 1;
  Ship(1200.0f, 700.0f, 0.0f, 1900, 700, 2.0f);
  UpdateObjects(battle);
  EXPECT_EQ(Shape(), "SS");
  EXPECT_EQ(At(1).opacity, 255);
  EXPECT_EQ(At(1).fireCounter, 1);  // the ship after it was still updated
}

TEST_F(ShipFixture, DrawsAllShotsBeneathAllShips) {
  Ship(100.0f, 100.0f, 0.0f, 1900, 100, 2.0f);
  Shot(200.0f, 100.0f, 0.0f);
  Ship(300.0f, 100.0f, 0.0f, 1900, 100, 4.6f);  // rounds to kind 5
  Shot(400.0f, 100.0f, 0.0f);
  DrawObjects(battle, draws);
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].quad, 31);
  EXPECT_EQ(draws[1].quad, 31);
  EXPECT_EQ(draws[2].quad, 21);
  EXPECT_EQ(draws[3].quad, 24);
  EXPECT_EQ(draws[2].width, 48);
}

}  // namespace
}  // namespace velmora
