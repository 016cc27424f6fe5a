// Damage tracking of the software frame, and its readers (damage.h).
#include "raster/damage.h"

#include <algorithm>
#include <vector>

#include "raster/draw_counts.h"

namespace velmora {

namespace software {

namespace {

constexpr int32_t TileShift = 4;  // tiles 16 pixels wide
constexpr int32_t TileWidth = 1 << TileShift;
constexpr int32_t BandRows = 1 << BandShift;  // and one band of rows high
// More blits than this in one run never make a reference (a frame tiled
// with 1920 x 1080 starfields needs at most 9 x 16 of them).
constexpr size_t MaxRunBlits = 256;

// Marked tiles of a frame, a bit each, kept so that reading and clearing
// them costs in proportion to the bands marked, not to the frame.
struct TileMap {
  int32_t columns = 0;  // tiles across
  int32_t words = 0;    // 64-bit words per band
  int32_t bands = 0;
  std::vector<uint64_t> marks;  // bands x words
  std::vector<int32_t> low;     // per band, its marks lie in tiles [low, high)
  std::vector<int32_t> high;
  std::vector<int32_t> dirty;  // the bands with marks

  void Reset(int32_t width, int32_t height) {
    columns = (width + TileWidth - 1) >> TileShift;
    words = (columns + 63) >> 6;
    bands = (height + BandRows - 1) >> BandShift;
    marks.assign(static_cast<size_t>(words) * static_cast<size_t>(bands), 0);
    low.assign(static_cast<size_t>(bands), columns);
    high.assign(static_cast<size_t>(bands), 0);
    dirty.clear();
  }

  uint64_t* Row(int32_t band) { return marks.data() + static_cast<size_t>(band) * words; }

  // The next run of marked tiles in [from, end) of a band: [first, last);
  // false when there is none.
  bool NextRun(const uint64_t* row, int32_t from, int32_t end, int32_t& first,
               int32_t& last) const {
    int32_t tile = from;
    while (tile < end) {
      const uint64_t bits = row[tile >> 6] >> (tile & 63);
      if (bits == 0) {
        tile = (tile | 63) + 1;
        continue;
      }
      tile += __builtin_ctzll(bits);
      break;
    }
    if (tile >= end) return false;
    first = tile;
    while (tile < end) {
      // The shift leaves zeros above the word's end, so a run stops there
      // at the latest.
      const int32_t shift = tile & 63;
      const uint64_t ones = row[tile >> 6] >> shift;
      const int32_t run = ones == ~uint64_t{0} ? 64 : __builtin_ctzll(~ones);
      tile += run;
      if (shift + run < 64) break;  // it ended inside this word
    }
    last = tile < end ? tile : end;
    return true;
  }

  // Widens the band's marked span to take in tiles [first, end).
  void Widen(int32_t band, int32_t first, int32_t end) {
    if (low[band] >= high[band]) {
      dirty.push_back(band);
      low[band] = first;
      high[band] = end;
    } else {
      low[band] = std::min(low[band], first);
      high[band] = std::max(high[band], end);
    }
  }

  void MarkTiles(int32_t band, int32_t first, int32_t end) {
    Widen(band, first, end);
    uint64_t* row = Row(band);
    const int32_t firstWord = first >> 6;
    const int32_t lastWord = (end - 1) >> 6;
    // From the first tile's bit up in the first word, up to the last
    // tile's bit in the last word, every bit in the words between.
    const uint64_t from = ~uint64_t{0} << (first & 63);
    const uint64_t upTo = ~uint64_t{0} >> (63 - ((end - 1) & 63));
    if (firstWord == lastWord) {
      row[firstWord] |= from & upTo;
      return;
    }
    row[firstWord] |= from;
    for (int32_t word = firstWord + 1; word < lastWord; ++word) row[word] = ~uint64_t{0};
    row[lastWord] |= upTo;
  }

  // Pixel columns [first, end) of one band; first < end.
  void MarkColumns(int32_t band, int32_t first, int32_t end) {
    MarkTiles(band, first >> TileShift, (end + TileWidth - 1) >> TileShift);
  }

