// Inside the rasteriser: which of its passes it runs. The program keeps the
// defaults; tests and benches choose through trace_variants.h.
#pragma once

namespace tonmira::raster {

// Each choice gives the same bytes as the other: the trace picture test
// compares the two row passes' masks and the two blends' pictures.
struct RasterOptions {
  // The row passes on AVX2 where the processor has it; off, on SSE2 (or
  // plain C++).
  bool wide_rows = true;
  // Image targets get the mask blended in place; off, every target gets it
  // composited by cairo.
  bool own_blend = true;
};

}  // namespace tonmira::raster
