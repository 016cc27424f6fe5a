// make_fuzz_seeds <dir>: writes the fuzzers' seed corpus into <dir>/png_decode,
// <dir>/windows_command_line, <dir>/render_options and <dir>/linux_options.
// tests/fuzz/corpus holds its committed output; the same run gives the same
// bytes.
//
// PNG seeds: every colour type and bit depth that PNG allows (all of which
// decode), interlaced and with transparency, two of Velmora's own images, a
// real image of more pixels than the decoder takes, headers that PNG or the
// decoder forbid, and truncated and corrupted files. The largest image the
// decoder takes is left to the unit tests: 128 MiB a decode would slow the
// fuzzer down a thousandfold.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "tests/raw_png.h"

namespace velmora {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::RawPngForm;

// Returns true only when every byte was written and the close succeeded; fclose is evaluated first
// in the condition, so the file is closed even after a short write.
bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// Copies the characters without a terminating zero byte, so a seed holds exactly the text shown.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// --- chunk surgery -------------------------------------------------------------

struct Chunk {
  // The four-character chunk type; data holds only the chunk's payload, since its length and CRC
  // are rebuilt by JoinChunks.
  std::string type;
  Bytes data;
};

// PNG stores chunk lengths and CRCs most significant byte first.
uint32_t ReadBig32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void AppendBig32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (24 - 8 * i)));
}

// Skips the 8-byte signature; each chunk takes 12 + length bytes (4 length, 4 type, data, 4 CRC),
// and the loop stops once fewer than 12 bytes remain. It is applied to images this program writes
// itself, and it drops the stored CRCs.
std::vector<Chunk> SplitChunks(const Bytes& png) {
  std::vector<Chunk> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = ReadBig32(png.data() + at);
    chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                      Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
    at += 12 + length;
  }
  return chunks;
}

// CRC-32 over the type and data, as PNG defines it; 0u - (crc & 1u) is all ones when the low bit
// is set, so the polynomial is XORed in only then.
uint32_t Crc(const Chunk& chunk) {
  uint32_t crc = 0xFFFFFFFFu;
  auto step = [&crc](uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  };
  for (char c : chunk.type) step(static_cast<uint8_t>(c));
  for (uint8_t b : chunk.data) step(b);
  return crc ^ 0xFFFFFFFFu;
}

// Writes the signature, then each chunk with its length and a freshly computed CRC, so edited
// chunks still pass libpng's checksum test and fail, if at all, for what their data says.
Bytes JoinChunks(const std::vector<Chunk>& chunks) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Chunk& chunk : chunks) {
    AppendBig32(out, static_cast<uint32_t>(chunk.data.size()));
    out.insert(out.end(), chunk.type.begin(), chunk.type.end());
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    AppendBig32(out, Crc(chunk));
  }
  return out;
}

// IHDR data: width, height, depth, colour type, compression, filter, interlace.
Bytes WithHeader(const Bytes& png, uint32_t width, uint32_t height, int depth, int colourType,
                 int interlace = 0) {
  // Takes the first chunk to be IHDR and rewrites its 13 bytes, always with compression and filter
  // method 0. Only the header changes; the image data still describes the original image.
  std::vector<Chunk> chunks = SplitChunks(png);
  Bytes& ihdr = chunks.front().data;
  ihdr.clear();
  AppendBig32(ihdr, width);
  AppendBig32(ihdr, height);
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colourType), 0, 0,
                           static_cast<uint8_t>(interlace)});
  return JoinChunks(chunks);
}

// --- PNG seeds -------------------------------------------------------------------

// A small image whose packed samples vary along both axes.
Bytes Small(RawPngForm form) {
  const size_t rowBytes = testing::RawRowBytes(form);
  if (form.colourType == PNG_COLOR_TYPE_PALETTE && form.palette.empty()) {
    // Fills 2^depth entries, only when the caller gave no palette; for example, i = 3 gives the
    // colour (111, 33, 252).
    for (int i = 0; i < (1 << form.bitDepth); ++i) {
      form.palette.push_back(png_color{static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 11),
                                       static_cast<uint8_t>(255 - i)});
    }
  }
  // The palette has an entry for every index the depth can hold.
  return testing::WriteRawPng(form, [rowBytes](uint32_t y, uint8_t* row) {
    // Sample bytes are i * 53 + y * 29 + 7 modulo 256; for example, i = 1, y = 2 gives 53 + 58 + 7
    // = 118.
    for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(i * 53 + y * 29 + 7);
  });
}

