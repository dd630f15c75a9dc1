/*
 * Finds one Japanese font file, opens it with FreeType and turns CP932 text into positioned
 * coverage masks, one for each glyph that has pixels. The first CreateFont opens the library and
 * the face; each font then adds only an FT_Size of its own. A face has one active size and one
 * glyph slot, so Rasterize must activate its font's size before it loads glyphs, and must copy
 * each bitmap out before the next load. Every font holds a reference to the library and face, so
 * it keeps working after Shutdown.
 */
#include "platform/sdl/freetype_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/last_error.h"

namespace plat::sdl {

namespace {

constexpr const char* kFallbackFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr const char* kFamily = "IPAGothic";

// The empty check covers a failed fontconfig match. stat follows symbolic links, so a link to a
// regular file passes.
bool IsFile(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// fontconfig's file for the family, only when the match really is that
// family (a machine without it would get some other face). fontconfig is
// closed again right after: nothing else in the process uses it.
std::string MatchWithFontconfig() {
  std::string file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic:lang=ja"));
  if (pattern == nullptr) return file;
  // FcFontMatch gives correct results only after both the configuration's and the default
  // substitutions have been applied to the pattern.
  if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
      bool family_ok = false;
      FcChar8* family = nullptr;
      // A font can carry several family names, for instance one per language, so the loop tries
      // each index until fontconfig reports no more.
      for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (std::strcmp(reinterpret_cast<const char*>(family), kFamily) == 0) family_ok = true;
      }
      FcChar8* path = nullptr;
      // path points into match, so it is copied into the string before match is destroyed.
      if (family_ok && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr)
        file = reinterpret_cast<const char*>(path);
      FcPatternDestroy(match);
    }
  }
  FcPatternDestroy(pattern);
  FcFini();
  return file;
}

void SetFreeTypeError(const char* what, FT_Error err) {
  SetLastErrorText(std::string(what) + " failed (FreeType error " + std::to_string(err) + ")");
}

}  // namespace

// Owns the library and the face. CreateFont puts a pointer back to null when its FreeType call
// fails, so a half-built object is destroyed correctly.
struct FreeTypeShared {
  FT_Library library = nullptr;
  FT_Face face = nullptr;

  FreeTypeShared() = default;
  FreeTypeShared(const FreeTypeShared&) = delete;
  FreeTypeShared& operator=(const FreeTypeShared&) = delete;
  // The face goes first: FT_Done_FreeType also frees the faces of its library, and a later
  // FT_Done_Face would touch freed memory.
  ~FreeTypeShared() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

namespace {

class FreeTypeFont final : public Font {
 public:
  FreeTypeFont(std::shared_ptr<FreeTypeShared> shared, FT_Size size, int line_height)
      : shared_(std::move(shared)), size_(size), line_height_(line_height) {}
  // This body runs before the members are destroyed, so shared_ still keeps the face alive while
  // its size is freed.
  ~FreeTypeFont() override { FT_Done_Size(size_); }
  FreeTypeFont(const FreeTypeFont&) = delete;
  FreeTypeFont& operator=(const FreeTypeFont&) = delete;

