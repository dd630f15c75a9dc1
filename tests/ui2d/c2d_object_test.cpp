// C2DObject: image sizes from BMP, DDS and .siz files, the quad geometry in
// layout units against the pixel setters, the eased move, blinking, alpha,
// registration order, the texture cache and every image failure.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/task.h"
#include "support/image_writers.h"
#include "ui2d/c2d_object.h"
#include "ui2d_fixture.h"

namespace ui2dtest {
namespace {

using testsupport::WriteBmpImage;
using testsupport::WriteDdsImage;
using testsupport::WriteFile;
using testsupport::WriteSizeFile;

// Adds nothing to Ui2dTest beyond a suite name. The numbers in these tests mix two scales: the
// setters take pixels, while vertices and position_x are in layout units of ten pixels, with y
// growing upwards.
class C2DObjectTest : public Ui2dTest {};

// Corners run clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3 bottom left.
// Expected values are in layout units, and z must be exactly 0.
void ExpectCorners(const C2DObject& o, const float (&xy)[4][2]) {
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(o.vertices[i].x, xy[i][0]);
    EXPECT_FLOAT_EQ(o.vertices[i].y, xy[i][1]);
    EXPECT_EQ(o.vertices[i].z, 0.0f);
  }
}

// Checks one corner, as the edits under test often change a single one. v grows downwards while y
// grows upwards, so the bottom corners have v 1 on an uncut picture.
void ExpectUv(const C2DObject& o, int i, float u, float v) {
  EXPECT_FLOAT_EQ(o.vertices[i].u, u) << "corner " << i;
  EXPECT_FLOAT_EQ(o.vertices[i].v, v) << "corner " << i;
}

TEST_F(C2DObjectTest, FreshBmpIsTheFullQuadAtTheOriginInUnits) {
  WriteBmpImage("a.bmp", 64, 32);
  C2DObject o;
  ASSERT_EQ(o.LoadImageFile("a.bmp"), 1);
  // 64x32 pixels become 6.4 by 3.2 units. The position is the top-left corner, so the picture
  // hangs below it and its lower corners have negative y.
  ExpectCorners(o, {{0, 0}, {6.4f, 0}, {6.4f, -3.2f}, {0, -3.2f}});
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    ExpectUv(o, i, uv[i][0], uv[i][1]);
    EXPECT_EQ(o.vertices[i].color, 0xFFFFFFFFu);
    EXPECT_EQ(o.saved_vertices[i].x, o.vertices[i].x);
  }
  EXPECT_EQ(o.image_width, 64.0f);
  EXPECT_EQ(o.draw_height, 32.0f);
  EXPECT_NE(o.texture, 0u);
  int w = 0, h = 0;
  // Asks the device for the texture's own size, independently of the sizes kept in the object.
  ASSERT_EQ(Gpu().TextureSize(o.texture, w, h), plat::Status::Ok);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
}

