// Which render path a backend with more than one (the Windows one: Direct3D
// 9 or software pixels) is told to take by the text of VELMORA_RENDERER.
#pragma once

#include <string_view>

namespace velmora {

enum class RendererChoice {
  Automatic,  // the first path that works
  Direct3D9,  // Direct3D 9 only
  Software,   // the software renderer only
};

// "software" and "d3d9", in any case, force a path; anything else, an empty
// or missing value included, leaves the choice to the backend.
inline RendererChoice ParseRendererChoice(std::string_view text) {
  const auto same = [text](std::string_view name) {
    if (text.size() != name.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != name[i]) return false;
    }
    return true;
  };
  if (same("software")) return RendererChoice::Software;
  if (same("d3d9")) return RendererChoice::Direct3D9;
  return RendererChoice::Automatic;
}

}  // namespace velmora
