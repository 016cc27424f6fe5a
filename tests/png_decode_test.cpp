/*
 * Checks DecodePng against PNGs that the fixtures encode with libpng in several colour types, bit
 * depths, interlacing and gamma chunks, comparing every decoded 0xAARRGGBB pixel with the source
 * image. Other cases feed prefixes, single flipped bytes, a foreign signature, forged header sizes
 * and trailing bytes, and all but the trailing bytes must be refused. The last case decodes the
 * embedded game images and checks their sizes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "assets/assets.h"
#include "imaging/png.h"
#include "tests/png_fixtures.h"

namespace velmora {
namespace {

using testing::EncodeFixture;
using testing::MakeImage;
using testing::PngForm;

// Every channel different and both ends of the range present.
uint32_t Pattern(int32_t x, int32_t y) {
  // Masking with 0xFF wraps negative sums as well, e.g. b at (12,6) is 255-348-6 = -99, which
  // becomes 157.
  const uint32_t r = static_cast<uint32_t>(x * 37 + y * 11) & 0xFFu;
  const uint32_t g = static_cast<uint32_t>(x * 5 + y * 83 + 1) & 0xFFu;
  const uint32_t b = static_cast<uint32_t>(255 - x * 29 - y) & 0xFFu;
  // Every third diagonal is fully transparent while its colour is still nonzero, e.g. (1,2) gives
  // 0x003BACE0, so an exact match shows colour is kept under zero alpha.
  const uint32_t a = (x + y) % 3 == 0 ? 0u : static_cast<uint32_t>(x * 61 + y * 7) & 0xFFu;
  return a << 24 | r << 16 | g << 8 | b;
}

// name labels the instantiated test and its failure messages; hasAlpha says whether the form
// stores an alpha channel at all.
struct FormCase {
  const char* name;
  PngForm form;
  bool hasAlpha;
};

class DecodeForms : public ::testing::TestWithParam<FormCase> {};

// Whatever the form, the pixels come back exactly as stored.
TEST_P(DecodeForms, PixelsComeBackAsStored) {
  const FormCase& c = GetParam();
  const Image source = MakeImage(13, 7, Pattern);
  const std::vector<uint8_t> png = EncodeFixture(source, c.form);
  ASSERT_FALSE(png.empty());
  // Gamma cases must really carry the chunk, or they would only repeat the plain case; the sRGB
  // form writes its own gAMA too.
  if (c.form.gamma || c.form.srgb) {
    ASSERT_GT(testing::ChunkEnd(png, "gAMA"), 0u);
  }
  if (c.form.srgb) {
    ASSERT_GT(testing::ChunkEnd(png, "sRGB"), 0u);
  }

  // Without keepAlpha, and for any form without alpha, every decoded pixel must come back opaque.
  for (const bool keepAlpha : {true, false}) {
    Image decoded;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), keepAlpha, decoded));
    ASSERT_EQ(decoded.width, 13);
    ASSERT_EQ(decoded.height, 7);
    ASSERT_EQ(decoded.pixels.size(), 13u * 7u);
    for (size_t i = 0; i < decoded.pixels.size(); ++i) {
      const uint32_t expected =
          (c.hasAlpha && keepAlpha) ? source.pixels[i] : source.pixels[i] | 0xFF000000u;
      ASSERT_EQ(decoded.pixels[i], expected)
          << c.name << " pixel " << i << " keepAlpha " << keepAlpha;
    }
  }
}

// PngForm fields run colour type, bit depth, interlaced, gamma, sRGB, with omitted ones false; the
// 16-bit fixture stores each byte as v*257, so exact 8-bit output is expected.
INSTANTIATE_TEST_SUITE_P(
    Forms, DecodeForms,
    ::testing::Values(FormCase{"rgba", {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, true},
                      FormCase{"rgb", {PNG_COLOR_TYPE_RGB, 8, false, false}, false},
                      FormCase{"rgba_gamma", {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true}, true},
                      FormCase{"rgb_gamma", {PNG_COLOR_TYPE_RGB, 8, false, true}, false},
                      FormCase{
                          "rgba_srgb", {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, true}, true},
                      FormCase{"rgba_interlaced", {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}, true},
                      FormCase{"rgba_16bit", {PNG_COLOR_TYPE_RGB_ALPHA, 16}, true}),
    [](const auto& param) { return std::string(param.param.name); });

// Grey values peak at 4*50+4*3... at 209, so they fit a byte; grey takes the green channel and the
// palette holds the 20 distinct colours, both expanding to R=G=B.
TEST(DecodePng, GreyAndPaletteBecomeRgb) {
  const Image grey = MakeImage(5, 4, [](int32_t x, int32_t y) {
    const uint32_t v = static_cast<uint32_t>(x * 50 + y * 3);
    return 0xFF000000u | v << 16 | v << 8 | v;
  });
  for (const int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_PALETTE}) {
    const std::vector<uint8_t> png = EncodeFixture(grey, PngForm{type, 8});
    ASSERT_FALSE(png.empty());
    Image decoded;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), true, decoded)) << "type " << type;
    EXPECT_EQ(decoded.pixels, grey.pixels) << "type " << type;
  }
}

TEST(DecodePng, GreyWithAlphaKeepsAlpha) {
  const Image source = MakeImage(4, 4, [](int32_t x, int32_t y) {
    const uint32_t v = static_cast<uint32_t>(x * 60);
    return static_cast<uint32_t>(y * 80) << 24 | v << 16 | v << 8 | v;
  });
  const std::vector<uint8_t> png = EncodeFixture(source, PngForm{PNG_COLOR_TYPE_GRAY_ALPHA});
  Image decoded;
  ASSERT_TRUE(DecodePng(png.data(), png.size(), true, decoded));
  EXPECT_EQ(decoded.pixels, source.pixels);
}

// Every prefix fails, including size-1, where only IEND's CRC is cut, and a failed call leaves
// decoded empty.
TEST(DecodePng, EveryTruncationFails) {
  const std::vector<uint8_t> png = EncodeFixture(MakeImage(9, 9, Pattern));
  ASSERT_FALSE(png.empty());
  for (size_t length = 0; length < png.size(); ++length) {
    // A copy of exactly `length` bytes, so the sanitizer catches any read past it.
    const std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(length));
    Image decoded;
    EXPECT_FALSE(DecodePng(cut.data(), cut.size(), true, decoded)) << "length " << length;
    EXPECT_TRUE(decoded.pixels.empty());
    EXPECT_EQ(decoded.width, 0);
  }
}

// A null pointer, a zero length and a lone first signature byte are each refused.
TEST(DecodePng, EmptyAndNullDataFail) {
  Image decoded;
  EXPECT_FALSE(DecodePng(nullptr, 0, true, decoded));
  const uint8_t byte = 0x89;
  EXPECT_FALSE(DecodePng(&byte, 0, true, decoded));
  EXPECT_FALSE(DecodePng(&byte, 1, true, decoded));
}

TEST(DecodePng, CorruptBytesFailCleanly) {
  const std::vector<uint8_t> png = EncodeFixture(MakeImage(9, 9, Pattern));
  const size_t idatEnd = testing::ChunkEnd(png, "IDAT");
  ASSERT_GT(idatEnd, 0u);
  // Flipping any single byte up to the end of the image data breaks the
  // signature, a length, a chunk type, a value or a CRC: always refused.
  for (size_t at = 0; at < idatEnd; ++at) {
    std::vector<uint8_t> bad = png;
    // XOR with 0x5A changes every bit pattern, so each position really differs.
    bad[at] ^= 0x5A;
    Image decoded;
    EXPECT_FALSE(DecodePng(bad.data(), bad.size(), true, decoded)) << "byte " << at;
  }
}

TEST(DecodePng, NotAPngFails) {
  const std::vector<uint8_t> text = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0};
  Image decoded;
  EXPECT_FALSE(DecodePng(text.data(), text.size(), true, decoded));
}

// Side 16385 fails but 16384 x 16384 does too, so there is a total pixel cap besides the side cap;
// a zero side fails as well.
TEST(DecodePng, RefusesOversizedHeaders) {
  std::vector<uint8_t> png = EncodeFixture(MakeImage(2, 2, Pattern));
  struct Size {
    uint32_t width;
    uint32_t height;
  };
  for (const Size s :
       {Size{16385, 1}, Size{1, 16385}, Size{100000, 100000}, Size{16384, 16384}, Size{0, 5}}) {
    std::vector<uint8_t> forged = png;
    // ForgeSize recomputes the IHDR CRC, so the header itself still checks out.
    testing::ForgeSize(forged, s.width, s.height);
    Image decoded;
    EXPECT_FALSE(DecodePng(forged.data(), forged.size(), true, decoded))
        << s.width << "x" << s.height;
  }
}

// Five bytes after IEND must not change the result.
TEST(DecodePng, BytesAfterTheEndAreIgnored) {
  const Image source = MakeImage(3, 3, Pattern);
  std::vector<uint8_t> png = EncodeFixture(source);
  png.insert(png.end(), {1, 2, 3, 4, 5});
  Image decoded;
  ASSERT_TRUE(DecodePng(png.data(), png.size(), true, decoded));
  EXPECT_EQ(decoded.pixels, source.pixels);
}

TEST(DecodePng, ReadsTheEmbeddedImagesAtTheirSizes) {
  const BattleImages& images = EmbeddedImages();
  struct Expected {
    EmbeddedImage image;
    int32_t side;
  };
  // decoded is reused, so each successful call must overwrite width and height.
  Image decoded;
  ASSERT_TRUE(DecodePng(images.background.data, images.background.size, false, decoded));
  EXPECT_EQ(decoded.width, 1920);
  EXPECT_EQ(decoded.height, 1080);
  for (const Expected e : {Expected{images.particle, 64}, Expected{images.ships[0], 96},
                           Expected{images.ships[4], 96}, Expected{images.shot, 32}}) {
    ASSERT_TRUE(DecodePng(e.image.data, e.image.size, true, decoded));
    EXPECT_EQ(decoded.width, e.side);
    EXPECT_EQ(decoded.height, e.side);
  }
}

}  // namespace
}  // namespace velmora