  void Rasterize(std::string_view cp932, std::vector<GlyphMask>& out) override {
    out.clear();
    FT_Face face = shared_->face;
    if (FT_Activate_Size(size_) != 0) return;
    // The size's ascender is already rounded up to whole pixels.
    const int ascender = static_cast<int>((size_->metrics.ascender + 63) >> 6);
    int pen_x = 0, line_top = 0;
    for (const Cp932Char& c : DecodeCp932(cp932)) {
      if (c.code == U'\n') {
        pen_x = 0;
        line_top += line_height_;
        continue;
      }
      // Other control codes take no room: no mask and no pen advance.
      if (c.code == 0 || c.code < 0x20) continue;
      // A code point the face lacks gets glyph 0, the face's missing glyph.
      const FT_UInt index = FT_Get_Char_Index(face, c.code);
      // Renders into the face's single glyph slot. A glyph that fails to load is skipped without
      // moving the pen.
      if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot g = face->glyph;
      const FT_Bitmap& bm = g->bitmap;
      if (bm.width > 0 && bm.rows > 0 &&
          (bm.pixel_mode == FT_PIXEL_MODE_GRAY || bm.pixel_mode == FT_PIXEL_MODE_MONO)) {
        GlyphMask m;
        m.x = pen_x + g->bitmap_left;
        // bitmap_top counts upwards from the baseline while y grows downwards: with ascender 14
        // and bitmap_top 12, the first line's glyph starts at y = 2.
        m.y = line_top + ascender - g->bitmap_top;
        m.w = static_cast<int>(bm.width);
        m.h = static_cast<int>(bm.rows);
        m.coverage.resize(static_cast<size_t>(m.w) * static_cast<size_t>(m.h));
        const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
        for (int row = 0; row < m.h; ++row) {
          // With a negative pitch the buffer begins with the lowest row: of 10 rows, output row 0
          // is read from source row 9.
          const int src_row = bm.pitch < 0 ? m.h - 1 - row : row;
          const unsigned char* src = bm.buffer + static_cast<size_t>(src_row) * pitch;
          uint8_t* dst = &m.coverage[static_cast<size_t>(row) * m.w];
          for (int x = 0; x < m.w; ++x) {
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
              // Grey values are stretched to 0..255: with 17 greys levels is 16, and a value of 8
              // becomes 8 * 255 / 16 = 127.
              const unsigned levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
              dst[x] = static_cast<uint8_t>(levels == 255 ? src[x] : src[x] * 255u / levels);
            } else {
              // One bit per pixel, leftmost in the high bit: x = 10 tests byte 1 with mask 0x20.
              dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            }
          }
        }
        out.push_back(std::move(m));
      }
      // The advance is in 64ths of a pixel, rounded to the nearest: 544 (8.5 pixels) gives 576 >>
      // 6 = 9. Glyphs without pixels, such as a space, get here too.
      pen_x += static_cast<int>((g->advance.x + 32) >> 6);
    }
  }

 private:
  std::shared_ptr<FreeTypeShared> shared_;
  FT_Size size_;
  int line_height_;
};

}  // namespace

// An empty result is kept as well, so a font installed while the process runs is not noticed.
const std::string& FreeTypeFontFile() {
  static const std::string file = [] {
    std::string f = MatchWithFontconfig();
    if (IsFile(f)) return f;
    if (IsFile(kFallbackFile)) return std::string(kFallbackFile);
    return std::string();
  }();
  return file;
}

FreeTypeTextRasterizer::FreeTypeTextRasterizer() = default;
FreeTypeTextRasterizer::~FreeTypeTextRasterizer() = default;

void FreeTypeTextRasterizer::Shutdown() { shared_.reset(); }

std::unique_ptr<Font> FreeTypeTextRasterizer::CreateFont(const FontSpec& spec) {
  // shared_ is set only once both library and face are open; after a failure the next call tries
  // again from the start.
  if (!shared_) {
    const std::string& file = FreeTypeFontFile();
    if (file.empty()) {
      SetLastErrorText("no IPAGothic font file (fonts-ipafont-gothic)");
      return nullptr;
    }
    auto shared = std::make_shared<FreeTypeShared>();
    if (FT_Error e = FT_Init_FreeType(&shared->library); e != 0) {
      shared->library = nullptr;
      SetFreeTypeError("FT_Init_FreeType", e);
      return nullptr;
    }
    if (FT_Error e = FT_New_Face(shared->library, file.c_str(), 0, &shared->face); e != 0) {
      shared->face = nullptr;
      SetFreeTypeError(("FT_New_Face " + file).c_str(), e);
      return nullptr;
    }
    shared_ = std::move(shared);
  }
  // GDI's positive height is the cell height, which is this face's em; its
  // width is the average character width, half an em. The weight is taken
  // and not used: every text is regular.
  const int h = spec.height == 0 ? 16 : std::abs(spec.height);
  // The factor 2 turns the average width into an em: width 8 asks for 16 pixels. FreeType takes 0
  // to mean the same as the height.
  const int w = spec.width > 0 ? 2 * spec.width : 0;
  FT_Size size = nullptr;
  if (FT_Error e = FT_New_Size(shared_->face, &size); e != 0) {
    SetFreeTypeError("FT_New_Size", e);
    return nullptr;
  }
  // FT_Set_Pixel_Sizes changes the face's active size, so without this step it would resize
  // another font.
  FT_Error e = FT_Activate_Size(size);
  if (e == 0) e = FT_Set_Pixel_Sizes(shared_->face, static_cast<FT_UInt>(w), static_cast<FT_UInt>(h));
  if (e != 0) {
    // No font object owns the size yet, so it is freed here.
    FT_Done_Size(size);
    SetFreeTypeError("FT_Set_Pixel_Sizes", e);
    return nullptr;
  }
  return std::make_unique<FreeTypeFont>(shared_, size, h);
}

}  // namespace plat::sdl
