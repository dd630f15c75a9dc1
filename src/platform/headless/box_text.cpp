/*
 * Turns CP932 text into box-shaped glyph masks and counts the requests made. CreateFont logs the
 * request, resolves its size through BoxFontMetrics and returns a BoxFont, whose Rasterize decodes
 * the string and moves a pen over it. Each font holds a plain pointer to its rasteriser and
 * updates the counters there, so the rasteriser must outlive its fonts.
 */
#include "platform/headless/box_text.h"

#include <cstdlib>

#include "platform/last_error.h"

namespace plat::headless {

namespace {

class BoxFont final : public Font {
 public:
  BoxFont(BoxTextRasterizer* owner, int cell_height, int half_width)
      : owner_(owner), h_(cell_height), w_(half_width) {
    ++owner_->live_fonts;
  }
  ~BoxFont() override { --owner_->live_fonts; }
  // A copied font would lower live_fonts twice after raising it once.
  BoxFont(const BoxFont&) = delete;
  BoxFont& operator=(const BoxFont&) = delete;

  void Rasterize(std::string_view cp932, std::vector<GlyphMask>& out) override {
    ++owner_->rasterize_calls;
    out.clear();
    int x = 0, y = 0;
    for (const Cp932Char& c : DecodeCp932(cp932)) {
      if (c.code == U'\n') {
        x = 0;
        y += h_;
        continue;
      }
      if (c.code == 0 || c.code < 0x20) continue;
      const int advance = c.bytes == 2 ? 2 * w_ : w_;
      const bool blank = c.code == U' ' || c.code == U'\u3000';
      const int ink_w = advance - 1, ink_h = h_ - 1;
      if (!blank && ink_w > 0 && ink_h > 0) {
        GlyphMask m;
        m.x = x;
        m.y = y;
        m.w = ink_w;
        m.h = ink_h;
        m.coverage.assign(static_cast<size_t>(ink_w) * static_cast<size_t>(ink_h), 255);
        // With cell height 16 and half width 8, a one-byte glyph is 7 by 15 and column 6 of each
        // row gets 128.
        for (int row = 0; row < ink_h; ++row) m.coverage[static_cast<size_t>(row) * ink_w + (ink_w - 1)] = 128;
        out.push_back(std::move(m));
      }
      x += advance;
    }
  }

 private:
  BoxTextRasterizer* owner_;
  int h_, w_;
};

}  // namespace

void BoxFontMetrics(const FontSpec& spec, int& cell_height, int& half_width) {
  cell_height = spec.height == 0 ? 16 : std::abs(spec.height);
  half_width = spec.width > 0 ? spec.width : cell_height / 2;
}

std::unique_ptr<Font> BoxTextRasterizer::CreateFont(const FontSpec& spec) {
  // Recorded before the failure check, so refused requests are listed too.
  created.push_back(spec);
  if (fail_create) {
    SetLastErrorText("no font (scripted)");
    return nullptr;
  }
  int h = 0, w = 0;
  BoxFontMetrics(spec, h, w);
  return std::make_unique<BoxFont>(this, h, w);
}

void BoxTextRasterizer::Reset() {
  fail_create = false;
  created.clear();
  rasterize_calls = 0;
  // live_fonts keeps counting: fonts made before the reset still exist.
}

}  // namespace plat::headless
