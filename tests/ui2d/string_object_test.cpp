// StringObject on the box font: exact pixels of the passes, colours, the
// skip rules, the busy dots, the hand-over from another thread, the small
// texture fallback, failures, and the bitmap's formats and conversions.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ui2d/string_object.h"
#include "ui2d_fixture.h"

namespace ui2dtest {
namespace {

using testsupport::Headless;

// Renders short texts through StringObject and reads the result back from the headless texture.
// Pixel fetches one colour, OpaqueColumns turns a pixel row into a list of inked columns, and
// Range and Join build the list a test expects. Where the question is whether a render happened at
// all, the tests compare the number of texture locks before and after. The last tests leave
// rendering aside and check the bitmap's format table, alpha inversion and 16-bit conversions on
// raw bytes.
uint32_t Pixel(plat::TextureId t, int x, int y) {
  const auto* px = Headless().gpu.Pixels(t);
  const auto* tex = Headless().gpu.Texture(t);
  // The marker's top byte is 0xDE, so OpaqueColumns counts a missing texture or an outside
  // position as ink. A wrong texture then fails a comparison instead of looking blank.
  if (px == nullptr || tex == nullptr || x < 0 || y < 0 || x >= tex->width || y >= tex->height) return 0xDEADBEEF;
  const uint8_t* p = &(*px)[(static_cast<size_t>(y) * tex->width + x) * 4];
  // The bytes lie in memory as blue, green, red, alpha, so the result reads as 0xAARRGGBB.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Columns of row `y` whose pixel is opaque.
std::vector<int> OpaqueColumns(plat::TextureId t, int y, int width) {
  std::vector<int> out;
  // Alpha other than 0 is enough to count, so half-covered edge columns and black outline pixels
  // are included.
  for (int x = 0; x < width; ++x)
    if ((Pixel(t, x, y) >> 24) != 0) out.push_back(x);
  return out;
}

// Both ends are included: Range(2, 10) is the nine columns of one glyph's ink.
std::vector<int> Range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

// The parts are appended as they come, without sorting, so they must be given from left to right
// to match OpaqueColumns.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class StringObjectTest : public Ui2dTest {
 protected:
  // The count runs from the platform's reset, not from the start of a step, so tests store it
  // first and compare the difference. One render that reaches the texture adds one lock.
  static int Locks() { return Gpu().Count(GpuOp::LockTexture); }
};

TEST_F(StringObjectTest, BoxFontPixelsOfAPlainText) {
  StringObject s;
  // The text mixes single-byte and double-byte characters; the second byte of ソ is 5C, the code of
  // a backslash.
  ASSERT_EQ(s.Create(256, 32, "AB表ソ", 0, 20, false, 0xFFFFFF, 0), 1);
  const plat::TextureId t = s.texture;
  int w = 0, h = 0;
  ASSERT_EQ(Gpu().TextureSize(t, w, h), plat::Status::Ok);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 32);
  // 'A' 2..10, 'B' 12..20 (10-px cells), 表 one 20-px cell 22..41 and ソ from
  // 42: a 5C trail taken as a backslash would end ソ's ink at 50.
  EXPECT_EQ(OpaqueColumns(t, 5, 256), Join({Range(2, 10), Range(12, 20), Range(22, 40), Range(42, 60)}));
  EXPECT_EQ(Pixel(t, 2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(t, 9, 20), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(t, 10, 5), 0xFF808080u);  // coverage 128 over the black box
  EXPECT_EQ(Pixel(t, 11, 5), 0x00000000u);  // the gap
  EXPECT_EQ(Pixel(t, 0, 0), 0x00000000u);
  EXPECT_EQ(Pixel(t, 5, 21), 0x00000000u);  // the cell's last row is left blank
  EXPECT_EQ(Pixel(t, 5, 1), 0x00000000u);
  // The quad is the whole box at the layout origin.
  EXPECT_FLOAT_EQ(s.vertices[2].x, 25.6f);
  // Vertices hold pixels divided by ten, and y grows upward, so the bottom of a 32 px box is at
  // -3.2.
  EXPECT_FLOAT_EQ(s.vertices[2].y, -3.2f);
}

TEST_F(StringObjectTest, OutlineShadowAndColours) {
  StringObject s;
  // The colour argument has red in its low byte, while Pixel returns red in bits 16 to 23.
  ASSERT_EQ(s.Create(64, 32, "A", 0, 20, true, 0x0000FF, 0), 1);
  const plat::TextureId t = s.texture;
  EXPECT_EQ(Pixel(t, 1, 1), 0xFF000000u);   // outline: opaque black
  EXPECT_EQ(Pixel(t, 3, 3), 0xFFFF0000u);   // red COLORREF 0x0000FF is red in ARGB
  EXPECT_EQ(Pixel(t, 0, 0), 0x00000000u);
  EXPECT_EQ(Pixel(t, 11, 5), 0xFF000000u);  // the outline reaches one column past the ink
  EXPECT_EQ(Pixel(t, 12, 5), 0x00000000u);
  // The outline goes first so that the pixels checked next can only come from the shadow or the
  // text; (1, 1) turning transparent confirms it.
  ASSERT_EQ(s.SetOutline(false), 1);
  ASSERT_EQ(s.SetShadow(true, 4, 0x00FF00), 1);
  // The shadow lies two columns to the right of the text: the half-covered column 10 of the ink
  // comes back at column 12.
  EXPECT_EQ(Pixel(t, 11, 21), 0xFF00FF00u);  // shadow only: the shadow colour
  EXPECT_EQ(Pixel(t, 12, 21), 0xFF008000u);  // its half-covered column over black
  EXPECT_EQ(Pixel(t, 3, 3), 0xFFFF0000u);    // the text over it
  EXPECT_EQ(Pixel(t, 1, 1), 0x00000000u);
  // The text's half-covered column blends toward the shadow under it.
  ASSERT_EQ(s.SetTextColor(0xFFFFFF), 1);
  // White at about half coverage over the green shadow: red and blue rise from 0 to 0x80, green is
  // already 0xFF and stays.
  EXPECT_EQ(Pixel(t, 10, 5), 0xFF80FF80u);
}

TEST_F(StringObjectTest, TextIsDrawnAsGiven) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<int> row5, row25;  // opaque columns of the first and second line
  };
  // The byte strings are split before a following A or B because a hex escape takes in all hex
  // digits after it: "\x40A" would be read as one escape.
  const Case cases[] = {
      {"LF starts a line one cell lower", "A\nB", Range(2, 10), Range(2, 10)},
      {"CR LF is one break", "A\r\nB", Range(2, 10), Range(2, 10)},
      {"'&' is a character", "&A", Join({Range(2, 10), Range(12, 20)}), {}},
      {"control bytes draw nothing", "A\x01\tB", Join({Range(2, 10), Range(12, 20)}), {}},
      {"space advances without ink", "A B", Join({Range(2, 10), Range(22, 30)}), {}},
      {"full-width space", "\x81\x40" "A", Range(22, 30), {}},
      {"invalid byte draws nothing", "A\x80" "B", Join({Range(2, 10), Range(12, 20)}), {}},
      {"unassigned pair", "\x85\x40" "A", Range(2, 10), {}},
      {"lead without trail, then LF", "\x81\nA", {}, Range(2, 10)},
      {"lone lead byte at the end", "A\x82", Range(2, 10), {}},
  };
  StringObject s;
  // Lines are 20 px apart, so the 48 px box holds two; row 5 crosses the first line and row 25 the
  // second.
  ASSERT_EQ(s.Create(128, 48, "", 0, 20, false, 0xFFFFFF, 0), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One object takes all the texts in turn, so each render must also clear the previous one. The
    // first case inks row 25, and the '&' case after the next expects that row empty.
    ASSERT_EQ(s.SetString(c.text), 1);
    EXPECT_EQ(OpaqueColumns(s.texture, 5, 128), c.row5);
    EXPECT_EQ(OpaqueColumns(s.texture, 25, 128), c.row25);
  }
}

