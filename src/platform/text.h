#pragma once
// The text rasteriser, in place of GDI text drawn into a memory bitmap. A
// font turns a CP932 text into glyph coverage masks placed from the text's
// top-left corner; the caller composites them into its own bitmap as often
// as it likes (shadow, outline and text reuse one rasterisation). Main
// thread only.
//
// Layout rules every backend keeps: the text is drawn as given. LF starts a
// new line one cell height lower at x 0 (a CR is dropped, so CR LF is one
// break); other bytes below 0x20 and characters that are not CP932 draw
// nothing and do not advance; '&' is an ordinary character.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp932.h"

namespace plat {

// CreateFontA's nWidth, nHeight and weight, in pixels. height is the cell
// height (its sign is ignored; 0: 16); width the average character width
// (0: chosen from the height); face CP932 (every face maps to the one the
// backend has).
struct FontSpec {
  int width = 0, height = 0, weight = 0;
  std::string face;
};

// One glyph's coverage (0..255, row-major, w × h bytes) with its top-left
// corner relative to the text's top-left.
struct GlyphMask {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<uint8_t> coverage;
};

class Font {
 public:
  virtual ~Font() = default;
  // Appends the masks of every inked glyph of the text to `out` (cleared
  // first). Glyphs without ink (spaces) give no mask.
  virtual void Rasterize(std::string_view cp932, std::vector<GlyphMask>& out) = 0;
};

class TextRasterizer {
 public:
  virtual ~TextRasterizer() = default;
  // A font of that size; null when no font can be had (no font file, a
  // library failure; LastErrorText says why).
  virtual std::unique_ptr<Font> CreateFont(const FontSpec& spec) = 0;
};

}  // namespace plat
