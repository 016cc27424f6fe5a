// The Windows backend's own tests start each test without a surface and let
// it set VELMORA_RENDERER as it needs; the run's own value comes back after.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include "imaging/png.h"
#include "platform/render.h"

namespace velmora {

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseRenderSurface();
    RegisterPngDecoder();
    const DWORD length = GetEnvironmentVariableA("VELMORA_RENDERER", saved_, sizeof saved_);
    hadValue_ = length > 0 && length < sizeof saved_;
  }
  void TearDown() override {
    CloseRenderSurface();
    SetEnvironmentVariableA("VELMORA_RENDERER", hadValue_ ? saved_ : nullptr);
  }

 private:
  char saved_[64] = "";
  bool hadValue_ = false;
};

}  // namespace velmora
