#include "platform/win32/renderer_choice.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(RendererChoice, OnlyTheTwoNamesInAnyCaseForceAPath) {
  const struct {
    const char* text;
    RendererChoice choice;
  } cases[] = {
      {"software", RendererChoice::Software}, {"SoftWare", RendererChoice::Software},
      {"d3d9", RendererChoice::Direct3D9},    {"D3D9", RendererChoice::Direct3D9},
      {"", RendererChoice::Automatic},        {"soft", RendererChoice::Automatic},
      {"software ", RendererChoice::Automatic}, {" d3d9", RendererChoice::Automatic},
      {"d3d", RendererChoice::Automatic},     {"opengl", RendererChoice::Automatic},
      {"softwarf", RendererChoice::Automatic},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRendererChoice(c.text), c.choice) << '"' << c.text << '"';
}

}  // namespace
}  // namespace velmora
