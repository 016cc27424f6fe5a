// Which span level draws the quads: chosen once, read by every quad.
#include "raster/spans.h"

namespace velmora {

namespace software {
namespace {
const SpanTable*& Chosen() {
  static const SpanTable* chosen = &SpansFor(SoftwareSpans::Widest);
  return chosen;
}
}  // namespace

const SpanTable& ChosenSpans() { return *Chosen(); }
}  // namespace software

void SetSoftwareSpans(SoftwareSpans spans) { software::Chosen() = &software::SpansFor(spans); }

}  // namespace velmora
