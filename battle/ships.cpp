// Ships and shots. Twelve ships fly toward random waypoints, turn toward them
// at a fixed rate and fire at a fixed cadence; a shot within 30 pixels of a
// ship destroys it, the ship bursts into an explosion and a new ship takes
// its place in the list at once. Every rate is counted in ticks.
#include "base/float_math.h"
#include "battle/battle.h"

namespace velmora {

namespace {

constexpr float ShipSpeed = 3.0f;
constexpr float TurnStep = 2.0f;
constexpr float SnapWindow = 4.0f;
constexpr float WaypointReach = 5.0f;
constexpr int32_t WaypointMargin = 25;
constexpr int32_t FadeStep = 5;
constexpr int32_t FullOpacity = 255;
constexpr int32_t FireInterval = 50;
constexpr float ShotLead = 60.0f;
constexpr float ShotSpeed = 9.0f;
constexpr float ShotMargin = 64.0f;
constexpr float HitRadius = 30.0f;
constexpr float DegreesPerRadian = 57.2957763671875f;  // one float step below 180/pi
constexpr float ShotZoom = 0.75f;
constexpr float ShipZoom = 0.5f;
constexpr float ImageFacing = 90.0f;  // the images point up; headings start at +x

// A waypoint coordinate at least the margin away from both edges. A frame
// too small for two margins puts it in the middle; it still takes one draw,
// so the order of random draws is the same for every frame size.
int32_t WaypointCoordinate(Battle& battle, int32_t extent) {
  if (extent >= 2 * WaypointMargin) {
    return RandomInt(battle.random, extent - 2 * WaypointMargin) + WaypointMargin;
  }
  return RandomInt(battle.random, 0) + extent / 2;
}

void MoveAlong(SpaceObject& object, float distance) {
  const float radians = Radians(object.angle);
  object.x = object.x + CosF(radians) * distance;
  object.y = object.y + SinF(radians) * distance;
}

bool IsShot(const SpaceObject& object) { return object.kind == 0.0f; }

void UpdateShip(Battle& battle, SpaceObject& ship) {
  if (ship.opacity < FullOpacity) ship.opacity += FadeStep;

  if (Distance(ship.x, ship.y, static_cast<float>(ship.targetX), static_cast<float>(ship.targetY)) <
      WaypointReach) {
    ship.targetX = WaypointCoordinate(battle, battle.screenWidth);
    ship.targetY = WaypointCoordinate(battle, battle.screenHeight);
  }
  const float desired =
      HeadingTo(ship.x, ship.y, static_cast<float>(ship.targetX), static_cast<float>(ship.targetY));

  ship.angle = SteerHeading(ship.angle, desired);

  MoveAlong(ship, ShipSpeed);
  const int32_t rx = RoundToInt(ship.x);
  const int32_t ry = RoundToInt(ship.y);

  // The hit scan walks the same list, so the ship's place in the pass is
  // saved and restored around it.
  SpaceObject* const saved = &ship;
  RewindList(battle.objects);
  while (SpaceObject* other = MoveNext(battle.objects)) {
    if (!IsShot(*other)) continue;
    if (Distance(other->x, other->y, static_cast<float>(rx), static_cast<float>(ry)) < HitRadius) {
      SpawnExplosion(battle, rx, ry);
      other->hit = 1;
      saved->hit = 1;
      break;
    }
  }
  SetCurrent(battle.objects, saved);

  if (ship.hit == 1) {
    // The replacement lands where the ship stood and is skipped by this pass.
    RemoveCurrent(battle.objects);
    SpawnShip(battle);
  } else if (ship.fireCounter > FireInterval) {
    ship.fireCounter = 0;
    SpawnShot(battle, RoundToInt(ship.x), RoundToInt(ship.y), ship.angle);
  } else {
    ship.fireCounter += 1;
  }
}

void UpdateShot(Battle& battle, SpaceObject& shot) {
  MoveAlong(shot, ShotSpeed);
  const float width = static_cast<float>(battle.screenWidth);
  const float height = static_cast<float>(battle.screenHeight);
  if (shot.y < -ShotMargin || shot.y > height + ShotMargin || shot.x < -ShotMargin ||
      shot.x > width + ShotMargin || shot.hit == 1) {
    RemoveCurrent(battle.objects);
  }
}

}  // namespace

float Distance(float x1, float y1, float x2, float y2) {
  const float dx = x1 - x2;
  const float dy = y1 - y2;
  return SqrtF(dx * dx + dy * dy);
}

float HeadingTo(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  // A vertical direction is an infinite slope, and equal points have none.
  float q;
  if (dx == 0.0f) {
    q = dy > 0.0f ? __builtin_inff() : dy < 0.0f ? -__builtin_inff() : __builtin_nanf("");
  } else {
    q = dy / dx;
  }
  float a = AtanF(q) * DegreesPerRadian;
  if (x1 > x2) a = a + 180.0f;
  if (a < 0.0f) a = a + 360.0f;
  return a;
}

int32_t TurnDirection(float desired, float current) {
  float increasing;
  float decreasing;
  if (current > desired) {
    increasing = desired - current + 360.0f;
    decreasing = current - desired;
  } else {
    increasing = desired - current;
    decreasing = current - desired + 360.0f;
  }
  return decreasing > increasing ? 1 : -1;
}

float SteerHeading(float angle, float desired) {
  // The snap window compares the numbers as they are, without wrapping at
  // 0/360. A desired heading that is not a number (the ship stands on its
  // waypoint) fails it, and the ship simply turns.
  if (angle - SnapWindow < desired && desired < angle + SnapWindow) return desired;
  angle = angle + TurnStep * static_cast<float>(TurnDirection(desired, angle));
  if (angle > 360.0f) angle = angle - 360.0f;
  if (angle < 0.0f) angle = angle + 360.0f;
  return angle;
}

void SpawnShip(Battle& battle) {
  SpaceObject& ship = *AddAfterCurrent(battle.objects);
  ship.x = static_cast<float>(RandomInt(battle.random, battle.screenWidth));
  ship.y = static_cast<float>(RandomInt(battle.random, battle.screenHeight));
  ship.kind = static_cast<float>(RandomInt(battle.random, 4)) + 1.0f;
  ship.targetX = WaypointCoordinate(battle, battle.screenWidth);
  ship.targetY = WaypointCoordinate(battle, battle.screenHeight);
  const float heading =
      HeadingTo(ship.x, ship.y, static_cast<float>(ship.targetX), static_cast<float>(ship.targetY));
  // Spawned exactly on its waypoint the ship has no direction; it starts
  // along +x and draws a new waypoint in its first update.
  ship.angle = heading == heading ? heading : 0.0f;
}

void SpawnShot(Battle& battle, int32_t x, int32_t y, float angle) {
  SpaceObject& shot = *AddAfterCurrent(battle.objects);
  shot.x = static_cast<float>(x);
  shot.y = static_cast<float>(y);
  shot.kind = 0.0f;
  shot.angle = angle;
  MoveAlong(shot, ShotLead);
}

void UpdateObjects(Battle& battle) {
  RewindList(battle.objects);
  while (SpaceObject* object = MoveNext(battle.objects)) {
    if (object->kind > 0.0f) {
      UpdateShip(battle, *object);
    } else {
      UpdateShot(battle, *object);
    }
  }
}

void DrawObjects(Battle& battle, QuadDrawList& draws) {
  RewindList(battle.objects);
  while (SpaceObject* object = MoveNext(battle.objects)) {
    if (IsShot(*object)) {
      draws.push_back(SlotQuadDraw(battle.sprites.shotSlot, object->x, object->y, ShotZoom,
                                   object->angle + ImageFacing, FullOpacity, true));
    }
  }
  RewindList(battle.objects);
  while (SpaceObject* object = MoveNext(battle.objects)) {
    const int32_t kind = RoundToInt(object->kind);
    if (kind >= 1 && kind <= 5) {
      draws.push_back(SlotQuadDraw(battle.sprites.shipSlots[kind - 1], object->x, object->y,
                                   ShipZoom, object->angle + ImageFacing, object->opacity, true));
    }
  }
}

}  // namespace velmora
