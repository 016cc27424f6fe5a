// The row drawing: a quad's rows stepped down a batch at a time, each row
// cut to the columns that can change and drawn as one span by the chosen
// level's table (spans.h).
#include "base/quad_draw.h"
#include "raster/quad.h"
#include "raster/raster.h"
#include "raster/row_cut.h"
#include "raster/spans.h"

namespace velmora::software {

namespace {

// Which blend the shading's factor pair asks for.
BlendMode BlendOf(const Shading& shading) {
  if (shading.sourceFactor == BlendSrcAlpha && shading.destinationFactor == BlendInvSrcAlpha) {
    return BlendMode::Mix;
  }
  if (shading.sourceFactor == BlendSrcAlpha && shading.destinationFactor == BlendDestAlpha) {
    return BlendMode::Add;
  }
  return BlendMode::General;
}

// The content region that matters under the blend at this opacity (1 to
// 255): none for the general blends, which may change any pixel.
const ContentBounds* ContentFor(BlendMode mode, const Texture& t, uint32_t opacity8) {
  if (mode == BlendMode::Mix) return t.mixing;
  if (mode != BlendMode::Add || t.adding == nullptr) return nullptr;
  int level = AddingLevels - 1;
  while (AddingThresholds[level] * opacity8 > 127u) --level;  // level 0's threshold is 0
  return &t.adding[level];
}

// What one quad draws with, from the level's table.
struct QuadSpans {
  SpanFunction fast;     // lookups known to stay within the stored border
  SpanFunction clamped;  // lookups that may leave it
  RowsFunction rows;     // where the level has them, these take the place of `fast`
  BoundsFunction bounds;
  StartRowsFunction startRows;
  StartRowsFunction startRowsWide;
};

QuadSpans SpansOf(const SpanTable& table, BlendMode mode, bool bilinear, bool opaque) {
  const int m = static_cast<int>(mode);
  const int b = bilinear ? 1 : 0;
  const int o = opaque ? 1 : 0;
  return QuadSpans{table.spans[m][b][o], table.clamped[m][b], table.rows[m][b][o],
                   table.bounds,         table.startRows,     table.startRowsWide};
}

// Whether the rows are cut to the columns that can reach the content. Steps
// near the coordinate limit would void the error bounds the cut relies on;
// such quads are far too thin to show anything anyway. The scalar level
// draws every covered pixel, as the reference.
bool CutsRows(const SpanTable& table, const ContentBounds* content, const Texture& t,
              const TextureMapping& mapping) {
  constexpr int64_t StepLimit = int64_t{1} << 28;
  return content != nullptr && !content->whole && table.cutsRows && mapping.du > -StepLimit &&
         mapping.du < StepLimit && mapping.dv > -StepLimit && mapping.dv < StepLimit &&
         t.width < 8192 && t.height < 8192;
}

// Gathers the columns a quad writes in each band of rows and tells them to
// a WrittenBands, one band at a time.
struct BandGather {
  const WrittenBands* sink;
  int32_t band = -1;
  int64_t first = 0;
  int64_t end = 0;