TEST_F(StringObjectTest, LengthLimitAndSkipRules) {
  StringObject s;
  ASSERT_EQ(s.Create(256, 32, "A", 0, 20, false, 0xFFFFFF, 0), 1);
  // 255 bytes is the longest text accepted; 256 is the first length refused.
  const std::string ok(255, 'x'), too_long(256, 'x');
  EXPECT_EQ(s.SetString(ok.c_str()), 1);
  EXPECT_EQ(std::strlen(s.text), 255u);
  EXPECT_EQ(s.SetString(too_long.c_str()), 0);
  EXPECT_TRUE(Alerted("StringObject/文字列の最大数を超えました。"));
  // A refused text leaves the stored one as it was, neither cut short nor emptied.
  EXPECT_EQ(std::string(s.text), ok);
  StringObject c;
  // The same limit holds on the other two ways in, Create and the deferred SetStringLater.
  EXPECT_EQ(c.Create(256, 32, too_long.c_str(), 0, 20, false, 0xFFFFFF, 0), 0);
  EXPECT_EQ(c.SetStringLater(too_long.c_str()), 0);
  // Unchanged values render nothing; the dots keep going.
  ASSERT_EQ(s.SetString("T"), 1);
  s.busy_dots = 1;
  // An arbitrary count above 0, so that both keeping it and resetting it can be seen.
  s.dots_counter = 7;
  const int locks = Locks();
  // These four calls repeat the values already in force. Each reports success without locking the
  // texture, so callers may set the same value every frame.
  EXPECT_EQ(s.SetString("T"), 1);
  EXPECT_EQ(s.SetOutline(false), 1);
  EXPECT_EQ(s.SetTextColor(0xFFFFFF), 1);
  EXPECT_EQ(s.SetFontSize(0, 20), 1);
  EXPECT_EQ(Locks(), locks);
  EXPECT_EQ(s.busy_dots, 1);
  EXPECT_EQ(s.dots_counter, 7);
  // A new text renders once and stops the dots.
  EXPECT_EQ(s.SetString("U"), 1);
  EXPECT_EQ(Locks(), locks + 1);
  EXPECT_EQ(s.busy_dots, 0);
  EXPECT_EQ(s.dots_counter, 0);
  // Render suspended: nothing reaches the texture until it is cleared.
  s.render_suspended = 1;
  EXPECT_EQ(s.SetString("V"), 1);
  EXPECT_EQ(Locks(), locks + 1);
  s.render_suspended = 0;
  EXPECT_EQ(s.Render(), 1);
  // Two locks in total since the baseline: one for "U" and one for this Render. The suspended
  // SetString added none.
  EXPECT_EQ(Locks(), locks + 2);
}