// Each step starts from a fresh 64x32 image at the origin.
TEST_F(C2DObjectTest, PixelSettersAgainstUnits) {
  WriteBmpImage("a.bmp", 64, 32);
  struct Case {
    const char* name;
    void (*apply)(C2DObject&);
    float corners[4][2];
  };
  // Corners are the pixel results divided by ten. SetCenter(320, 240) puts the left edge at 320 -
  // 32 = 288 and the top at 240 + 16 = 256, so corner 0 is (28.8, 25.6). CutTop(8) lowers the top
  // edge by 0.8 and leaves the bottom where it was.
  const Case cases[] = {
      {"SetPosition(0, 480)", [](C2DObject& o) { o.SetPosition(0, 480); },
       {{0, 48}, {6.4f, 48}, {6.4f, 44.8f}, {0, 44.8f}}},
      {"SetCenter(320, 240)", [](C2DObject& o) { o.SetCenter(320, 240); },
       {{28.8f, 25.6f}, {35.2f, 25.6f}, {35.2f, 22.4f}, {28.8f, 22.4f}}},
      {"SetSize(128, 64) stretches", [](C2DObject& o) { o.SetSize(128, 64); },
       {{0, 0}, {12.8f, 0}, {12.8f, -6.4f}, {0, -6.4f}}},
      {"SetDrawSize(16, 8) cuts", [](C2DObject& o) { o.SetDrawSize(16, 8); },
       {{0, 0}, {1.6f, 0}, {1.6f, -0.8f}, {0, -0.8f}}},
      {"cut survives SetPosition", [](C2DObject& o) { o.SetDrawSize(16, 8); o.SetPosition(100, 200); },
       {{10, 20}, {11.6f, 20}, {11.6f, 19.2f}, {10, 19.2f}}},
      {"MoveCorner(1, 10, 0)", [](C2DObject& o) { o.MoveCorner(1, 10, 0); },
       {{0, 0}, {7.4f, 0}, {6.4f, -3.2f}, {0, -3.2f}}},
      {"MoveCornerUV(1, -32, 0)", [](C2DObject& o) { o.MoveCornerUV(1, -32, 0); },
       {{0, 0}, {3.2f, 0}, {6.4f, -3.2f}, {0, -3.2f}}},
      {"CutTop(8)", [](C2DObject& o) { o.CutTop(8); },
       {{0, -0.8f}, {6.4f, -0.8f}, {6.4f, -3.2f}, {0, -3.2f}}},
      {"CutTop(-5) and CutBottom(-1) do nothing", [](C2DObject& o) { o.CutTop(-5); o.CutBottom(-1); },
       {{0, 0}, {6.4f, 0}, {6.4f, -3.2f}, {0, -3.2f}}},
      {"CutBottom(16)", [](C2DObject& o) { o.CutBottom(16); },
       {{0, 0}, {6.4f, 0}, {6.4f, -1.6f}, {0, -1.6f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so that one edit can't carry over into the next.
    C2DObject o;
    ASSERT_EQ(o.LoadImageFile("a.bmp"), 1);
    c.apply(o);
    ExpectCorners(o, c.corners);
  }
  C2DObject o;
  ASSERT_EQ(o.LoadImageFile("a.bmp"), 1);
  o.SetPosition(0, 480);
  // The edge getters answer in pixels again: a top edge of 6.4 units reads 64, wherever the quad
  // stands.
  EXPECT_FLOAT_EQ(o.GetTopWidth(), 64.0f);
  EXPECT_FLOAT_EQ(o.GetLeftHeight(), 32.0f);
  o.SetSize(128, 64);
  ExpectUv(o, 2, 1.0f, 1.0f);  // stretched: the UVs stay
  EXPECT_FLOAT_EQ(o.GetBottomWidth(), 128.0f);
  C2DObject d;
  ASSERT_EQ(d.LoadImageFile("a.bmp"), 1);
  d.SetDrawSize(16, 8);
  // A cut shows part of the picture at its natural scale, so the UVs shrink with the quad: 16 / 64
  // and 8 / 32 both give 0.25. SetSize above changes only the corners.
  ExpectUv(d, 1, 0.25f, 0.0f);
  ExpectUv(d, 2, 0.25f, 0.25f);
  ExpectUv(d, 3, 0.0f, 0.25f);
  EXPECT_EQ(d.draw_width, 16.0f);
  d.SetPosition(10, 10);
  ExpectUv(d, 2, 0.25f, 0.25f);  // UVs survive the move
  // Brings back the whole picture after the cut: corner 2 returns from (0.25, 0.25) to (1, 1).
  d.ResetCorners();
  ExpectUv(d, 2, 1.0f, 1.0f);
  C2DObject m;
  ASSERT_EQ(m.LoadImageFile("a.bmp"), 1);
  m.MoveCorner(1, 10, 0);
  // MoveCorner distorts the quad and leaves the UV alone, whereas MoveCornerUV below takes the UV
  // along: -32 of 64 pixels moves u from 1 to 0.5.
  ExpectUv(m, 1, 1.0f, 0.0f);
  m.ResetCorners();
  m.MoveCornerUV(1, -32, 0);
  ExpectUv(m, 1, 0.5f, 0.0f);
  // Resetting between edits measures each against the full quad. Without it the halved u of corner
  // 1 would still be there for the cut, which gives v = 8 / 32 = 0.25.
  m.ResetCorners();
  m.CutTop(8);
  ExpectUv(m, 0, 0.0f, 0.25f);
  m.SetCornerPosition(3, 1.5f, -2.5f);  // units, not pixels
  EXPECT_EQ(m.vertices[3].x, 1.5f);
  EXPECT_EQ(m.vertices[3].y, -2.5f);
}

TEST_F(C2DObjectTest, RotationTurnsCounterClockwiseAboutTheDrawBoxCentre) {
  WriteBmpImage("a.bmp", 64, 32);
  C2DObject o;
  ASSERT_EQ(o.LoadImageFile("a.bmp"), 1);
  // The angle is in radians. Corner 0 lies at (-3.2, 1.6) from the centre; a quarter turn maps (x,
  // y) to (-y, x), giving (-1.6, -3.2), and adding the centre back gives (1.6, -4.8). The
  // comparison needs a tolerance because the cosine of a rounded pi / 2 isn't exactly 0.
  o.SetRotation(static_cast<float>(M_PI / 2));
  // The centre is (3.2, -1.6); a quarter turn counter-clockwise puts the
  // top-left corner below-left of it.
  const float want[4][2] = {{1.6f, -4.8f}, {1.6f, 1.6f}, {4.8f, 1.6f}, {4.8f, -4.8f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(o.vertices[i].x, want[i][0], 1e-5) << i;
    EXPECT_NEAR(o.vertices[i].y, want[i][1], 1e-5) << i;
  }
  // SetPosition rebuilds the quad axis-aligned from the edge lengths: the
  // rotation is lost.
  o.SetPosition(0, 0);
  // Corner 3 stood at x 4.8 while turned; 0 shows that the quad is upright again.
  EXPECT_NEAR(o.vertices[3].x, 0.0f, 1e-5);
}

TEST_F(C2DObjectTest, VelocityMovesOneUnitPerUpdate) {
  WriteBmpImage("a.bmp", 64, 32);
  C2DObject o;
  ASSERT_EQ(o.LoadImageFile("a.bmp"), 1);
  // Velocity is in pixels per update, so 10 moves the object one unit each time. Corners 0 and 2
  // are both checked to show that the quad moves without changing its width.
  o.SetVelocity(10, 0);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(o.Update(), 1);
    EXPECT_FLOAT_EQ(o.position_x, static_cast<float>(i));
    EXPECT_FLOAT_EQ(o.vertices[0].x, static_cast<float>(i));
    EXPECT_FLOAT_EQ(o.vertices[2].x, 6.4f + static_cast<float>(i));
  }
}

TEST_F(C2DObjectTest, DdsTakesTheSizeFileOverItsHeader) {
  WriteDdsImage("a.dds", 16, 8);
  C2DObject o;
  ASSERT_EQ(o.LoadImageFile("a.dds"), 1);
  EXPECT_EQ(o.image_width, 16.0f);  // w != h: a swapped header read shows
  EXPECT_EQ(o.image_height, 8.0f);
  // Written only after the first load, so the same DDS is read once by its header and once with a
  // size file of the same base name beside it.
  WriteSizeFile("a.siz", 100, 50);
  C2DObject s;
  ASSERT_EQ(s.LoadImageFile("a.dds"), 1);
  EXPECT_EQ(s.image_width, 100.0f);
  EXPECT_EQ(s.image_height, 50.0f);
  EXPECT_FLOAT_EQ(s.vertices[2].x, 10.0f);
  EXPECT_FLOAT_EQ(s.vertices[2].y, -5.0f);
  EXPECT_EQ(s.vertices[2].u, 1.0f);  // the whole picture, stretched
  int w = 0, h = 0;
  ASSERT_EQ(Gpu().TextureSize(s.texture, w, h), plat::Status::Ok);
  EXPECT_EQ(w, 16);  // the texture keeps the file's size
}

TEST_F(C2DObjectTest, TopDownBmpTakesItsHeightAsPositive) {
  // A BMP stores a negative height when its rows run from the top down. Used with its sign, it
  // would put the lower corners above the position; corner 3 at -1 shows that they hang below.
  WriteBmpImage("t.bmp", 20, 10, true);
  C2DObject o;
  ASSERT_EQ(o.LoadImageFile("t.bmp"), 1);
  EXPECT_EQ(o.image_height, 10.0f);
  EXPECT_FLOAT_EQ(o.vertices[3].y, -1.0f);
}

TEST_F(C2DObjectTest, EasedMoveFromAfarSlowsAndRestsShortWithoutSnapping) {
  C2DObject o;
  // No image is loaded: the move works on the position alone. The target is in pixels, hence the
  // factor of ten wherever position_x is compared with it.
  o.MoveToward(300, 0);
  float last = 0.0f, first_step = 0.0f;
  bool slowed = false;
  for (int i = 0; i < 500; ++i) {
    o.Update();
    const float step = (o.position_x - last) * 10.0f;
    if (i == 0) first_step = step;
    // The 0.1 pixel margin keeps rounding in a full 20 pixel step from counting as slowing down.
    if (i > 0 && step < 19.9f) slowed = true;
    last = o.position_x;
    // The distance left must stay above 10 pixels after every update, not just at the end, so a
    // snap is caught at the update where it happens.
    ASSERT_GT(300.0f - o.position_x * 10.0f, 10.0f) << "snapped at update " << i;
  }
  EXPECT_FLOAT_EQ(first_step, 20.0f);
  EXPECT_TRUE(slowed);
  const float short_by = 300.0f - o.position_x * 10.0f;
  EXPECT_GT(short_by, 10.0f);
  EXPECT_LT(short_by, 11.0f);
  // The object is at rest but still counts as moving, so this flag can't be used to wait for
  // arrival.
  EXPECT_EQ(o.moving, 1);  // never clears by itself
}

TEST_F(C2DObjectTest, EasedMoveWithinTenPixelsSnapsAndSetPositionHoldsAMove) {
  C2DObject o;
  // Five pixels is within the snapping distance, so a single update lands exactly on the target
  // and leaves no velocity behind.
  o.MoveToward(5, 0);
  o.Update();
  EXPECT_FLOAT_EQ(o.position_x * 10.0f, 5.0f);
  EXPECT_EQ(o.velocity.x, 0.0f);
  C2DObject m;
  m.MoveToward(300, 0);
  for (int i = 0; i < 3; ++i) m.Update();
  // Placing the object in mid-move stops it there: five more updates neither resume the way to 300
  // nor drift from 50. Switching the move off afterwards must leave the velocity at zero.
  m.SetPosition(50, 0);
  for (int i = 0; i < 5; ++i) m.Update();
  EXPECT_FLOAT_EQ(m.position_x * 10.0f, 50.0f);
  m.EnableMoveToward(false);
  EXPECT_EQ(m.velocity.x, 0.0f);
}

TEST_F(C2DObjectTest, BlinkingFromTheDrawLog) {
  WriteBmpImage("a.bmp", 8, 8);
  struct Case {
    int period;
    std::vector<std::pair<int, int>> drawn;  // [from, to] drawn frames, 1-based
  };
  // With period 20 the object is hidden for frames 1 to 19, drawn for 20 to 39, hidden for 40 to
  // 59, drawn for 60 to 79 and hidden again at 80. Period 0 means no blinking, even with the blink
  // switched on.
  const Case cases[] = {{20, {{20, 39}, {60, 79}}}, {0, {{1, 80}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    C2DObject o;
    ASSERT_EQ(o.LoadImageFile("a.bmp"), 1);
    o.SetBlinkPeriod(c.period);
    o.SetBlink(true);
    std::vector<int> drawn;
    for (int frame = 1; frame <= 80; ++frame) {
      // Emptied before each Draw, so a quad in the log belongs to this frame. Only Draw is called
      // in this loop, so the blink advances with draws rather than updates, and a hidden frame
      // still returns 1.
      ClearLog();
      EXPECT_EQ(o.Draw(), 1);
      if (!Quads().empty()) drawn.push_back(frame);
    }
    std::vector<int> want;
    for (auto [a, b] : c.drawn)
      for (int f = a; f <= b; ++f) want.push_back(f);
    EXPECT_EQ(drawn, want);
  }
}

TEST_F(C2DObjectTest, AlphaIsWhiteWithClampedAlpha) {
  C2DObject o;
  // Alpha is the top byte of the colour and the other three stay white. 300 is clamped to 255 and
  // -5 to 0, so neither can spill into the colour bytes.
  o.SetAlpha(300);
  for (const auto& v : o.vertices) EXPECT_EQ(v.color, 0xFFFFFFFFu);
  o.SetAlpha(-5);
  for (const auto& v : o.vertices) EXPECT_EQ(v.color, 0x00FFFFFFu);
  // The first value goes to the top corners 0 and 1, the second to the bottom corners 2 and 3. 16
  // becomes 0x10, and 999 is clamped to 0xFF.
  o.SetAlphaGradient(16, 999);
  EXPECT_EQ(o.vertices[0].color, 0x10FFFFFFu);
  EXPECT_EQ(o.vertices[1].color, 0x10FFFFFFu);
  EXPECT_EQ(o.vertices[2].color, 0xFFFFFFFFu);
  EXPECT_EQ(o.vertices[3].color, 0xFFFFFFFFu);
  o.SetAlphaGradient(-1, 128);
  EXPECT_EQ(o.vertices[0].color, 0x00FFFFFFu);
  EXPECT_EQ(o.vertices[3].color, 0x80FFFFFFu);
}

TEST_F(C2DObjectTest, KeysSetBeforeRegisteringDecideTheDrawOrder) {
  WriteBmpImage("a.bmp", 8, 8);
  C2DObject a, b, c;
  // Lower keys are drawn first and so lie underneath: b (80), c (100), a (101). Their x positions
  // of 1, 2 and 0 units make up the expected order.
  const float keys[3] = {101.0f, 80.0f, 100.0f};
  C2DObject* objects[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(objects[i]->LoadImageFile("a.bmp"), 1);
    objects[i]->SetPosition(static_cast<float>(10 * i), 0);  // told apart by x
    objects[i]->SetZ(keys[i]);
    ASSERT_EQ(g_task.SetTask(objects[i]), 1);
  }
  auto order = [] {
    std::vector<float> xs;
    for (const Quad& q : Quads()) xs.push_back(q.v[0].x);
    return xs;
  };
  ASSERT_EQ(g_task.Draw2D(), 1);
  EXPECT_EQ(order(), (std::vector<float>{1.0f, 2.0f, 0.0f}));
  a.SetZ(1.0f);  // too late: the array is sorted at insertion only
  ClearLog();
  ASSERT_EQ(g_task.Draw2D(), 1);
  EXPECT_EQ(order(), (std::vector<float>{1.0f, 2.0f, 0.0f}));
  // Leaving and registering again inserts the object by its present key, so a, now at 1, comes
  // first.
  ASSERT_EQ(g_task.RemoveTask(&a), 1);
  ASSERT_EQ(g_task.SetTask(&a), 1);
  ClearLog();
  ASSERT_EQ(g_task.Draw2D(), 1);
  EXPECT_EQ(order(), (std::vector<float>{0.0f, 1.0f, 2.0f}));
}

TEST_F(C2DObjectTest, CopiesShareTheTextureAndCostOneBind) {
  WriteBmpImage("a.bmp", 8, 8);
  WriteBmpImage("b.bmp", 8, 8);
  C2DObject other, a, b, c;
  ASSERT_EQ(other.LoadImageFile("b.bmp"), 1);
  ASSERT_EQ(a.LoadImageFile("a.bmp"), 1);
  b.CopyFrom(a);
  c.CopyFrom(a);
  EXPECT_EQ(b.texture, a.texture);
  EXPECT_EQ(b.owns_texture, 0);
  EXPECT_EQ(b.registered, 0);
  // The lower key puts the other texture first and leaves the three sharing objects next to each
  // other. If it were drawn between them, the shared texture would have to be bound again.
  other.SetZ(1);
  for (C2DObject* o : {&a, &b, &c}) o->SetZ(5);
  for (C2DObject* o : {&other, &a, &b, &c}) ASSERT_EQ(g_task.SetTask(o), 1);
  ClearLog();
  // The count runs on from earlier work, so only the difference across this Draw2D matters.
  const int binds = Gpu().Count(GpuOp::BindTexture);
  ASSERT_EQ(g_task.Draw2D(), 1);
  EXPECT_EQ(Quads().size(), 4u);
  EXPECT_EQ(Gpu().Count(GpuOp::BindTexture) - binds, 2);  // other's, then one for the three
  g_task.Clear();
  const size_t live = Gpu().LiveTextures();
  b.Release();  // a copy releases nothing
  EXPECT_EQ(Gpu().LiveTextures(), live);
  // The owner's texture must still be there after a copy is released. Only the owner's Release
  // frees it, so a copy is fit for drawing only until then.
  EXPECT_NE(Gpu().Pixels(a.texture), nullptr);
  a.Release();
  EXPECT_EQ(Gpu().LiveTextures(), live - 1);
}

TEST_F(C2DObjectTest, ReloadReleasesTheOldTexture) {
  WriteBmpImage("a.bmp", 8, 8);
  WriteBmpImage("b.bmp", 16, 4);
  C2DObject o;
  ASSERT_EQ(o.LoadImageFile("a.bmp"), 1);
  // Taken with the first texture alive. An equal count after the second load means that one was
  // created and one freed.
  const size_t live = Gpu().LiveTextures();
  ASSERT_EQ(o.LoadImageFile("b.bmp"), 1);
  EXPECT_EQ(Gpu().LiveTextures(), live);
  EXPECT_EQ(o.image_width, 16.0f);
  o.Release();
  EXPECT_EQ(Gpu().LiveTextures(), live - 1);
}

TEST_F(C2DObjectTest, FailedDrawIsReported) {
  WriteBmpImage("a.bmp", 8, 8);
  C2DObject o;
  ASSERT_EQ(o.LoadImageFile("a.bmp"), 1);
  // Only the next draw fails. The second Draw succeeds, so a failure reports itself and leaves the
  // object usable.
  FailNext(GpuOp::DrawUser);
  EXPECT_EQ(o.Draw(), 0);
  EXPECT_TRUE(Alerted("DrawPrimitiveUPに失敗"));
  EXPECT_EQ(o.Draw(), 1);
}

// Every image failure: its message, 0, the registration and the old
// texture and quad kept, no new texture alive.
TEST_F(C2DObjectTest, ImageFailuresReportAndKeepTheObject) {
  // Lowest byte first, the order in which BMP headers store their numbers.
  auto le32 = [](uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
  };
  WriteBmpImage("good.bmp", 8, 8);
  // A BMP header with width 0.
  std::string zero = testsupport::ReadFile("good.bmp");
  // The width is the four bytes at offset 18 of a BMP file. The rest stays valid, so the zero
  // width is the only reason to refuse the file.
  zero.replace(18, 4, le32(0));
  WriteDdsImage("short_siz.dds", 4, 4);
  // The explicit length keeps the zero bytes; without it the string would end after its first
  // byte.
  WriteFile("short_siz.siz", std::string("\x10\x00\x00", 3));
  WriteDdsImage("zero_siz.dds", 4, 4);
  WriteSizeFile("zero_siz.siz", 0, 8);
  // A header that reads well over a body the decoder refuses.
  std::string broken = testsupport::ReadFile("good.bmp").substr(0, 60);
  struct Case {
    const char* name;
    const char* path;
    std::string bytes;  // written to `path` unless empty
    std::string message;
  };
  // Empty bytes mean that the file was prepared above or, for none.bmp, must not exist. The two
  // size file cases have a sound DDS beside them: a bad .siz fails the load under its own name
  // instead of falling back to the header.
  const Case cases[] = {
      {"missing file", "none.bmp", "", "none.bmpが見つかりません。"},
      {"unknown magic", "x.png", "GIF89a....", "x.png\nこの形式のファイルは読み込めません。"},
      {"short magic", "s.bmp", "BM", "s.bmp\nこの形式のファイルは読み込めません。"},
      {"short BMP header", "h.bmp", "BM" + std::string(30, '\0'), "h.bmp\nこの形式のファイルは読み込めません。"},
      {"short DDS header", "h.dds", "DDS " + std::string(8, '\0'), "h.dds\nこの形式のファイルは読み込めません。"},
      {"short size file", "short_siz.dds", "", "short_siz.siz\nこの形式のファイルは読み込めません。"},
      {"zero size file", "zero_siz.dds", "", "zero_siz.siz\nこの形式のファイルは読み込めません。"},
      {"zero BMP width", "z.bmp", zero, "z.bmp\nこの形式のファイルは読み込めません。"},
      {"decoder failure", "d.bmp", broken, "D3DXCreateTextureFromFileExに失敗"},
  };
  C2DObject o;
  ASSERT_EQ(o.LoadImageFile("good.bmp"), 1);
  o.SetZ(10);
  ASSERT_EQ(g_task.SetTask(&o), 1);
  const plat::TextureId old = o.texture;
  const size_t live = Gpu().LiveTextures();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Alerts() is compared as a whole list, so messages left from the previous case would break
    // the match. Each failure must report exactly once.
    testsupport::Headless().dialogs.Reset();
    if (!c.bytes.empty()) WriteFile(c.path, c.bytes);
    EXPECT_EQ(o.LoadImageFile(c.path), 0);
    EXPECT_EQ(Alerts(), std::vector<std::string>{c.message});
    EXPECT_EQ(o.registered, 1);
    EXPECT_EQ(o.texture, old);
    EXPECT_EQ(o.image_width, 8.0f);
    EXPECT_EQ(Gpu().LiveTextures(), live);
  }
}

}  // namespace
}  // namespace ui2dtest
