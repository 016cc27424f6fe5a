// The eight embedded images: their PNG headers and chunks, and the pixel
// properties the battle relies on when it draws them (grey starfield, opaque
// flame on black for additive drawing, ships sharing one mask with the front
// at the top, a shot that fades out to nothing). Also the encoder that wrote
// them, by round trip.
#include "assets/assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/png.h"

namespace velmora {
namespace {

// Channel getters for the 0xAARRGGBB words the decoder stores in Image::pixels; Alpha is the top
// byte, which the other three mask away.
int Red(uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
int Green(uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }
int Alpha(uint32_t p) { return static_cast<int>(p >> 24); }

// Reads four bytes most significant first, the byte order PNG uses for chunk lengths and the IHDR
// width and height.
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// What the file itself says, read from its bytes rather than the decoder.
struct PngHeader {
  // These defaults stay when the signature check fails, so a bad file fails every later
  // expectation instead of reading stray bytes.
  uint32_t width = 0, height = 0;
  int bitDepth = -1, colourType = -1, interlace = -1;
  std::vector<std::string> chunks;  // chunk types in file order
};

// IHDR sits at fixed offsets after the 8-byte signature, its 4-byte length and 4-byte type: width
// at 16, height at 20, bit depth 24, colour type 25, interlace 28; 33 bytes is the signature plus
// a whole IHDR chunk (4 + 4 + 13 + 4).
PngHeader ReadHeader(const uint8_t* data, size_t size) {
  static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PngHeader header;
  if (size < 33 || !std::equal(Signature, Signature + 8, data)) return header;
  header.width = BigEndian32(data + 16);
  header.height = BigEndian32(data + 20);
  header.bitDepth = data[24];
  header.colourType = data[25];
  header.interlace = data[28];
  // Each chunk takes 12 bytes plus its data (length, type, data, CRC); a zero-length IEND at the
  // very end still passes at + 12 <= size.
  for (size_t at = 8; at + 12 <= size;) {
    const uint32_t length = BigEndian32(data + at);
    // The type is recorded before the length is checked, so a chunk that runs past the end is
    // still listed, and the walk then stops.
    header.chunks.emplace_back(reinterpret_cast<const char*>(data + at + 4), 4);
    // Compared against size - at - 12 rather than adding to at, so a huge length cannot wrap the
    // sum.
    if (length > size - at - 12) break;
    at += 12 + length;
  }
  return header;
}

bool HasChunk(const PngHeader& header, const char* type) {
  // std::find compares each std::string with the C string by content.
  return std::find(header.chunks.begin(), header.chunks.end(), type) != header.chunks.end();
}

// EXPECT rather than ASSERT: a failed decode is recorded but the image is still returned, and
// callers' own size checks then fail too.
Image Decode(EmbeddedImage embedded, bool keepAlpha) {
  Image image;
  EXPECT_TRUE(DecodePng(embedded.data, embedded.size, keepAlpha, image));
  return image;
}

// Row-major lookup with the index built in size_t; no bounds check, so callers keep x and y inside
// the image.
uint32_t At(const Image& image, int x, int y) {
  return image
      .pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
}

// True within `width` pixels of any edge; for a 32-pixel image and width 2, columns 0, 1, 30 and
// 31 and the same rows.
bool OnBorder(const Image& image, int x, int y, int width) {
  return x < width || y < width || x >= image.width - width || y >= image.height - width;
}

TEST(EmbeddedImages, HeadersGiveSizeColourTypeAndGammaChunks) {
  const BattleImages& images = EmbeddedImages();
  struct Case {
    const char* name;
    EmbeddedImage image;
    uint32_t size[2];
    // Colour type as the IHDR byte: 2 is RGB, 6 is RGB with alpha; only the particle is expected
    // to carry an sRGB chunk.
    int colourType;
    bool srgb;
  };
  const Case cases[] = {
      {"background", images.background, {1920, 1080}, 2, false},
      {"particle", images.particle, {64, 64}, 6, true},
      {"ship1", images.ships[0], {96, 96}, 6, false},
      {"ship2", images.ships[1], {96, 96}, 6, false},
      {"ship3", images.ships[2], {96, 96}, 6, false},
      {"ship4", images.ships[3], {96, 96}, 6, false},
      {"ship5", images.ships[4], {96, 96}, 6, false},
      {"shot", images.shot, {32, 32}, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PngHeader header = ReadHeader(c.image.data, c.image.size);
    EXPECT_EQ(header.width, c.size[0]);
    EXPECT_EQ(header.height, c.size[1]);
    EXPECT_EQ(header.bitDepth, 8);
    EXPECT_EQ(header.colourType, c.colourType);
    EXPECT_EQ(header.interlace, 0);
    EXPECT_TRUE(HasChunk(header, "gAMA"));
    EXPECT_EQ(HasChunk(header, "sRGB"), c.srgb);
    ASSERT_FALSE(header.chunks.empty());
    // IEND must be the last chunk found, which also shows the walk reached the end of the data.
    EXPECT_EQ(header.chunks.back(), "IEND");

    const Image decoded = Decode(c.image, true);
    EXPECT_EQ(decoded.width, static_cast<int32_t>(c.size[0]));
    EXPECT_EQ(decoded.height, static_cast<int32_t>(c.size[1]));
  }
}

TEST(EmbeddedImages, StarfieldIsGreyStarsOnBlackSky) {
  const Image sky = Decode(EmbeddedImages().background, false);
  // Decoded without alpha, so every pixel is expected to be grey, with red equal to green and
  // blue.
  ASSERT_EQ(sky.pixels.size(), size_t{1920} * 1080);
  size_t lit = 0;
  for (uint32_t p : sky.pixels) {
    ASSERT_TRUE(Red(p) == Green(p) && Green(p) == Blue(p)) << std::hex << p;
    if (Red(p) != 0) ++lit;
  }
  // Between 1.5% and 2.5% of the 2,073,600 pixels lit, about 31,000 to 52,000.
  const double litShare = static_cast<double>(lit) / static_cast<double>(sky.pixels.size());
  EXPECT_GT(litShare, 0.015);
  EXPECT_LT(litShare, 0.025);

  // Stars are local brightness peaks (ties counted once); bright ones are
  // wide enough to light all four neighbours.
  int stars = 0, brightWide = 0;
  // The one-pixel margin keeps every neighbour read inside the image.
  for (int y = 1; y < sky.height - 1; ++y) {
    for (int x = 1; x < sky.width - 1; ++x) {
      const int v = Red(At(sky, x, y));
      if (v == 0) continue;
      bool peak = true;
      for (int dy = -1; dy <= 1 && peak; ++dy) {
        for (int dx = -1; dx <= 1 && peak; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const int n = Red(At(sky, x + dx, y + dy));
          // Neighbours already scanned must be strictly dimmer, later ones may be equal; two
          // side-by-side pixels of 200 give one star, at the left one, since the right one's
          // earlier neighbour is not dimmer.
          const bool earlier = dy < 0 || (dy == 0 && dx < 0);
          peak = earlier ? v > n : v >= n;
        }
      }
      if (!peak) continue;
      ++stars;
      const int dimmestNeighbour = std::min({Red(At(sky, x - 1, y)), Red(At(sky, x + 1, y)),
                                             Red(At(sky, x, y - 1)), Red(At(sky, x, y + 1))});
      // A bright star reaches 160 and lights each of its four edge neighbours to at least 40.
      if (v >= 160 && dimmestNeighbour >= 40) ++brightWide;
    }
  }
  EXPECT_GT(stars, 11000);
  EXPECT_LT(stars, 17000);
  EXPECT_GT(brightWide, 100);
  EXPECT_LT(brightWide, 1000);
}

TEST(EmbeddedImages, ParticleIsOpaqueCentredFlameOnBlack) {
  const Image flame = Decode(EmbeddedImages().particle, true);
  ASSERT_EQ(flame.width, 64);
  double weight = 0.0, sumX = 0.0, sumY = 0.0;
  int hottest = 0;
  for (int y = 0; y < flame.height; ++y) {
    for (int x = 0; x < flame.width; ++x) {
      const uint32_t p = At(flame, x, y);
      ASSERT_EQ(Alpha(p), 255) << x << "," << y;
      // Flame colours only: red leads, then green, then blue.
      ASSERT_TRUE(Red(p) >= Green(p) && Green(p) >= Blue(p)) << x << "," << y;
      // Additive drawing: the ground must add nothing, right to the edges.
      if (OnBorder(flame, x, y, 3)) {
        // Only the colour bits must be zero on the 3-pixel border; alpha was already required to
        // be 255.
        ASSERT_EQ(p & 0xFFFFFFu, 0u) << x << "," << y;
      }
      // Red plus green weighs the flame; measuring at pixel centres (x + 0.5) puts a symmetric
      // 64-pixel flame's centroid at exactly 32.0.
      const int heat = Red(p) + Green(p);
      weight += heat;
      sumX += heat * (x + 0.5);
      sumY += heat * (y + 0.5);
      // The brightest green inside the central 16x16 square, columns and rows 24 to 39.
      if (x >= 24 && x < 40 && y >= 24 && y < 40) hottest = std::max(hottest, Green(p));
    }
  }
  ASSERT_GT(weight, 0.0);
  EXPECT_NEAR(sumX / weight, 32.0, 4.0);
  EXPECT_NEAR(sumY / weight, 32.0, 4.0);
  EXPECT_GT(hottest, 180);  // a yellow core
}

TEST(EmbeddedImages, ShipsShareOneSoftEdgedMaskInTheirOwnColours) {
  const BattleImages& images = EmbeddedImages();
  Image ships[5];
  for (int k = 0; k < 5; ++k) ships[k] = Decode(images.ships[k], true);
  const Image& first = ships[0];
  ASSERT_EQ(first.width, 96);
  ASSERT_EQ(first.height, 96);

  int partial = 0, opaque = 0;
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 96; ++x) {
      const int a = Alpha(At(first, x, y));
      for (int k = 1; k < 5; ++k) {
        // Every ship's alpha must equal ship 1's at the same pixel, so all five share one outline.
        ASSERT_EQ(Alpha(At(ships[k], x, y)), a) << "kind " << k + 1 << " at " << x << "," << y;
      }
      if (OnBorder(first, x, y, 2)) {
        ASSERT_EQ(a, 0) << x << "," << y;
      }
      if (a == 255) ++opaque;
      if (a > 0 && a < 255) ++partial;
    }
  }
  // More than a third opaque, that is over 3072 of the 9216 pixels.
  EXPECT_GT(opaque, 96 * 96 / 3);
  EXPECT_GT(partial, 150);  // an anti-aliased outline all round

  // Mean colour of the opaque hull, for kinds 1 to 5.
  struct Mean {
    double r = 0, g = 0, b = 0;
  };
  Mean means[5];
  for (int k = 0; k < 5; ++k) {
    for (int y = 0; y < 96; ++y) {
      for (int x = 0; x < 96; ++x) {
        const uint32_t p = At(ships[k], x, y);
        if (Alpha(p) != 255) continue;
        // Dividing by ship 1's opaque count is right for every kind because the masks were just
        // shown equal, so each sum ends as a mean.
        means[k].r += Red(p) / double(opaque);
        means[k].g += Green(p) / double(opaque);
        means[k].b += Blue(p) / double(opaque);
      }
    }
  }
  const Mean& rose = means[0];
  EXPECT_GT(rose.r, rose.g + 10);
  EXPECT_LT(rose.r, rose.g + 60);  // greyish, not red
  const Mean& green = means[1];
  EXPECT_GT(green.g, green.r + 10);
  EXPECT_GT(green.g, green.b + 10);
  const Mean& red = means[2];
  EXPECT_GT(red.r, 2 * red.g);
  EXPECT_GT(red.r, 2 * red.b);
  const Mean& blue = means[3];
  EXPECT_GT(blue.b, 1.5 * blue.r);
  EXPECT_GT(blue.b, 1.5 * blue.g);
  const Mean& grey = means[4];
  EXPECT_LT(std::max({grey.r, grey.g, grey.b}) - std::min({grey.r, grey.g, grey.b}), 12);
}

// Opaque runs along one row of a mask: separate pieces of hull it crosses.
int RunsInRow(const Image& image, int y) {
  // Counts rising edges of alpha >= 128 along the row; alphas 0, 200, 200, 0, 255, 0 give two
  // runs.
  int runs = 0;
  bool inside = false;
  for (int x = 0; x < image.width; ++x) {
    const bool solid = Alpha(At(image, x, y)) >= 128;
    if (solid && !inside) ++runs;
    inside = solid;
  }
  return runs;
}

TEST(EmbeddedImages, ShipFrontWithItsThreeLobesFacesTheTopEdge) {
  const Image ship = Decode(EmbeddedImages().ships[0], true);
  ASSERT_EQ(ship.width, 96);

  // Upper side: rows that cross the three lobes apart; lower side: one piece
  // whose width only shrinks toward the bottom, a single smooth curve.
  int threeLobeRows = 0;
  // Only the top 40 rows are searched for rows crossing three separate pieces.
  for (int y = 0; y < 40; ++y) threeLobeRows += RunsInRow(ship, y) == 3 ? 1 : 0;
  EXPECT_GE(threeLobeRows, 10);
  // Starts at the full width so the first row below 56 always passes; the scan stops at the first
  // empty row.
  int previousWidth = 96;
  for (int y = 56; y < 96; ++y) {
    int width = 0;
    for (int x = 0; x < 96; ++x) width += Alpha(At(ship, x, y)) >= 128 ? 1 : 0;
    if (width == 0) break;
    EXPECT_EQ(RunsInRow(ship, y), 1) << y;
    EXPECT_LE(width, previousWidth) << y;
    previousWidth = width;
  }

  // The tallest point is the central lobe, on the middle column.
  int top = -1;
  // The outer loop ends once a solid pixel is found; its column is the leftmost solid one in the
  // top row, expected near 47.5, the middle of columns 0 to 95.
  for (int y = 0; y < 96 && top < 0; ++y) {
    for (int x = 0; x < 96; ++x) {
      if (Alpha(At(ship, x, y)) >= 128) {
        top = y;
        EXPECT_NEAR(x, 47.5, 3.0);
        break;
      }
    }
  }
  EXPECT_GE(top, 2);
  EXPECT_LT(top, 12);

  // The blue window sits near that tip, on the middle line.
  double count = 0, sumX = 0, sumY = 0;
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 96; ++x) {
      const uint32_t p = At(ship, x, y);
      // A window pixel is opaque, has blue more than 60 above red and blue above green.
      if (Alpha(p) == 255 && Blue(p) > Red(p) + 60 && Blue(p) > Green(p)) {
        ++count;
        sumX += x + 0.5;
        sumY += y + 0.5;
      }
    }
  }
  ASSERT_GT(count, 20);
  EXPECT_NEAR(sumX / count, 48.0, 1.0);
  EXPECT_LT(sumY / count, 30.0);
}