RawPngForm Form(int colourType, int depth, bool interlaced = false) {
  RawPngForm form;
  // With 9x9, Adam7's first pass, which takes every eighth pixel, covers two rows and two columns
  // instead of one.
  form.width = interlaced ? 9 : 7;
  form.height = interlaced ? 9 : 5;
  form.colourType = colourType;
  form.bitDepth = depth;
  form.interlaced = interlaced;
  return form;
}

// At one bit per pixel with rows alternating 0xA5 and 0x0F, a 16384-wide image has 2048-byte rows
// that repeat, so the file stays small while its pixel count is large.
Bytes OneBitGrey(uint32_t width, uint32_t height) {
  RawPngForm form;
  form.width = width;
  form.height = height;
  form.bitDepth = 1;
  const size_t rowBytes = testing::RawRowBytes(form);
  return testing::WriteRawPng(form, [rowBytes](uint32_t y, uint8_t* row) {
    std::memset(row, y % 2 == 0 ? 0xA5 : 0x0F, rowBytes);
  });
}

Bytes Embedded(const EmbeddedImage& image) { return Bytes(image.data, image.data + image.size); }

struct Seed {
  std::string name;
  Bytes bytes;
};

// Returns an empty list if the layout check at the chunk-length seed fails; main reports an empty
// set as an error.
std::vector<Seed> PngSeeds() {
  std::vector<Seed> seeds;
  const struct {
    const char* name;
    int colourType;
    int depths[5];
  } kinds[] = {
      {"grey", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
      {"rgb", PNG_COLOR_TYPE_RGB, {8, 16}},
      {"palette", PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
      {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
      {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
  };
  for (const auto& kind : kinds) {
    for (const int depth : kind.depths) {
      // Unused slots of depths are zero-initialised, so a zero ends that kind's list.
      if (depth == 0) break;
      seeds.push_back({std::string("accept-") + kind.name + "-" + std::to_string(depth) + ".png",
                       Small(Form(kind.colourType, depth))});
    }
  }
  seeds.push_back({"accept-grey-1-interlaced.png", Small(Form(PNG_COLOR_TYPE_GRAY, 1, true))});
  seeds.push_back(
      {"accept-palette-4-interlaced.png", Small(Form(PNG_COLOR_TYPE_PALETTE, 4, true))});
  seeds.push_back(
      {"accept-rgba-16-interlaced.png", Small(Form(PNG_COLOR_TYPE_RGB_ALPHA, 16, true))});

  RawPngForm greyKey = Form(PNG_COLOR_TYPE_GRAY, 8);
  greyKey.transparentColour = true;
  greyKey.transparent.gray = 7;
  seeds.push_back({"accept-grey-8-trns.png", Small(greyKey)});
  RawPngForm rgbKey = Form(PNG_COLOR_TYPE_RGB, 16);
  rgbKey.transparentColour = true;
  rgbKey.transparent = png_color_16{0, 0x0707, 0x3C3C, 0x7171, 0};
  seeds.push_back({"accept-rgb-16-trns.png", Small(rgbKey)});
  RawPngForm paletteAlpha = Form(PNG_COLOR_TYPE_PALETTE, 8);
  paletteAlpha.paletteAlpha = {0, 128, 255, 3};
  seeds.push_back({"accept-palette-8-trns.png", Small(paletteAlpha)});

  const BattleImages& images = EmbeddedImages();
  seeds.push_back({"accept-particle.png", Embedded(images.particle)});
  seeds.push_back({"accept-shot.png", Embedded(images.shot)});
  // 16384 x 16384 is 2^28 pixels, over the 2^25 that png_decode_check.h allows a decoded image.
  seeds.push_back({"reject-grey-1-16384x16384-too-many-pixels.png", OneBitGrey(16384, 16384)});

  // Headers that PNG forbids, or that the decoder refuses.
  const Bytes rgba = Small(Form(PNG_COLOR_TYPE_RGB_ALPHA, 8));
  // PNG allows only depths 8 and 16 for RGB.
  seeds.push_back({"reject-rgb-depth-4.png", WithHeader(rgba, 7, 5, 4, PNG_COLOR_TYPE_RGB)});
  // Colour type 3 is palette, whose depth is at most 8.
  seeds.push_back({"reject-palette-depth-16.png", WithHeader(rgba, 7, 5, 16, 3)});
  seeds.push_back({"reject-colour-type-5.png", WithHeader(rgba, 7, 5, 8, 5)});
  // PNG defines interlace methods 0 and 1 only.
  seeds.push_back({"reject-interlace-method-2.png", WithHeader(rgba, 7, 5, 8, 6, 2)});
  seeds.push_back({"reject-width-0.png", WithHeader(rgba, 0, 5, 8, 6)});
  seeds.push_back({"reject-width-16385.png", WithHeader(rgba, 16385, 5, 8, 6)});
  // 0x80000000 is 2^31, one past the largest side PNG allows.
  seeds.push_back({"reject-width-2g.png", WithHeader(rgba, 0x80000000u, 5, 8, 6)});
  // The header claims 2^28 pixels while the IDAT data still holds a 7x5 image.
  seeds.push_back({"reject-claims-16384x16384.png", WithHeader(rgba, 16384, 16384, 8, 6)});

  // Damaged files.
  std::vector<Chunk> noPalette = SplitChunks(Small(Form(PNG_COLOR_TYPE_PALETTE, 4)));
  // A palette image without PLTE has no colours for its indexes.
  std::erase_if(noPalette, [](const Chunk& c) { return c.type == "PLTE"; });
  seeds.push_back({"reject-palette-without-plte.png", JoinChunks(noPalette)});
  // The lengths cut, in turn, inside the signature, right after it, right after IHDR (8 + 12 + 13
  // = 33), halfway, just before the 12-byte IEND, and inside IEND's CRC.
  for (const size_t length :
       {size_t{4}, size_t{8}, size_t{33}, rgba.size() / 2, rgba.size() - 12, rgba.size() - 1}) {
    seeds.push_back({"reject-truncated-" + std::to_string(length) + ".png",
                     Bytes(rgba.begin(), rgba.begin() + static_cast<ptrdiff_t>(length))});
  }
  std::vector<Chunk> chunks = SplitChunks(rgba);
  Bytes badCrc = rgba;
  badCrc[badCrc.size() - 12 - 1] ^= 0x40;  // last byte of IDAT's CRC
  seeds.push_back({"reject-idat-crc.png", badCrc});
  std::vector<Chunk> badZlib = chunks;
  for (Chunk& c : badZlib) {
    // The low four bits of zlib's first byte give the compression method, 8 for deflate; 0x79
    // gives 9.
    if (c.type == "IDAT") c.data[0] = 0x79;  // not deflate
  }
  seeds.push_back({"reject-zlib-header.png", JoinChunks(badZlib)});
  std::vector<Chunk> badData = chunks;
  for (Chunk& c : badData) {
    // The zlib header is left whole, so the damage is met in the compressed stream or its Adler-32
    // check.
    if (c.type == "IDAT") c.data[c.data.size() / 2] ^= 0xFF;
  }
  seeds.push_back({"reject-deflate-data.png", JoinChunks(badData)});
  Bytes hugeLength = rgba;  // IDAT follows IHDR, its length at byte 33
  // Byte 33 is the length of the chunk after IHDR only if that chunk is IDAT; otherwise the whole
  // list is given up.
  if (std::memcmp(hugeLength.data() + 37, "IDAT", 4) != 0) return {};
  // A length of 0xFFFFFFFF is far past both the file's end and PNG's 2^31 - 1 limit.
  hugeLength[33] = hugeLength[34] = hugeLength[35] = hugeLength[36] = 0xFF;
  seeds.push_back({"reject-chunk-length-4g.png", hugeLength});
  std::vector<Chunk> noEnd = chunks;
  // The last chunk of the image written here is IEND.
  noEnd.pop_back();
  seeds.push_back({"reject-no-iend.png", JoinChunks(noEnd)});
  Bytes trailing = rgba;
  trailing.insert(trailing.end(), {'t', 'a', 'i', 'l'});
  seeds.push_back({"accept-bytes-after-iend.png", trailing});
  std::vector<Chunk> split;
  for (const Chunk& c : chunks) {
    if (c.type != "IDAT") {
      split.push_back(c);
      continue;
    }
    // Each IDAT byte becomes its own chunk, so the decoder must join the deflate stream across
    // many chunks.
    for (uint8_t b : c.data) split.push_back({"IDAT", {b}});
  }
  seeds.push_back({"accept-idat-in-one-byte-chunks.png", JoinChunks(split)});
  std::vector<Chunk> longAlpha = SplitChunks(Small(paletteAlpha));
  for (Chunk& c : longAlpha) {
    // The image's 8-bit palette holds at most 256 entries, so 300 alpha values are more than it
    // can use; the name's prefix marks neither acceptance nor rejection.
    if (c.type == "tRNS") c.data.assign(300, 9);  // more entries than the palette
  }
  seeds.push_back({"odd-trns-longer-than-palette.png", JoinChunks(longAlpha)});
  return seeds;
}

// --- command-line seeds --------------------------------------------------------

std::vector<Seed> CommandLineSeeds() {
  // Flags are read by their second character in either case; $ starts hex and % binary digits, and
  // the owner wraps past 64 bits as in the reference reading.
  return {
      {"show.txt", Text("\"C:\\Windows\\System32\\Velmora.scr\" /s")},
      {"show-upper.txt", Text("C:\\VELMORA.SCR /S")},
      {"preview.txt", Text("velmora.scr /p 1049190")},
      {"preview-hex-tab.txt", Text("velmora.scr /p \t$1F2e")},
      {"preview-binary-negative.txt", Text("velmora.scr /P -%1011")},
      {"settings-owner.txt", Text("velmora.scr /c:777")},
      {"settings-owner-wraps.txt", Text("velmora.scr /c:+$FFFFFFFFFFFFFFFFFF1")},
      {"settings-bare.txt", Text("velmora.scr /C")},
      {"quoted-mode.txt", Text("velmora.scr \"/s\" \"\" x")},
      {"unclosed-quote.txt", Text("\"C:\\Program Files\\Velmora.scr /s")},
      {"quote-inside-token.txt", Text("a b\"c d\"e \"f\"g")},
      {"tabs-only.txt", Text("\t\t/s\t")},
      {"spaces-only.txt", Text("     ")},
      {"high-bytes.txt", Text("velmora.scr /\xC5 \xFF\xFE \x80p")},
      {"huge-decimal.txt", Text("x 99999999999999999999999999999")},
  };
}

// --- velmora-render seeds ------------------------------------------------------

Bytes Arguments(const std::vector<std::string>& arguments) {
  // Arguments are joined by single zero bytes with none at the end, the form
  // render_options_check.h splits; an empty list gives no bytes.
  Bytes out;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) out.push_back(0);
    out.insert(out.end(), arguments[i].begin(), arguments[i].end());
  }
  return out;
}

// 9223372036854775807 is the largest signed 64-bit value, 4294967295 the largest unsigned 32-bit
// value and 4294967296 one past it.
std::vector<Seed> RenderOptionSeeds() {
  return {
      {"full.args", Arguments({"--frames", "10", "--out", "/tmp/frames", "--size", "640x480",
                               "--seed", "7", "--every", "5"})},
      {"largest.args",
       Arguments({"--frames", "9223372036854775807", "--out", "d", "--size", "16384x16384",
                  "--seed", "4294967295", "--every", "9223372036854775807"})},
      {"size-zero.args", Arguments({"--frames", "1", "--out", "d", "--size", "0x5"})},
      {"size-three.args", Arguments({"--frames", "1", "--out", "d", "--size", "1x2x3"})},
      {"size-negative.args", Arguments({"--frames", "1", "--out", "d", "--size", "-5x10"})},
      {"seed-too-big.args", Arguments({"--frames", "1", "--out", "d", "--seed", "4294967296"})},
      {"every-negative.args", Arguments({"--frames", "1", "--out", "d", "--every", "-1"})},
      {"help.args", Arguments({"--help"})},
      {"help-after-pair.args", Arguments({"--out", "d", "-h"})},
      {"missing-value.args", Arguments({"--frames"})},
      {"unknown.args", Arguments({"--bogus", "x"})},
      {"out-twice.args", Arguments({"--out", "a", "--frames", "2", "--out", "b"})},
      {"empty.args", Bytes{}},
  };
}

// velmora's options: the value of XSCREENSAVER_WINDOW first (empty: not
// set), then the arguments, as the hosts and people write them.
std::vector<Seed> ProgramOptionSeeds() {
  // 0x400001 and 4194305 are the same window id (4194304 + 1), written in hex and decimal;
  // 4294967296 is one past the largest 32-bit id, 0xFFFFFFFF.
  return {
      {"settings-preview.args", Arguments({"0x400001", "--root", "--window-id", "0x400001"})},
      {"locker-decimal.args", Arguments({"4194305", "-root"})},
      {"daemon-hex.args", Arguments({"0x1E00007", "--root"})},
      {"root-alone.args", Arguments({"", "-root"})},
      {"window-id-equals.args", Arguments({"", "-window-id=4194305"})},
      {"window-id-wins.args", Arguments({"junk", "-window-id", "4194305", "-root"})},
      {"fullscreen.args", Arguments({"", "-fullscreen"})},
      {"wallpaper-wayland.args", Arguments({"", "--wallpaper", "-wayland"})},
      {"x11-root.args", Arguments({"", "-x11", "--root"})},
      {"wayland-and-window.args", Arguments({"", "--wayland", "-window-id", "4194305"})},
      {"demo.args", Bytes{}},
      {"help-after-root.args", Arguments({"", "--root", "-help"})},
      {"version.args", Arguments({"", "-version", "--bogus"})},
      {"two-modes.args", Arguments({"", "--fullscreen", "-root"})},
      {"bad-id-largest.args", Arguments({"", "--window-id", "4294967296"})},
      {"largest-id.args", Arguments({"0xFFFFFFFF", "--root"})},
      {"missing-id.args", Arguments({"", "-window-id"})},
      {"three-dashes.args", Arguments({"", "---root"})},
      {"lone-dashes.args", Arguments({"", "-", "--"})},
      {"zero-saver-window.args", Arguments({"0", "-root"})},
  };
}

}  // namespace
}  // namespace velmora