  void MarkRect(const PixelRect& r) {
    for (int32_t band = r.top >> BandShift; band <= (r.bottom - 1) >> BandShift; ++band) {
      MarkColumns(band, r.left, r.right);
    }
  }

  // Marks every tile `other` marks (a map of the same frame).
  void Add(const TileMap& other) {
    for (const int32_t band : other.dirty) {
      const int32_t first = other.low[band];
      const int32_t end = other.high[band];
      Widen(band, first, end);
      uint64_t* row = Row(band);
      const uint64_t* from = other.marks.data() + static_cast<size_t>(band) * other.words;
      for (int32_t word = first >> 6; word <= (end - 1) >> 6; ++word) row[word] |= from[word];
    }
  }

  void Clear() {
    for (const int32_t band : dirty) {
      uint64_t* row = Row(band);
      for (int32_t word = low[band] >> 6; word <= (high[band] - 1) >> 6; ++word) row[word] = 0;
      low[band] = columns;
      high[band] = 0;
    }
    dirty.clear();
  }
};

struct BlitRecord {
  const void* key;
  int32_t x;
  int32_t y;
  PixelRect rect;  // on the frame
};

// Lent memory the frame was drawn in before and left (memory_backend.cpp's
// frame store): where it differed from the reference as it was left, while
// the reference is still the one of `generation`.
struct LeftMemory {
  const void* memory = nullptr;
  uint64_t generation = 0;
  TileMap damage;
};
constexpr size_t MaxLeftMemories = 4;

struct Tracker {
  bool tracking = true;
  int32_t width = 0;
  int32_t height = 0;
  // The reference picture and where the frame may differ from it.
  bool referenceValid = false;
  std::vector<BlitRecord> reference;
  uint64_t generation = 1;  // counts the references: one dropped or changed is a new one
  TileMap damage;
  std::vector<LeftMemory> left;
  // The blits since the last quad, clear or present.
  std::vector<BlitRecord> run;
  bool runOverlaps = false;
  int64_t runArea = 0;
  // What changed since the last present; `changedWhole` stands for every tile.
  TileMap changed;
  bool changedWhole = true;
  std::vector<SoftwareRect> presented;
  std::vector<size_t> reachAbove;  // scratch for Publish
  std::vector<size_t> reachHere;
  WrittenBands sink{};
};

// Never destroyed: textures freed by other statics' destructors at exit
// (a program that ends with its surface open) still tell it.
Tracker& State() {
  static Tracker& tracker = *new Tracker;
  return tracker;
}

bool Overlap(const PixelRect& a, const PixelRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int64_t Area(const PixelRect& r) {
  return static_cast<int64_t>(r.right - r.left) * static_cast<int64_t>(r.bottom - r.top);
}

void EndRun(Tracker& t) {
  t.run.clear();
  t.runOverlaps = false;
  t.runArea = 0;
}

void DropReference(Tracker& t) {
  if (t.referenceValid) ++t.generation;
  t.referenceValid = false;
  t.reference.clear();
}

bool SameBlits(const std::vector<BlitRecord>& a, const std::vector<BlitRecord>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k].key != b[k].key || a[k].x != b[k].x || a[k].y != b[k].y) return false;
  }
  return true;
}

void NoteChange(Tracker& t, const PixelRect& r) {
  if (t.changedWhole) return;
  if (r.left == 0 && r.top == 0 && r.right == t.width && r.bottom == t.height) {
    t.changedWhole = true;
    return;
  }
  t.changed.MarkRect(r);
}

void NoteWritten(void* context, int32_t band, int32_t first, int32_t end) {
  Tracker& t = *static_cast<Tracker*>(context);
  if (t.referenceValid) t.damage.MarkColumns(band, first, end);
  if (!t.changedWhole) t.changed.MarkColumns(band, first, end);
}

bool InReference(const Tracker& t, const void* key, int32_t x, int32_t y) {
  for (const BlitRecord& r : t.reference) {
    if (r.key == key && r.x == x && r.y == y) return true;
  }
  return false;
}

// Copies the damaged tiles within the blit's rectangle from its texture.
void Restore(Tracker& t, const Target& frame, const Texture& texture, int32_t x, int32_t y,
             const PixelRect& rect) {
  TileMap& damage = t.damage;
  const int32_t firstTile = rect.left >> TileShift;
  const int32_t endTile = (rect.right + TileWidth - 1) >> TileShift;
  for (const int32_t band : damage.dirty) {
    const int32_t top = std::max(band << BandShift, rect.top);
    const int32_t bottom = std::min((band + 1) << BandShift, rect.bottom);
    if (top >= bottom) continue;
    const uint64_t* marks = damage.Row(band);
    const int32_t end = std::min(damage.high[band], endTile);
    int32_t from = 0;
    for (int32_t tile = std::max(damage.low[band], firstTile);
         damage.NextRun(marks, tile, end, from, tile);) {
      const PixelRect part{std::max(from << TileShift, rect.left), top,
                           std::min(tile << TileShift, rect.right), bottom};
      CopyOpaqueWithin(frame, texture, x, y, part);
      CountRestored(Area(part));
      NoteChange(t, part);
    }
  }
}

// The changed tiles as rectangles, band by band from the top; a run of
// tiles under one of the same columns in the band above grows that one.
void Publish(Tracker& t) {
  t.presented.clear();
  if (t.width <= 0 || t.height <= 0) return;
  if (t.changedWhole) {
    t.presented.push_back(SoftwareRect{0, 0, t.width, t.height});
    return;
  }
  TileMap& changed = t.changed;
  std::sort(changed.dirty.begin(), changed.dirty.end());
  std::vector<size_t>& above = t.reachAbove;  // rectangles ending at this band's top
  std::vector<size_t>& here = t.reachHere;    // and at its bottom
  above.clear();
  int32_t previousBand = -2;
  for (const int32_t band : changed.dirty) {
    if (band != previousBand + 1) above.clear();
    here.clear();
    const int32_t top = band << BandShift;
    const int32_t height = std::min(BandRows, t.height - top);
    const uint64_t* marks = changed.Row(band);
    int32_t from = 0;
    for (int32_t tile = changed.low[band];
         changed.NextRun(marks, tile, changed.high[band], from, tile);) {
      const int32_t left = from << TileShift;
      const int32_t width = std::min(tile << TileShift, t.width) - left;
      size_t grown = t.presented.size();
      for (const size_t k : above) {
        if (t.presented[k].x == left && t.presented[k].width == width) grown = k;
      }
      if (grown < t.presented.size()) {
        t.presented[grown].height += height;
      } else {
        t.presented.push_back(SoftwareRect{left, top, width, height});
      }
      here.push_back(grown);
    }
    above.swap(here);
    previousBand = band;
  }
}

}  // namespace