TEST_F(StringObjectTest, BusyDotsGrowEveryPeriod) {
  StringObject s;
  ASSERT_EQ(s.Create(128, 32, "T", 0, 20, false, 0xFFFFFF, 0), 1);
  // The flag is set directly; from then on Update counts frames and redraws the text with its
  // dots.
  s.busy_dots = 1;
  std::vector<int> cells;  // inked 10-px cells after each period
  for (int frame = 1; frame <= 100; ++frame) {
    ASSERT_EQ(s.Update(), 1);
    // The period is 20 frames, and each glyph, the dot included, inks nine columns: after frame 20
    // "T." has 18, and 18 / 9 = 2 cells.
    if (frame % 20 == 0) cells.push_back(static_cast<int>(OpaqueColumns(s.texture, 5, 128).size()) / 9);
    if (frame == 10) {
      EXPECT_EQ(OpaqueColumns(s.texture, 5, 128).size(), 9u);  // still T
    }
  }
  EXPECT_EQ(cells, (std::vector<int>{2, 3, 4, 1, 2}));  // T. T.. T... T T.
  EXPECT_EQ(std::string(s.text), "T");                  // the stored text never grows
  StringObject e;
  ASSERT_EQ(e.Create(128, 32, "", 0, 20, false, 0xFFFFFF, 0), 1);
  e.busy_dots = 1;
  const int locks = Locks();
  // Forty frames are two full periods, long enough for dots to appear if an empty text had them.
  for (int frame = 0; frame < 40; ++frame) ASSERT_EQ(e.Update(), 1);
  EXPECT_EQ(Locks(), locks);  // an empty text shows no dots
  EXPECT_EQ(e.dots_counter, 0);
}

