#include "platform/win32/renderer_choice.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(RendererChoice, OnlyTheTwoNamesInAnyCaseForceAPath) {
  const struct {
    const char* text;
    RendererChoice choice;
  } cases[] = {
      {"software", RendererChoice::Software},   {"SoftWare", RendererChoice::Software},
      {"d3d9", RendererChoice::Direct3D9},      {"D3D9", RendererChoice::Direct3D9},
      {"", RendererChoice::Automatic},          {"soft", RendererChoice::Automatic},
      {"software ", RendererChoice::Automatic}, {" d3d9", RendererChoice::Automatic},
      {"d3d", RendererChoice::Automatic},       {"opengl", RendererChoice::Automatic},
      {"softwarf", RendererChoice::Automatic},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseRendererChoice(c.text), c.choice) << '"' << c.text << '"';
}

TEST(RendererChoice, AdaptersKnownToDrawOnTheProcessorByTheirIdentifier) {
  const struct {
    AdapterIdentity adapter;
    bool processor;
  } cases[] = {
      // Windows' own rasteriser, by its ids whatever its name reads.
      {{0x1414, 0x008C, "Microsoft Basic Render Driver", ""}, true},
      {{0x1414, 0x008C, "", ""}, true},
      {{0x1414, 0x02C1, "Microsoft Hyper-V Video", "hyperv.dll"}, false},
      // Software OpenGL rasterisers passed on by name, in either string, any case.
      {{0x0000, 0x0000, "llvmpipe (LLVM 15.0.6, 256 bits)", ""}, true},
      {{0x10DE, 0x06CD, "Gallium 0.4 on SOFTPIPE", "nvd3dum.dll"}, true},
      {{0x1AE0, 0xC0DE, "Google SwiftShader", ""}, true},
      {{0x0000, 0x0000, "", "llvmpipe"}, true},
      // A card of Wine's naming, as the llvmpipe device here reports itself,
      // and real cards: not told by the identifier.
      {{0x10DE, 0x06CD, "NVIDIA GeForce GTX 470", "nvd3dum.dll"}, false},
      {{0x1002, 0x67DF, "Radeon RX 580 Series", "aticfx64.dll"}, false},
      {{0x8086, 0x3E92, "Intel(R) UHD Graphics 630", "igdumdim64.dll"}, false},
      // A name cut short of the word is no match.
      {{0x0000, 0x0000, "llvmpip", "softpip"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AdapterDrawsOnProcessor(c.adapter), c.processor)
        << std::hex << c.adapter.vendorId << ':' << c.adapter.deviceId << " \""
        << c.adapter.description << "\" \"" << c.adapter.driver << '"';
  }
}

TEST(RendererChoice, TrialFramesBlendSomeFourMillionPixelsInWholeFrameQuads) {
  const struct {
    int32_t width, height, quads;
  } cases[] = {
      {1280, 720, 8}, {3840, 2160, 8}, {640, 360, 19}, {152, 112, 247},
      {16, 16, 256},  {0, 0, 256},     {-5, 100, 256},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrialQuadsPerFrame(c.width, c.height), c.quads) << c.width << 'x' << c.height;
  }
}

TEST(RendererChoice, TrialFramesJudgedByTheirCpuTime) {
  // Above two of Windows' 15.6 ms CPU clock ticks only; Wine's llvmpipe
  // spends some 200 ms on the trial.
  const struct {
    int64_t micros;
    bool processor;
  } cases[] = {{0, false}, {15625, false}, {31250, false}, {100000, true}, {200000, true}};
  for (const auto& c : cases)
    EXPECT_EQ(TrialFramesDrawOnProcessor(c.micros), c.processor) << c.micros;
}

}  // namespace
}  // namespace velmora
