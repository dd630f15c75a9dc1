// The bar, number and time widgets from the quads they draw, and the one
// rule that turns frames into a shown time.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ui2d/c2d_object_bar.h"
#include "ui2d/c2d_object_number.h"
#include "ui2d_fixture.h"

namespace ui2dtest {
namespace {

using testsupport::WriteBmpImage;
using testsupport::WriteDdsImage;

// Draws the widgets and reads their layout back from the logged quads. Drawn matches each quad's
// texture to the digit or separator it was loaded for, so a test compares characters and pixel
// positions, and Text keeps just the characters. The log grows with each Draw, so it has to be
// cleared before the next one is examined. The last test needs no device and checks the conversion
// from frames alone.
class WidgetTest : public Ui2dTest {
 protected:
  // Digit images "num<d>.dds" of 8 x 8 and the separator "sep.bmp".
  void WriteDigits() {
    for (int d = 0; d < 10; ++d) WriteDdsImage("num" + std::to_string(d) + ".dds", 8, 8);
    WriteBmpImage("sep.bmp", 4, 4);
  }
  // Positions are compared exactly, without tolerance, so expected values must be whole pixels
  // that survive the division and multiplication by ten.
  struct Glyph {
    char c;
    float x, y;  // pixels of the top-left corner
    bool operator==(const Glyph&) const = default;
  };
  // What a number widget drew: digit characters and ',' for the separator.
  static std::vector<Glyph> Drawn(const C2DObjectNumber& n) {
    // Built from the widget's current textures, so it must be called while they are still loaded.
    // A quad with a texture not listed here would come out as a zero character.
    std::map<plat::TextureId, char> names;
    for (int d = 0; d < 10; ++d) names[n.digits[d].texture] = static_cast<char>('0' + d);
    names[n.separator.texture] = ',';
    std::vector<Glyph> out;
    // The glyphs keep the order of drawing, which for right-aligned numbers is from the last digit
    // to the first.
    for (const Quad& q : Quads()) out.push_back({names[q.texture], q.v[0].x * 10.0f, q.v[0].y * 10.0f});
    return out;
  }
  static std::string Text(const std::vector<Glyph>& g) {
    std::string s;
    for (const auto& x : g) s += x.c;
    return s;
  }
};

TEST_F(WidgetTest, BarCapsAndStretchedMiddle) {
  WriteBmpImage("mid.bmp", 1, 8);
  WriteBmpImage("right.bmp", 8, 8);
  WriteBmpImage("left.bmp", 8, 8);
  C2DObjectBar bar;
  ASSERT_EQ(bar.LoadImages("mid.bmp", "right.bmp", "left.bmp"), 1);
  // After loading, the length is that of the two 8 px caps alone.
  EXPECT_EQ(bar.length, 16.0f);
  bar.SetPosition(100, 200);
  bar.SetLength(100);
  EXPECT_FLOAT_EQ(bar.left_cap.vertices[0].x * 10, 100.0f);
  // The middle overlaps each cap by one pixel: the left cap covers 100 to 108 and the right one
  // 192 to 200, while the middle runs from 107 to 193.
  EXPECT_FLOAT_EQ(bar.middle.vertices[0].x * 10, 107.0f);
  EXPECT_NEAR(bar.middle.vertices[1].x * 10, 107.0f + 1 + 85, 1e-4);  // stretched by 85
  EXPECT_NEAR(bar.middle.vertices[2].x * 10, 193.0f, 1e-4);
  EXPECT_FLOAT_EQ(bar.right_cap.vertices[0].x * 10, 192.0f);
  EXPECT_FLOAT_EQ(bar.right_cap.vertices[0].y * 10, 200.0f);
  ASSERT_EQ(bar.Draw(), 1);
  const auto quads = Quads();
  ASSERT_EQ(quads.size(), 3u);
  // The caps are drawn first and the middle last, so it lies over them where they overlap.
  EXPECT_EQ(quads[0].texture, bar.right_cap.texture);
  EXPECT_EQ(quads[1].texture, bar.left_cap.texture);
  EXPECT_EQ(quads[2].texture, bar.middle.texture);
  // Under an object: as wide, its vertical middle on the object's bottom.
  C2DObject item;
  ASSERT_EQ(item.LoadImageFile("right.bmp"), 1);
  item.SetDrawSize(8, 6);
  item.SetPosition(50, 300);
  bar.PlaceUnder(item);
  // The item is drawn 8 px wide, and the bar takes that length although its caps alone need 16.
  EXPECT_EQ(bar.length, 8.0f);
  // With y growing upward, the item's bottom is at 300 - 6 = 294; half the bar's height of 8 above
  // that puts its top at 298.
  EXPECT_FLOAT_EQ(bar.y, 300.0f - 6 + 4);
  C2DObjectBar copy;
  copy.CopyFrom(bar);
  EXPECT_EQ(copy.middle.texture, bar.middle.texture);
  // The copy shares the textures without owning them, so releasing them remains the source's task.
  EXPECT_EQ(copy.middle.owns_texture, 0);
  EXPECT_EQ(copy.x, bar.x);
  bar.Release();
  EXPECT_EQ(bar.length, 0.0f);
  EXPECT_EQ(bar.middle.texture, 0u);
}

TEST_F(WidgetTest, NumbersDrawExactlyNDigits) {
  WriteDigits();
  C2DObjectNumber n;
  ASSERT_EQ(n.LoadDigits("num"), 1);
  ASSERT_EQ(n.LoadSeparator("sep.bmp"), 1);
  struct Case {
    const char* name;
    int value, digits;
    bool right;
    float advance, advance_one;
    std::vector<Glyph> want;
  };
  // Short values are padded with zeros and long ones lose their leading digits, so 1234 in 3
  // digits shows 234. A 1 moves on by its own narrower advance. Right-aligned, x is the left edge
  // of the last 20 px cell: a 1 there starts at 100 + 20 - 10 = 110.
  const Case cases[] = {
      {"7 in 3 digits", 7, 3, false, 20, 10, {{'0', 0, 0}, {'0', 20, 0}, {'7', 40, 0}}},
      {"1234 in 3 digits", 1234, 3, false, 20, 10, {{'2', 0, 0}, {'3', 20, 0}, {'4', 40, 0}}},
      {"11 takes 20 px", 11, 2, false, 20, 10, {{'1', 0, 0}, {'1', 10, 0}}},
      {"22 takes 40 px", 22, 2, false, 20, 10, {{'2', 0, 0}, {'2', 20, 0}}},
      {"right-aligned 5", 5, 2, true, 20, 10, {{'5', 100, 0}, {'0', 80, 0}}},
      {"right-aligned 1 hugs its cell's right", 1, 2, true, 20, 10, {{'1', 110, 0}, {'0', 90, 0}}},
      {"a negative value shows its magnitude", -42, 3, false, 20, 20, {{'0', 0, 0}, {'4', 20, 0}, {'2', 40, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    n.value = c.value;
    n.SetDigitCount(c.digits);
    n.right_aligned = c.right;
    n.x = c.right ? 100.0f : 0.0f;
    n.y = 0;
    n.advance = c.advance;
    n.advance_one = c.advance_one;
    ClearLog();
    ASSERT_EQ(n.Draw(), 1);
    EXPECT_EQ(Drawn(n), c.want);
  }
  n.SetDigitCount(10);  // 10 to the 10 needs 64 bits
  // The largest 32-bit value has exactly ten digits, so none is cut or padded.
  n.value = 2147483647;
  n.right_aligned = 0;
  ClearLog();
  ASSERT_EQ(n.Draw(), 1);
  EXPECT_EQ(Text(Drawn(n)), "2,147,483,647");
  n.SetDigitCount(12);
  n.value = 5;
  n.right_aligned = 0;
  ClearLog();
  ASSERT_EQ(n.Draw(), 1);
  // Separators are placed by digit count, not by value, so they also appear between padding zeros.
  EXPECT_EQ(Text(Drawn(n)), "000,000,000,005");
}

TEST_F(WidgetTest, ThousandsSeparatorsLeftAndRight) {
  WriteDigits();
  C2DObjectNumber n;
  ASSERT_EQ(n.LoadDigits("num"), 1);
  ASSERT_EQ(n.LoadSeparator("sep.bmp"), 1);
  n.value = 1234567;
  n.SetDigitCount(7);
  n.advance = 20;
  n.advance_one = 10;
  n.separator_advance = 8;
  n.separator_drop = 5;
  n.y = 100;
  ASSERT_EQ(n.Draw(), 1);
  const auto left = Drawn(n);
  EXPECT_EQ(Text(left), "1,234,567");
  ASSERT_EQ(left.size(), 9u);
  EXPECT_EQ(left[1], (Glyph{',', 10, 95}));  // after the narrow 1, lowered by the drop
  // The separator takes its own 8 px: 10 + 8 = 18, and y returns to the digits' line.
  EXPECT_EQ(left[2], (Glyph{'2', 18, 100}));
  EXPECT_EQ(left[5], (Glyph{',', 78, 95}));
  n.right_aligned = 1;
  n.x = 300;
  ClearLog();
  ASSERT_EQ(n.Draw(), 1);
  const auto right = Drawn(n);
  EXPECT_EQ(Text(right), "765,432,1");  // drawn from the last digit leftward
  EXPECT_EQ(right[0], (Glyph{'7', 300, 100}));
  EXPECT_EQ(right[2], (Glyph{'5', 260, 100}));
  // The separator in front of the third digit: 240 + 20 - 8.
  EXPECT_EQ(right[3], (Glyph{',', 252, 95}));
  // One full advance to the left of the separator: 252 - 20 = 232.
  EXPECT_EQ(right[4], (Glyph{'4', 232, 100}));
}

TEST_F(WidgetTest, TimeGroupsAndMissingDigit) {
  WriteDigits();
  C2DObjectTime t;
  ASSERT_EQ(t.LoadDigits("num"), 1);
  ASSERT_EQ(t.LoadSeparator("sep.bmp"), 1);
  t.advance = 20;
  t.advance_one = 10;
  t.separator_advance = 8;
  t.SetMinutes(1);
  t.SetSeconds(5);
  t.SetHundredths(30);
  ASSERT_EQ(t.Draw(), 1);
  const auto drawn = Drawn(t);
  EXPECT_EQ(Text(drawn), "01,05,30");
  EXPECT_EQ(drawn[2], (Glyph{',', 30, 0}));  // 0 at 0, the narrow 1 at 20
  // Each group shows two digits, so 125 minutes appear as 25 while the stored value stays whole.
  t.SetMinutes(125);
  ClearLog();
  ASSERT_EQ(t.Draw(), 1);
  EXPECT_EQ(Text(Drawn(t)).substr(0, 2), "25");
  t.Release();
  EXPECT_EQ(t.minutes, 125);  // the groups stay
  // A missing digit 6: 0 to 5 are loaded, then 0.
  std::remove("num6.dds");
  C2DObjectNumber n;
  // Loading stops at the first missing file and returns 0, but the digits read before it stay
  // loaded.
  EXPECT_EQ(n.LoadDigits("num"), 0);
  EXPECT_NE(n.digits[5].texture, 0u);
  EXPECT_EQ(n.digits[6].texture, 0u);
  EXPECT_TRUE(Alerted("num6.ddsが見つかりません。"));
}

TEST(FramesToTime, OneRule) {
  struct Case {
    int frames, m, s, h;
  };
  // At 60 frames a second the rest becomes hundredths, rounded down: 3751 is 3600 + 2 * 60 + 31,
  // and 31 * 100 / 60 gives 51. Minutes are not limited, so 360000 frames are 100 minutes.
  const Case cases[] = {{0, 0, 0, 0},       {59, 0, 0, 98},     {60, 0, 1, 0},     {3599, 0, 59, 98},
                        {3600, 1, 0, 0},    {3751, 1, 2, 51},   {7384, 2, 3, 6},   {360000, 100, 0, 0}};
  for (const Case& c : cases) {
    // Starting from -1 shows that all three results are written, even when they are 0.
    int m = -1, s = -1, h = -1;
    FramesToTime(c.frames, m, s, h);
    EXPECT_EQ(m, c.m) << c.frames;
    EXPECT_EQ(s, c.s) << c.frames;
    EXPECT_EQ(h, c.h) << c.frames;
  }
}

}  // namespace
}  // namespace ui2dtest