void DamageOpen(int32_t width, int32_t height) {
  Tracker& t = State();
  t.width = width;
  t.height = height;
  DropReference(t);
  EndRun(t);
  t.damage.Reset(width, height);
  t.left.clear();
  t.changed.Reset(width, height);
  t.changedWhole = true;
  t.presented.clear();
}

void DamageClose() { DamageOpen(0, 0); }

void DamageBlit(const Target& frame, const Texture& texture, const void* key, int32_t x,
                int32_t y) {
  Tracker& t = State();
  const PixelRect rect{
      std::max(x, 0), std::max(y, 0),
      static_cast<int32_t>(std::min<int64_t>(int64_t{x} + texture.width, t.width)),
      static_cast<int32_t>(std::min<int64_t>(int64_t{y} + texture.height, t.height))};
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;

  if (t.referenceValid && InReference(t, key, x, y)) {
    Restore(t, frame, texture, x, y, rect);
  } else {
    CopyOpaque(frame, texture, x, y);
    CountCopied(Area(rect));
    if (t.referenceValid) t.damage.MarkRect(rect);
    NoteChange(t, rect);
  }

  // A run of blits that covers the frame without overlaps is the new
  // reference: each of its blits made its own pixels exactly its texture's.
  if (t.run.size() >= MaxRunBlits) {
    t.runOverlaps = true;
    return;
  }
  for (const BlitRecord& r : t.run) t.runOverlaps = t.runOverlaps || Overlap(r.rect, rect);
  t.run.push_back(BlitRecord{key, x, y, rect});
  t.runArea += Area(rect);
  if (t.tracking && !t.runOverlaps &&
      t.runArea == static_cast<int64_t>(t.width) * static_cast<int64_t>(t.height)) {
    if (!t.referenceValid || !SameBlits(t.reference, t.run)) ++t.generation;
    t.reference = t.run;
    t.referenceValid = true;
    t.damage.Clear();
  }
}