TEST_F(StringObjectTest, DotsOnAFullTextStayInsideTheField) {
  StringObject s;
  // The longest text allowed leaves no room for three more characters, so the dots must not be
  // appended to the stored string.
  const std::string text(255, 'x');
  ASSERT_EQ(s.Create(16, 16, text.c_str(), 0, 4, false, 0xFFFFFF, 0), 1);
  s.busy_dots = 1;
  s.dots_period = 1;
  // With a period of 1 the dots change at every Update, and eight updates pass twice through the
  // cycle of none, one, two and three.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(s.Update(), 1);
  EXPECT_EQ(std::string(s.text), text);
}

TEST_F(StringObjectTest, SetStringLaterShowsAtTheNextUpdate) {
  StringObject s;
  ASSERT_EQ(s.Create(128, 32, "A", 0, 20, false, 0xFFFFFF, 0), 1);
  ASSERT_EQ(s.SetStringLater("AB"), 1);
  // Until Update runs, both the texture and the stored text are still the old ones.
  EXPECT_EQ(OpaqueColumns(s.texture, 5, 128), Range(2, 10));
  EXPECT_EQ(std::string(s.text), "A");
  ASSERT_EQ(s.Update(), 1);
  EXPECT_EQ(OpaqueColumns(s.texture, 5, 128), Join({Range(2, 10), Range(12, 20)}));
  const int locks = Locks();
  // The comparison is with the text on show, so repeating it costs no render at the next Update.
  ASSERT_EQ(s.SetStringLater("AB"), 1);  // unchanged: nothing pending
  ASSERT_EQ(s.Update(), 1);
  EXPECT_EQ(Locks(), locks);
}

TEST_F(StringObjectTest, SetStringLaterFromAnotherThreadWhileUpdating) {
  StringObject s;
  ASSERT_EQ(s.Create(128, 32, "A", 0, 20, false, 0xFFFFFF, 0), 1);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    int i = 0;
    // The worker only hands texts over and sets the dots flag; rendering stays with the thread
    // that calls Update.
    while (!stop) {
      s.SetStringLater((i++ % 2) ? "BBB" : "CC");
      s.busy_dots = 1;
    }
    s.SetStringLater("DDDD");
  });
  for (int frame = 0; frame < 300; ++frame) ASSERT_EQ(s.Update(), 1);
  stop = true;
  // The join comes before the last Update, so "DDDD" has been handed over by then, whatever the
  // threads did before. Without it the final text would depend on timing.
  worker.join();
  ASSERT_EQ(s.Update(), 1);
  EXPECT_EQ(std::string(s.text), "DDDD");
  // Four glyphs of nine inked columns.
  EXPECT_EQ(OpaqueColumns(s.texture, 5, 128).size(), 36u);
}

TEST_F(StringObjectTest, FailedRenderIsReportedOnce) {
  StringObject s;
  ASSERT_EQ(s.Create(128, 32, "A", 0, 20, false, 0xFFFFFF, 0), 1);
  ASSERT_EQ(s.SetStringLater("B"), 1);
  // The failure is armed after Create, since FailNext picks the call by the number made so far and
  // would otherwise hit a lock made earlier than the one in Update.
  FailNext(GpuOp::LockTexture);
  Headless().dialogs.Reset();
  EXPECT_EQ(s.Update(), 0);
  // The second Update succeeds although nothing was repaired: the failed text is not tried again,
  // so an error cannot raise a dialog every frame. The alert list below covers both calls.
  EXPECT_EQ(s.Update(), 1);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"StringObject::PushImage/LockRectに失敗"});
}

TEST_F(StringObjectTest, CreationFailures) {
  StringObject s;
  Headless().text.fail_create = true;
  EXPECT_EQ(s.Create(128, 32, "A", 0, 20, false, 0xFFFFFF, 0), 0);
  EXPECT_TRUE(Alerted("フォントの作成に失敗"));
  // This switch stays on until cleared, while FailNext below is used up by a single call.
  Headless().text.fail_create = false;
  FailNext(GpuOp::CreateTexture);
  Headless().dialogs.Reset();
  EXPECT_EQ(s.Create(128, 32, "A", 0, 20, false, 0xFFFFFF, 0), 0);
  EXPECT_TRUE(Alerted("StringObject::CreateTexture/テクスチャの作成に失敗"));
  EXPECT_EQ(s.SetString("B"), 0);  // nothing to draw into; nothing crashes
  // The same object can be created after both failures, without a Release in between.
  ASSERT_EQ(s.Create(128, 32, "A", 0, 20, false, 0xFFFFFF, 0), 1);
  EXPECT_EQ(s.SetString("B"), 1);
}