// Exits 2 on wrong usage, 1 on any failure to build or write a seed, and 0 otherwise.
int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // Every set is built before any directory is made, so a failed build leaves nothing half
  // written.
  const struct {
    const char* folder;
    std::vector<Seed> seeds;
  } sets[] = {
      {"png_decode", PngSeeds()},
      {"windows_command_line", CommandLineSeeds()},
      {"render_options", RenderOptionSeeds()},
      {"linux_options", ProgramOptionSeeds()},
  };
  // The result is not checked, so an existing directory is accepted; a directory that cannot be
  // made shows up when a file write fails.
  mkdir(dir.c_str(), 0755);
  for (const auto& set : sets) {
    // An empty set is how PngSeeds reports a failed layout check.
    if (set.seeds.empty()) {
      std::fprintf(stderr, "no seeds for %s\n", set.folder);
      return 1;
    }
    const std::string folder = dir + "/" + set.folder;
    mkdir(folder.c_str(), 0755);
    for (const Seed& seed : set.seeds) {
      // Only a PNG seed must have bytes; empty.args and demo.args are meant to be empty files.
      if (seed.name.find(".png") != std::string::npos && seed.bytes.empty()) {
        std::fprintf(stderr, "could not make %s\n", seed.name.c_str());
        return 1;
      }
      if (!WriteFile(folder + "/" + seed.name, seed.bytes)) {
        std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), seed.name.c_str());
        return 1;
      }
    }
    std::printf("%zu seeds in %s\n", set.seeds.size(), folder.c_str());
  }
  return 0;
}
