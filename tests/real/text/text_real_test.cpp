// Text sprites with the real rasteriser: FreeType over IPAGothic into the
// headless device (no display needed; fails when the font is missing), and
// one sprite drawn by the GL device under a display and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "engine/task.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/headless/headless_platform.h"
#include "platform/image.h"
#include "platform/platform.h"
#include "platform/sdl/freetype_text.h"
#include "platform/sdl/sdl_system.h"
#include "real/gpu/gl_harness.h"
#include "ui2d/string_object.h"

namespace {

// Message boxes would block under Xvfb: recorded instead.
class RecordingDialogs final : public plat::Dialogs {
 public:
  // Copies the text, since a string_view need not outlive the call. GlSpriteTest adds the last
  // entry to its message when the device cannot be created.
  void Alert(std::string_view text) override { shown.emplace_back(text); }
  void ShowQueued() override {}
  std::vector<std::string> shown;
};

// A fresh temporary working directory per test.
class TempDir {
 public:
  // dir_ is set only once the folder exists and is the current directory, so ok() answers for both
  // steps. mkdtemp replaces the six X in templ itself, which is why templ is a modifiable string.
  TempDir() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) previous_ = cwd;
    std::string templ = (std::filesystem::temp_directory_path() / "vostrel-text-XXXXXX").string();
    if (mkdtemp(templ.data()) != nullptr && chdir(templ.c_str()) == 0) dir_ = templ;
  }
  // The way back comes first, so that the process no longer stands in the folder when it is
  // removed.
  ~TempDir() {
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) std::perror("chdir");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool ok() const { return !dir_.empty(); }

 private:
  std::string dir_, previous_;
};

// Packs the four bytes with the first one lowest, so the alpha byte ends up on top and `>> 24`
// yields it. At width 960, pixel (1, 2) starts at byte (2 * 960 + 1) * 4 = 7684. The position must
// lie inside the image.
uint32_t PixelOf(const std::vector<uint8_t>& px, int width, int x, int y) {
  const uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 4];
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

class FreeTypeSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    plat::headless::SetMainThread();
    // The headless platform with one part exchanged: text comes from FreeType while textures stay
    // in memory, where Opaque can read them.
    plat::Platform p = headless_.Get();
    p.text = &freetype_;
    plat::InstallPlatform(p);
    // Both are globals shared by the tests of this process, so each test starts them from their
    // defaults.
    g_settings = GameSettings{};
    g_d3d = D3DState{};
    BuildSettingsPath();
    ASSERT_FALSE(plat::sdl::FreeTypeFontFile().empty()) << "IPAGothic is missing: scripts/install-deps installs it";
    ASSERT_EQ(CreateD3DDevice(640, 480, 1), 1);
    InitRenderState();
  }
  void TearDown() override {
    // Released before the reset, which overwrites the device held in g_d3d.
    ReleaseD3D();
    g_d3d = D3DState{};
  }

  // Opaque pixels of the sprite's texture inside [x0, x1) x [y0, y1).
  int Opaque(const StringObject& s, int x0, int x1, int y0, int y1) {
    // The sprite must hold a texture and the box must lie inside it; neither is checked here.
    const auto* tex = headless_.gpu.Texture(s.texture);
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (PixelOf(tex->pixels, tex->width, x, y) >> 24) ++n;
    return n;
  }

  // Declared first, so it is destroyed last: the folder outlives the platform and the rasteriser.
  TempDir dir_;
  plat::headless::HeadlessPlatform headless_;
  plat::sdl::FreeTypeTextRasterizer freetype_;
};