TEST(EmbeddedImages, ShotIsWhiteHotRedGlowFadingToNothing) {
  const Image shot = Decode(EmbeddedImages().shot, true);
  ASSERT_EQ(shot.width, 32);
  ASSERT_EQ(shot.height, 32);
  // left and right start beyond any column so the first alpha pixel in row 16 sets both.
  int partial = 0, left = 32, right = -1;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint32_t p = At(shot, x, y);
      if (OnBorder(shot, x, y, 2)) {
        ASSERT_EQ(Alpha(p), 0) << x << "," << y;
      }
      if (Alpha(p) > 0 && Alpha(p) < 255) {
        ++partial;
        // The glow is red.
        EXPECT_GT(Red(p), 2 * Green(p)) << x << "," << y;
        EXPECT_GT(Red(p), 2 * Blue(p)) << x << "," << y;
      }
      if (Alpha(p) > 0 && y == 16) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  EXPECT_GT(partial, 100);
  const int across = right - left + 1;
  EXPECT_GE(across, 15);
  EXPECT_LE(across, 22);
  // The + 1 gives the centre of the run's pixels: left 7 and right 24 give 16.0 and an extent of
  // 18.
  EXPECT_NEAR((left + right + 1) / 2.0, 16.0, 1.0);
  for (int y = 15; y <= 16; ++y) {
    for (int x = 15; x <= 16; ++x) {
      const uint32_t p = At(shot, x, y);
      EXPECT_EQ(Alpha(p), 255);
      // The central 2x2 pixels must be opaque and near white, every channel at least 235.
      EXPECT_GE(std::min({Red(p), Green(p), Blue(p)}), 235) << x << "," << y;
    }
  }
}

