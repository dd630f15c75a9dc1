#pragma once
// The test rasteriser: a box font with exact metrics and no font file, so
// text sprites are tested by pixel. Cell height H = |height| (16 for 0), half
// width W = width when positive, else H / 2. A one-byte character advances W,
// a two-byte one 2W; LF goes back to x 0 one cell lower; CR, other control
// bytes and undecodable bytes draw nothing and do not advance; the space and
// the full-width space (81 40) advance without ink. Any other character inks
// [0, advance - 1) x [0, H - 1) of its cell at coverage 255, its last inked
// column at 128, so glyphs keep a one-pixel gap and antialiased edges show.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"

namespace plat::headless {

class BoxTextRasterizer final : public TextRasterizer {
 public:
  std::unique_ptr<Font> CreateFont(const FontSpec& spec) override;

  void Reset();

  // scripted
  bool fail_create = false;        // CreateFont returns null (NOT_FOUND)
  // recorded
  std::vector<FontSpec> created;   // every CreateFont request, in order
  int rasterize_calls = 0;         // Rasterize calls of every font made here
  int live_fonts = 0;              // fonts made here and not yet destroyed
};

// The box metrics of a request: cell height and half width in pixels.
void BoxFontMetrics(const FontSpec& spec, int& cell_height, int& half_width);

}  // namespace plat::headless