TEST_F(StringObjectTest, ReleaseFreesTextureAndFontAndRecreates) {
  const size_t live = Gpu().LiveTextures();
  const int fonts = Headless().text.live_fonts;
  StringObject s;
  ASSERT_EQ(s.Create(100, 20, "A", 0, 16, false, 0xFFFFFF, 0), 1);
  int w = 0, h = 0;
  ASSERT_EQ(Gpu().TextureSize(s.texture, w, h), plat::Status::Ok);
  EXPECT_EQ(w, 100);  // exactly the box: no power-of-two rounding
  EXPECT_EQ(h, 20);
  // Creating again without Release must free the first texture and font; otherwise the counts
  // below would be two above the start.
  ASSERT_EQ(s.Create(60, 20, "A", 0, 16, false, 0xFFFFFF, 0), 1);  // replaces all of it
  EXPECT_EQ(Gpu().LiveTextures(), live + 1);
  EXPECT_EQ(Headless().text.live_fonts, fonts + 1);
  // Besides freeing both resources, Release leaves the face, the dot period and the text colour at
  // usable values, as the checks below show.
  s.Release();
  EXPECT_EQ(Gpu().LiveTextures(), live);
  EXPECT_EQ(Headless().text.live_fonts, fonts);
  EXPECT_EQ(std::string(s.face), "MS ゴシック");
  EXPECT_EQ(s.dots_period, 20);
  EXPECT_EQ(s.text_color, 0xFFFFFFu);
}

class SmallTextureStringTest : public StringObjectTest {
 protected:
  // The limit has to be set in the constructor, because SetUp copies it into the device's
  // capabilities before the test body runs.
  SmallTextureStringTest() { max_texture_size_ = 256; }
};

TEST_F(SmallTextureStringTest, WideBoxesFallBackTo256Pixels) {
  ASSERT_EQ(g_d3d.large_texture, 0);
  StringObject s;
  // The box shrinks by 256 / 960 in both directions: the height becomes 48 * 256 / 960 = 12.8, and
  // the font height is cut to 12.
  ASSERT_EQ(s.Create(960, 48, "A", 0, 48, false, 0xFFFFFF, 0), 1);
  EXPECT_FLOAT_EQ(s.box_width, 256.0f);
  EXPECT_FLOAT_EQ(s.box_height, 12.8f);
  EXPECT_EQ(s.font_height, 12);
  ASSERT_FALSE(Headless().text.created.empty());
  EXPECT_EQ(Headless().text.created.back().height, 12);
  EXPECT_EQ(Headless().text.created.back().face, "MS ゴシック");
  int w = 0, h = 0;
  ASSERT_EQ(Gpu().TextureSize(s.texture, w, h), plat::Status::Ok);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 12);
  // The quad keeps the fractional height of 12.8 px although the texture has only 12 rows.
  EXPECT_FLOAT_EQ(s.vertices[2].y, -1.28f);
}

TEST(StringObjectDib, FormatTableAndXorAlpha) {
  int rows = 0;
  // The table ends with a row whose format is -1, which the count of six leaves out.
  for (const DibFormat* f = DibFormatTable(); f->format != -1; ++f) ++rows;
  EXPECT_EQ(rows, 6);
  EXPECT_EQ(FindDibFormat(21)->alpha_mask, 0xFF000000u);
  EXPECT_EQ(FindDibFormat(23)->red_mask, 0xF800u);
  // A format not in the table gives a null pointer, so callers must check before reading a mask.
  EXPECT_EQ(FindDibFormat(20), nullptr);
}

class StringObjectDibTest : public Ui2dTest {};

