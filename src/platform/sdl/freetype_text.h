#pragma once
// The real text rasteriser: FreeType over IPAGothic. The font file is found
// once per process (fontconfig's match for "IPAGothic:lang=ja" when its family
// is IPAGothic, else Debian's fonts-ipafont-gothic path); every face name maps
// to it, so metrics stay fixed on a machine that also has other Japanese
// fonts. One FT_Face is shared by every font, each font has its own FT_Size.
// Main thread only.
#include <memory>
#include <string>

#include "platform/text.h"

namespace plat::sdl {

struct FreeTypeShared;  // library and face; freed when the last font and the rasteriser are gone

class FreeTypeTextRasterizer final : public TextRasterizer {
 public:
  FreeTypeTextRasterizer();  // touches no library
  ~FreeTypeTextRasterizer() override;
  FreeTypeTextRasterizer(const FreeTypeTextRasterizer&) = delete;
  FreeTypeTextRasterizer& operator=(const FreeTypeTextRasterizer&) = delete;

  // Null (with the reason as the last error text) when no font file exists
  // or FreeType fails.
  std::unique_ptr<Font> CreateFont(const FontSpec& spec) override;

  // Drops the rasteriser's hold on the library and face (fonts still alive
  // keep them until they go).
  void Shutdown();

 private:
  std::shared_ptr<FreeTypeShared> shared_;
};

// The font file every face maps to; "" when there is none. Looked up once.
const std::string& FreeTypeFontFile();

}  // namespace plat::sdl