TEST_F(FreeTypeSpriteTest, FiveFullWidthCellsFromTwoPixelsIn) {
  StringObject s;
  ASSERT_EQ(s.Create(960, 48, "表示ソフト", 0, 48, false, 0xFFFFFF, 0), 1);
  const auto* tex = headless_.gpu.Texture(s.texture);
  ASSERT_NE(tex, nullptr);
  ASSERT_EQ(tex->width, 960);
  for (int i = 0; i < 5; ++i) {
    // Cells are 48 px wide and start at x 2: cell 0 covers 2 to 49 and cell 4 covers 194 to 241,
    // hence the right limit of 242 below.
    const int n = Opaque(s, 2 + 48 * i, 50 + 48 * i, 2, 48);
    EXPECT_GE(n, 100) << "cell " << i;
    EXPECT_LE(n, 48 * 46) << "cell " << i;
  }
  int outside = 0, partial_alpha = 0;
  for (int y = 0; y < tex->height; ++y) {
    for (int x = 0; x < tex->width; ++x) {
      const uint32_t a = PixelOf(tex->pixels, tex->width, x, y) >> 24;
      // Glyph edges are not smoothed: a pixel is either fully opaque or fully clear.
      if (a != 0 && a != 255) ++partial_alpha;
      if (a != 0 && (x < 2 || x >= 242 || y < 2 || y >= 48)) ++outside;
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(partial_alpha, 0);
  // 0x5C trails inside their characters: 48 + 48 + 24 from x 2.
  ASSERT_EQ(s.SetString("表ソA"), 1);
  EXPECT_GT(Opaque(s, 2, 50, 2, 48), 0);
  EXPECT_GT(Opaque(s, 50, 98, 2, 48), 0);
  EXPECT_GT(Opaque(s, 98, 122, 2, 48), 0);
  // The first text reached x 241, so ink from x 122 on would be left over from it. SetString has
  // to clear the old characters.
  EXPECT_EQ(Opaque(s, 122, 960, 0, 48), 0);
  s.Release();
}

TEST_F(FreeTypeSpriteTest, BaselineAdvanceAndLines) {
  auto font = freetype_.CreateFont({0, 48, 0, "MS ゴシック"});
  ASSERT_NE(font, nullptr);
  std::vector<plat::GlyphMask> masks;
  // Three characters but two masks: the line feed moves the pen and yields no mask.
  font->Rasterize("A\nA", masks);
  ASSERT_EQ(masks.size(), 2u);
  EXPECT_EQ(masks[1].y - masks[0].y, 48);  // one cell lower
  EXPECT_EQ(masks[1].x, masks[0].x);
  // The baseline at the ascender, 43 px at 48: IPAGothic's 'A' rises 36 px
  // above it in 34 rows.
  EXPECT_EQ(masks[0].y, 43 - 36);
  EXPECT_EQ(masks[0].h, 34);
  // The literal is split because a hex escape takes in every hex digit after it, and the A would
  // become part of \x9F.
  font->Rasterize("\x88\x9F" "A", masks);  // a kanji is one em, ASCII half
  ASSERT_EQ(masks.size(), 2u);
  EXPECT_GE(masks[1].x, 48);
  EXPECT_LT(masks[1].x, 48 + 24);
  // A code point the face lacks draws its missing glyph; bytes that are
  // not CP932 draw nothing.
  font->Rasterize("\xF0\x40", masks);
  EXPECT_EQ(masks.size(), 1u);
  // 0x82 is a lead byte with no trail byte after it. masks still holds one entry from the call
  // before, so Rasterize must also empty the vector.
  font->Rasterize("\x80\xFD\x82", masks);
  EXPECT_TRUE(masks.empty());
}

class GlSpriteTest : public testreal::DisplayTest {};

TEST_F(GlSpriteTest, DrawnAtTheTopLeftOfTheScreen) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  testgl::GlHarness harness;
  GL_OPEN_OR_SKIP(harness, 640, 480);
  plat::sdl::SdlSystem system;
  plat::PosixFileSystem files;
  RecordingDialogs dialogs;
  plat::sdl::FreeTypeTextRasterizer freetype;
  plat::Platform p;
  p.system = &system;
  p.files = &files;
  p.window = &harness.window;
  p.dialogs = &dialogs;
  p.gpu = harness.gpu.get();
  p.text = &freetype;
  plat::InstallPlatform(p);
  g_settings = GameSettings{};
  g_d3d = D3DState{};
  BuildSettingsPath();
  ASSERT_EQ(CreateD3DDevice(640, 480, 1), 1) << (dialogs.shown.empty() ? "" : dialogs.shown.back());
  InitRenderState();
  {
    // The sprite and the task live in an inner block, so both are gone before ReleaseD3D.
    StringObject s;
    ASSERT_EQ(s.Create(256, 64, "表示ソ", 0, 48, false, 0xFFFFFF, 0), 1);
    // Height 480 puts the sprite's upper edge at the top of the screen: the ink is looked for in
    // image rows 2 to 47.
    s.SetPosition(0, 480);
    Task task;
    task.SetMode(1);
    ASSERT_EQ(task.SetTask(&s), 1);
    plat::Gpu& d = *g_d3d.device;
    ASSERT_EQ(d.Clear(0xFF336699u, 1.0f), plat::Status::Ok);
    ASSERT_EQ(d.BeginFrame(), plat::Status::Ok);
    ASSERT_EQ(task.Draw(), 1);
    ASSERT_EQ(d.EndFrame(), plat::Status::Ok);
    ASSERT_EQ(d.Present(), plat::Status::Ok);
    plat::Image img;
    ASSERT_EQ(d.ReadBackBuffer(img), plat::Status::Ok);
    ASSERT_EQ(img.width, 640);
    auto rgb = [&](int x, int y) { return testgl::PixelAt(img, x, y); };
    for (int i = 0; i < 3; ++i) {
      int inked = 0;
      for (int y = 2; y < 48; ++y)
        for (int x = 2 + 48 * i; x < 50 + 48 * i; ++x) {
          const testgl::Rgb c = rgb(x, y);
          // The ink is white. The background's strongest channel is 0x99 = 153, below 160, so bare
          // background does not count as ink.
          if (c.r > 160 && c.g > 160 && c.b > 160) ++inked;
        }
      EXPECT_GE(inked, 50) << "cell " << i;
    }
    int outside = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        // The sprite's whole 256 x 64 area is left out; everywhere else the clear colour must have
        // survived, within 2 per channel.
        if (x < 256 && y < 64) continue;
        if (!testgl::Near(rgb(x, y), {0x33, 0x66, 0x99}, 2)) ++outside;
      }
    EXPECT_EQ(outside, 0);
    // The task was given the sprite's address, so it lets go before the sprite is released.
    task.Clear();
    s.Release();
  }
  ReleaseD3D();
  g_d3d = D3DState{};
}

}  // namespace