TEST_F(StringObjectDibTest, XorAlphaPerFormat) {
  struct Case {
    int format;
    int stride;             // for a 3 x 2 box
    std::vector<uint8_t> before, after;  // the first row's bytes
    int result;
  };
  // Bytes are stored low first, so the alpha sits in the second byte of each 16-bit pixel. Format
  // 25 flips one bit, 0x34 to 0xB4; format 26 flips four, 0x34 to 0xC4.
  const Case cases[] = {
      {21, 12, {1, 2, 3, 0x00, 4, 5, 6, 0xFF, 7, 8, 9, 0x0F}, {1, 2, 3, 0xFF, 4, 5, 6, 0x00, 7, 8, 9, 0xF0}, 1},
      // 16-bit rows: three pixels and the padding word, inverted alike
      {25, 8, {0x12, 0x34, 0x56, 0x80, 0, 0, 0, 0}, {0x12, 0xB4, 0x56, 0x00, 0, 0x80, 0, 0x80}, 1},
      {26, 8, {0x12, 0x34, 0x56, 0xF8, 0, 0, 0, 0}, {0x12, 0xC4, 0x56, 0x08, 0, 0xF0, 0, 0xF0}, 1},
      {22, 12, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    StringObject s;
    // CreateDib takes its size from these fields, so no Create is needed. Three 16-bit pixels take
    // 6 bytes and the row is padded to 8, which an even width would not show.
    s.box_width = 3;
    s.box_height = 2;
    ASSERT_EQ(s.CreateDib(c.format), 1);
    EXPECT_EQ(s.dib_stride, c.stride);
    EXPECT_EQ(s.dib_size, static_cast<size_t>(c.stride * 2));
    std::memcpy(s.dib.get(), c.before.data(), c.before.size());
    testsupport::Headless().dialogs.Reset();
    EXPECT_EQ(s.XorAlpha(), c.result);
    EXPECT_EQ(std::vector<uint8_t>(s.dib.get(), s.dib.get() + c.after.size()), c.after);
    if (c.result == 0) {
      EXPECT_TRUE(Alerted("StringObject::XorAlpha/このフォーマットのDIBでは、α値を反転できません。"));
    }
  }
  StringObject s;
  s.box_width = 3;
  s.box_height = 2;
  // An unknown format is refused when the bitmap is created, before there is anything to invert.
  EXPECT_EQ(s.CreateDib(99), 0);
}

TEST(StringObjectDib, SixteenBitConversions) {
  struct Case {
    uint32_t argb;
    uint16_t a4r4g4b4, a1r5g5b5;
  };
  // The 4-bit form keeps the top four bits of each channel: 0xFF8040C0 gives F, 8, 4, C. The 5-bit
  // form keeps the top five and sets its alpha bit for an alpha as low as 0x01, so 0x01FF0000
  // becomes 0xFC00.
  const Case cases[] = {
      {0x00000000u, 0x0000, 0x0000}, {0xFFFFFFFFu, 0xFFFF, 0xFFFF}, {0xFF8040C0u, 0xF84C, 0xC118},
      {0x01FF0000u, 0x0F00, 0xFC00}, {0x7F0F1F2Fu, 0x7012, 0x8465},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argb);
    EXPECT_EQ(ArgbToA4R4G4B4(c.argb), c.a4r4g4b4);
    EXPECT_EQ(ArgbToA1R5G5B5(c.argb), c.a1r5g5b5);
    const uint8_t dib[8] = {static_cast<uint8_t>(c.argb), static_cast<uint8_t>(c.argb >> 8),
                            static_cast<uint8_t>(c.argb >> 16), static_cast<uint8_t>(c.argb >> 24), 0, 0, 0, 0};
    // The filler shows which bytes are written: one 16-bit pixel may change the first two and must
    // leave the rest.
    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    CopyDibToSurface(21, dib, 8, 1, 1, 26, out, 4, 1, 1);
    EXPECT_EQ(out[0] | out[1] << 8, c.a4r4g4b4);
    EXPECT_EQ(out[2], 0xAA);  // nothing past the surface's width
    CopyDibToSurface(21, dib, 8, 1, 1, 25, out, 4, 1, 1);
    EXPECT_EQ(out[0] | out[1] << 8, c.a1r5g5b5);
  }
  uint8_t dib[4] = {1, 2, 3, 4}, out[4] = {9, 9, 9, 9};
  CopyDibToSurface(25, dib, 4, 2, 1, 21, out, 4, 1, 1);  // no such conversion: nothing copied
  EXPECT_EQ(out[0], 9);
}

}  // namespace
}  // namespace ui2dtest