void DamageClear() {
  Tracker& t = State();
  DropReference(t);
  EndRun(t);
  t.changedWhole = true;
}

const WrittenBands* DamageQuadSink() {
  Tracker& t = State();
  EndRun(t);
  t.sink = WrittenBands{NoteWritten, &t};
  return &t.sink;
}

void DamagePresent() {
  Tracker& t = State();
  EndRun(t);
  Publish(t);
  t.changed.Clear();
  t.changedWhole = false;
}

bool DamageMove(const void* from, const void* to) {
  Tracker& t = State();
  EndRun(t);
  LeftMemory* known = nullptr;
  for (LeftMemory& m : t.left) {
    if (m.memory == to) known = &m;
  }
  if (known != nullptr && t.referenceValid && known->generation == t.generation) {
    // The picture turns from `from`'s into `to`'s: the two differ only
    // where either differs from the reference.
    if (!t.changedWhole) {
      t.changed.Add(t.damage);
      t.changed.Add(known->damage);
    }
    std::swap(t.damage, known->damage);
    known->memory = from;
    return true;
  }
  // `to` is to become a copy of `from`: all that is known stays true, and
  // `from` is left holding the same picture.
  if (!t.referenceValid) {
    if (known != nullptr) known->memory = nullptr;
    return false;
  }
  LeftMemory* slot = known;
  for (LeftMemory& m : t.left) {
    if (slot == nullptr && m.memory == nullptr) slot = &m;
  }
  if (slot == nullptr) {
    if (t.left.size() < MaxLeftMemories) {
      slot = &t.left.emplace_back();
    } else {
      slot = &t.left.front();
    }
  }
  slot->memory = from;
  slot->generation = t.generation;
  slot->damage = t.damage;
  return false;
}

void DamageForget(const void* key) {
  Tracker& t = State();
  EndRun(t);
  for (const BlitRecord& r : t.reference) {
    if (r.key == key) {
      DropReference(t);
      return;
    }
  }
}

}  // namespace software

// --- readers ----------------------------------------------------------------

SoftwareDamage SoftwarePresentDamage() {
  const std::vector<SoftwareRect>& rects = software::State().presented;
  return SoftwareDamage{rects.data(), static_cast<int32_t>(rects.size())};
}

SoftwareRect SoftwareDamageBounds(SoftwareDamage damage) {
  if (damage.count <= 0) return SoftwareRect{0, 0, 0, 0};
  int32_t left = damage.rects[0].x;
  int32_t top = damage.rects[0].y;
  int32_t right = left + damage.rects[0].width;
  int32_t bottom = top + damage.rects[0].height;
  for (int32_t k = 1; k < damage.count; ++k) {
    const SoftwareRect& r = damage.rects[k];
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.width);
    bottom = std::max(bottom, r.y + r.height);
  }
  return SoftwareRect{left, top, right - left, bottom - top};
}

SoftwareDamage SoftwareDamagePuts(SoftwareDamage damage, int64_t callPixels, SoftwareRect& around) {
  if (damage.count <= 1) return damage;
  const SoftwareRect bounds = SoftwareDamageBounds(damage);
  // The damage's rectangles do not overlap, so their areas add up to its own.
  int64_t added = int64_t{bounds.width} * bounds.height;
  for (int32_t k = 0; k < damage.count; ++k) {
    added -= int64_t{damage.rects[k].width} * damage.rects[k].height;
  }
  if (int64_t{damage.count - 1} * callPixels <= added) return damage;
  around = bounds;
  return SoftwareDamage{&around, 1};
}

void SetSoftwareDamageTracking(bool on) {
  software::Tracker& t = software::State();
  t.tracking = on;
  if (!on) software::DropReference(t);
}

}  // namespace velmora