  void Add(int64_t row, int64_t from, int64_t to) {
    const int32_t b = static_cast<int32_t>(row >> BandShift);
    if (b != band) {
      Flush();
      band = b;
      first = from;
      end = to;
      return;
    }
    first = from < first ? from : first;
    end = to > end ? to : end;
  }
  void Flush() const {
    if (band >= 0)
      sink->note(sink->context, band, static_cast<int32_t>(first), static_cast<int32_t>(end));
  }
};

// Steps down the quad's rows and draws each row's run of pixels, leaving
// out, where the content allows, the columns that cannot change.
template <bool Convex, bool AllInside>
int64_t DrawRows(const Target& target, const QuadSetup& quad, const TextureMapping& mapping,
                 const ContentBounds* content, bool cut, const QuadSpans& spans,
                 const SpanParams& params, const WrittenBands* written) {
  RowCut rowCut;
  if (cut) rowCut.Start(*content, quad, mapping);
  const RowCut* const rowCutIf = cut ? &rowCut : nullptr;
  const bool interior = cut && content->interior;
  // The levels that draw by the batch of rows also start them four at a
  // time, where the quad allows.
  const StartRowsFunction startRows =
      spans.rows != nullptr && spans.startRowsWide != nullptr && StartsWide(quad, mapping, rowCutIf)
          ? spans.startRowsWide
          : spans.startRows;
  const int64_t du = mapping.du;
  const int64_t dv = mapping.dv;
  const int64_t lowU = mapping.lowU;
  const int64_t highU = mapping.highU;
  const int64_t lowV = mapping.lowV;
  const int64_t highV = mapping.highV;
  int64_t shaded = 0;
  BandGather bands{written};
  // Rows whose lookups stay inside go by the batch where the spans allow.
  SpanRow spanRows[BatchRows];
  int32_t spanCount = 0;

  RowBatch b;
  b.firstRow = quad.firstRow;
  b.count = 0;
  const auto drawBatch = [&] {
    int32_t padded = b.count;
    for (; padded % 4 != 0; ++padded) b.left[padded] = b.right[padded] = 0;
    if (cut) spans.bounds(rowCut, b.firstRow, padded, b.from, b.to);
    startRows(mapping, rowCutIf, interior, b);
    for (int32_t k = 0; k < b.count; ++k) {
      const int64_t left = b.left[k];
      const int64_t right = b.right[k];
      if (left >= right) continue;
      // The columns whose lookups may reach the content. With the content
      // clear of the image's edge this holds even where lookups clamp, so a
      // row that misses it is left out whatever its mapping.
      int64_t keepFirst = left;
      int64_t keepEnd = right;
      if (cut) {
        keepFirst = b.keepFirst[k];
        keepEnd = b.keepEnd[k];
        if (keepFirst >= keepEnd && interior) continue;
      }
      const int64_t row = b.firstRow + k;
      const int64_t u = b.u[k];
      const int64_t v = b.v[k];
      bool inside = true;
      if constexpr (!AllInside) {
        const int64_t last = right - left - 1;
        const int64_t lastU = u + last * du;
        const int64_t lastV = v + last * dv;
        inside = u >= lowU && u < highU && lastU >= lowU && lastU < highU && v >= lowV &&
                 v < highV && lastV >= lowV && lastV < highV;
      }
      int64_t first = 0;
      int64_t end = right - left;
      if (cut && (inside || interior)) {
        if (keepFirst >= keepEnd) continue;
        first = keepFirst - left;
        end = keepEnd - left;
      }
      uint32_t* dst = target.pixels + row * target.width + left + first;
      const int32_t count = static_cast<int32_t>(end - first);
      if (inside && spans.rows != nullptr) {
        spanRows[spanCount++] = SpanRow{dst, count, u + first * du, v + first * dv};
        if (spanCount == BatchRows) {
          spans.rows(spanRows, spanCount, du, dv, params);
          spanCount = 0;
        }
      } else {
        (inside ? spans.fast : spans.clamped)(dst, count, u + first * du, v + first * dv, du, dv,
                                              params);
      }
      shaded += end - first;
      if (written != nullptr) bands.Add(row, left + first, left + end);
    }
    b.firstRow += b.count;
    b.count = 0;
  };
  // Rows come in order, every one of the quad's, empty or not.
  const auto addRow = [&](int64_t, int64_t left, int64_t right) {
    b.left[b.count] = static_cast<int32_t>(left);
    b.right[b.count] = static_cast<int32_t>(right);
    if (++b.count == BatchRows) drawBatch();
  };
  if constexpr (Convex) {
    ConvexWalk(quad).EachRow(quad, addRow);
  } else {
    QuadEdges edges(quad);
    for (int64_t row = quad.firstRow; row < quad.endRow; ++row) {
      int64_t left;
      int64_t right;
      edges.Row(quad.firstColumn, quad.endColumn, left, right);
      addRow(row, left, right);
    }
  }
  if (b.count > 0) drawBatch();
  if (spanCount > 0) spans.rows(spanRows, spanCount, du, dv, params);
  if (written != nullptr) bands.Flush();
  return shaded;
}

}  // namespace

const SpanTable& SpansFor(SoftwareSpans level) {
  if (level == SoftwareSpans::Scalar) {
    static const SpanTable scalar = PlainSpanTable(SoftwareSpans::Scalar, false);
    return scalar;
  }
#if VELMORA_HAVE_AVX2
  if ((level == SoftwareSpans::Wide || level == SoftwareSpans::Widest) && ProcessorHasAvx2()) {
    return Avx2SpanTable(level == SoftwareSpans::Widest);
  }
#endif
  // Natively the portable 128-bit spans are drawn only when asked for by
  // name, so that the tests check the web page's spans; where there is no
  // SSE2 they stand in for it and the wider levels.
#if VELMORA_HAVE_SSE2
  if (level != SoftwareSpans::Simd128) return Sse2SpanTable();
#endif
#if VELMORA_HAVE_SIMD128
  return Simd128SpanTable();
#else
  // A vector level the build lacks: the scalar spans, rows still cut.
  static const SpanTable plain = PlainSpanTable(SoftwareSpans::Scalar, true);
  return plain;
#endif
}

int64_t DrawTexturedQuad(const Target& target, const Texture& texture, const float cornerX[4],
                         const float cornerY[4], const Shading& shading, const SpanTable& table,
                         const WrittenBands* written) {
  if (target.pixels == nullptr || texture.origin == nullptr) return 0;
  const BlendMode mode = BlendOf(shading);
  const uint32_t opacity8 = static_cast<uint32_t>(shading.opacity) & 0xFFu;
  if (opacity8 == 0 && mode != BlendMode::General) return 0;  // contributes nothing
  QuadSetup quad;
  if (!SetUpQuad(target, cornerX, cornerY, quad)) return 0;
  const ContentBounds* content = ContentFor(mode, texture, opacity8);
  if (content != nullptr && content->empty) return 0;  // nothing would change
  const TextureMapping mapping = MapTexture(quad, texture);
  const SpanParams params{&texture, opacity8, shading.sourceFactor, shading.destinationFactor};
  const bool cut = CutsRows(table, content, texture, mapping);
  const QuadSpans spans = SpansOf(table, mode, shading.bilinear, texture.opaque);
  const bool convex = StrictlyConvex(quad);
  if (convex && LookupsStayInside(quad, mapping)) {
    return DrawRows<true, true>(target, quad, mapping, content, cut, spans, params, written);
  } else if (convex) {
    return DrawRows<true, false>(target, quad, mapping, content, cut, spans, params, written);
  } else {
    return DrawRows<false, false>(target, quad, mapping, content, cut, spans, params, written);
  }
}

}  // namespace velmora::software