TEST(PngEncode, RoundTripsPixelsAndWritesTheAskedChunks) {
  Image image;
  image.width = 5;
  image.height = 3;
  for (int i = 0; i < 15; ++i) {
    // Alpha is i * 17 (0 to 238) and colour 0x102030 * (i + 1); at i = 14 that is 0xF1E2D0, still
    // inside 24 bits, so the colour never carries into alpha.
    image.pixels.push_back(static_cast<uint32_t>(i * 17) << 24 | 0x00102030u * (i + 1));
  }
  for (bool withAlpha : {true, false}) {
    SCOPED_TRACE(withAlpha ? "RGBA" : "RGB");
    PngTags tags;
    tags.gamma = 45455;
    // Both encodings get gAMA, only the alpha one sRGB, so each chunk is checked present and
    // absent.
    tags.srgb = withAlpha;
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePng(image, withAlpha, png, tags));
    const PngHeader header = ReadHeader(png.data(), png.size());
    EXPECT_EQ(header.colourType, withAlpha ? 6 : 2);
    EXPECT_TRUE(HasChunk(header, "gAMA"));
    EXPECT_EQ(HasChunk(header, "sRGB"), withAlpha);

    Image decoded;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), true, decoded));
    ASSERT_EQ(decoded.pixels.size(), image.pixels.size());
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      // Encoded without alpha, the decoder reports every pixel fully opaque, so the expected word
      // gets a top byte of 0xFF.
      const uint32_t want = withAlpha ? image.pixels[i] : (image.pixels[i] | 0xFF000000u);
      EXPECT_EQ(decoded.pixels[i], want) << i;
    }

    std::vector<uint8_t> again;
    ASSERT_TRUE(EncodePng(image, withAlpha, again, tags));
    // Encoding the same image and tags twice must give identical bytes.
    EXPECT_EQ(again, png);  // the same bytes every time
  }

  std::vector<uint8_t> untagged;
  // With no tags passed, no gAMA chunk is written.
  ASSERT_TRUE(EncodePng(image, true, untagged));
  EXPECT_FALSE(HasChunk(ReadHeader(untagged.data(), untagged.size()), "gAMA"));

  Image broken = image;
  broken.pixels.pop_back();  // fewer pixels than width x height
  // Pre-filled so the test can see that a failed encode empties the output.
  std::vector<uint8_t> out{1, 2, 3};
  EXPECT_FALSE(EncodePng(broken, true, out));
  EXPECT_TRUE(out.empty());
  // Writing into a directory that does not exist must return false.
  EXPECT_FALSE(WritePngFile("/nonexistent-dir/x.png", image, true));
}

}  // namespace
}  // namespace velmora
