// ANI files: what a load keeps, the key searches, the loop flag of the
// caller, and every broken variant and cut of a valid file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/ani_data.h"
#include "assets/model_part.h"
#include "model_fixture.h"
#include "support/ani_writer.h"
#include "support/le_bytes.h"

namespace {

using modeltest::ModelTest;
using testsupport::AniBuilder;
using testsupport::AniKeySpec;
using testsupport::WriteFile;
namespace ch = testsupport;

class AniDataTest : public ModelTest {};

// The data goes into part 1 so that a mix-up of part indices shows, and part 0 keeps its defaults.
TEST_F(AniDataTest, LoadKeepsFramesKeysPivotAndBaseMatrix) {
  WriteFile("a.ani", AniBuilder(2)
                         .Frames(3, 40)
                         .Keys(1, ch::kRx, {{0, 0, 0.25, 0.5, -0.5, 0.125}, {30, 1, -2.0}})
                         .Pivot(1, 1.0f, 2.0f, 3.0f)
                         .BaseRotation(1, 0.0f, 0.0f, 1.5707964f)
                         .Bytes());
  CAniData a;
  ASSERT_EQ(a.Load("a.ani", 0), 1);
  EXPECT_EQ(a.GetPartCount(), 2);
  EXPECT_EQ(a.GetStartFrame(), 3);
  EXPECT_EQ(a.GetEndFrame(), 40);
  EXPECT_EQ(a.GetLoop(), 0);
  ASSERT_EQ(a.GetKeyCount(1, ch::kRx), 2);
  const CAniKey* k = a.GetKeys(1, ch::kRx);
  EXPECT_EQ(k[0].frame, 0);
  EXPECT_EQ(k[0].linear, 0);
  EXPECT_EQ(k[0].value, 0.25);
  EXPECT_EQ(k[0].tension, 0.5);
  EXPECT_EQ(k[0].continuity, -0.5);
  EXPECT_EQ(k[0].bias, 0.125);
  EXPECT_EQ(k[1].frame, 30);
  EXPECT_EQ(k[1].linear, 1);
  EXPECT_EQ(k[1].value, -2.0);
  // Start frame 3: the first key at or after it is key 1; end frame 40: key 1.
  EXPECT_EQ(a.GetStartKey(1, ch::kRx), 1);
  EXPECT_EQ(a.GetEndKey(1, ch::kRx), 1);
  // Parts are numbered 0 and 1 here, so index 2 has no keys to point to; a channel index of 9
  // likewise counts as empty.
  EXPECT_EQ(a.GetKeys(2, 0), nullptr);
  EXPECT_EQ(a.GetKeyCount(0, 9), 0);

  // Translation(-pivot) then a quarter turn about z: (1, 2, 3) + (1, 0, 0)
  // goes to the origin plus (1, 0, 0) turned: (0, 1, 0).
  Mat4 base;
  a.GetBaseMatrix(1, base);
  Vec3 p;
  Vec3TransformCoord(p, Vec3{2.0f, 2.0f, 3.0f}, base);
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.y, 1.0f, 1e-6f);
  EXPECT_NEAR(p.z, 0.0f, 1e-6f);
  // A part written without pivot or rotation gets the identity.
  a.GetBaseMatrix(0, base);
  EXPECT_TRUE(modeltest::SameMatrix(base, modeltest::Identity()));
}

TEST_F(AniDataTest, BaseMatrixTurnsAboutZThenXThenY) {
  WriteFile("a.ani", AniBuilder(1).BaseRotation(0, 0.3f, 0.7f, 1.1f).Bytes());
  CAniData a;
  ASSERT_EQ(a.Load("a.ani", 0), 1);
  Mat4 z, x, y, want, got;
  plat::MatRotationZ(z, 1.1f);
  plat::MatRotationX(x, 0.3f);
  plat::MatRotationY(y, 0.7f);
  // Vectors are rows, so the leftmost factor acts first: z, then x, then y. The three angles
  // differ and none is zero, so another order would give another matrix.
  plat::MatMultiply(want, z, x);
  // The result is also an operand here, so this step relies on MatMultiply accepting that.
  plat::MatMultiply(want, want, y);
  a.GetBaseMatrix(0, got);
  EXPECT_TRUE(modeltest::SameMatrix(got, want));
}

// The start search takes the first key at or after a frame and the end search the last key at or
// before it. For frame 15 among 0, 10, 20 and 30 that is key 2 and key 1.
TEST_F(AniDataTest, KeySearches) {
  CAniChannel c;
  for (int f : {0, 10, 20, 30}) c.keys.push_back(CAniKey{f, 0, 0.0, 0.0, 0.0, 0.0});
  c.key_count = 4;
  struct Case {
    int frame, start, end;
  };
  const Case cases[] = {
      {0, 0, 0},    // both shortcuts: no search
      {5, 1, 0},    {10, 1, 1}, {15, 2, 1}, {30, 3, 3},
      {31, 0, 3},   // no key at or after 31: 0, not 4
      {-5, 0, 0},   // no key at or before -5: 0, not -1
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.frame);
    EXPECT_EQ(c.FindStartKey(k.frame), k.start);
    EXPECT_EQ(c.FindEndKey(k.frame), k.end);
  }
  CAniChannel late;  // keys only after frame 0: the shortcuts still give 0
  late.keys = {CAniKey{7, 0, 0.0, 0.0, 0.0, 0.0}};
  late.key_count = 1;
  EXPECT_EQ(late.FindStartKey(0), 0);
  EXPECT_EQ(late.FindEndKey(0), 0);
  // Frame 5 does not take the shortcut for 0. The search finds no key at or before it and falls
  // back to 0, so the result is always an index that can be used.
  EXPECT_EQ(late.FindEndKey(5), 0);
}

// The same file is loaded twice and only the second argument of Load differs, so any difference in
// play comes from that flag.
TEST_F(AniDataTest, TheLoopFlagComesFromTheCaller) {
  WriteFile("a.ani", AniBuilder(1).Frames(0, 2).Keys(0, ch::kTx, {{0, 1, 0.0}, {2, 1, 2.0}}).Bytes());
  CAniData loops, stops;
  ASSERT_EQ(loops.Load("a.ani", 1), 1);
  ASSERT_EQ(stops.Load("a.ani", 0), 1);
  CModelPart a, b;
  a.SetAnimation(&loops, 0, 0);
  b.SetAnimation(&stops, 0, 0);
  // The fourth call is the first with a clock past end frame 2. The looping part restarts and
  // evaluates in that same call, so no frame is lost.
  for (int f = 0; f < 4; ++f) {  // clocks 0..3: past the end at 3
    a.Animate(nullptr);
    b.Animate(nullptr);
  }
  EXPECT_EQ(a.slots[a.current_slot].finished, 0);
  EXPECT_EQ(a.slots[a.current_slot].cursors[0].value, 0.0f);  // restarted and stepped at clock 0
  EXPECT_EQ(b.slots[b.current_slot].finished, 1);
  EXPECT_EQ(b.slots[b.current_slot].cursors[0].value, 2.0f);  // the last pose stays
}

TEST_F(AniDataTest, APartKeepsPlayingAfterTheDataIsReleased) {
  CAniData a;
  CModelPart p;
  ASSERT_NO_FATAL_FAILURE(
      StartPart(p, a, "a.ani", AniBuilder(1).Frames(0, 10).Keys(0, ch::kTx, {{0, 1, 0.0}, {10, 1, 10.0}})));
  p.Animate(nullptr);
  // The slot must keep the keys alive by itself from here on. The two calls that follow evaluate
  // at clocks 1 and 2, and a linear key pair from 0 to 10 over ten frames gives 2.0.
  a.Release();
  EXPECT_EQ(a.GetPartCount(), 0);
  p.Animate(nullptr);
  p.Animate(nullptr);
  EXPECT_FLOAT_EQ(p.local.m[3][0], 2.0f);
}

// The return value and the number of reports are checked apart from each other, variant by
// variant.
TEST_F(AniDataTest, BrokenAndOddVariants) {
  for (const testsupport::NamedFile& v : testsupport::AniVariants()) {
    SCOPED_TRACE(v.name);
    // The alerts pile up across loads, so they are cleared to count those of this variant alone.
    ClearAlerts();
    WriteFile("v.ani", v.bytes);
    CAniData a;
    // The loop flag is on so that the play below can run through restarts as well as plain steps,
    // which is where a bad frame range could keep Animate from returning.
    EXPECT_EQ(a.Load("v.ani", 1), v.loads ? 1 : 0);
    EXPECT_EQ(Alerts().size(), v.ExpectedReports());
    if (!v.loads) {
      EXPECT_EQ(a.GetPartCount(), 0);
      continue;
    }
    // Whatever loaded plays without hanging, forward and back.
    CModelPart p;
    p.SetAnimation(&a, 0, 0);
    for (int f = 0; f < 50; ++f) p.Animate(nullptr);
    p.SetReverse(1);
    for (int f = 0; f < 50; ++f) p.Animate(nullptr);
  }
}

TEST_F(AniDataTest, MessagesOfTheLoader) {
  struct Case {
    const char* name;
    std::string bytes;  // "" = no file
    std::string message;
  };
  const Case cases[] = {
      {"missing", "", "a.aniが見つかりません。"},
      {"wrong magic", AniBuilder(1).Magic("ANIX").Bytes(), "このファイルはANIファイルではありません。"},
      {"no parts", AniBuilder(0).Bytes(), "a.aniが壊れています。"},
      {"negative key count", AniBuilder(1).ForceKeyCount(0, ch::kSy, -1).Bytes(), "a.aniが壊れています。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearAlerts();
    // Removes the file of the case before, so that the missing-file case does not depend on its
    // place in the table.
    std::remove("a.ani");
    if (!c.bytes.empty()) WriteFile("a.ani", c.bytes);
    CAniData a;
    EXPECT_EQ(a.Load("a.ani", 0), 0);
    // Fatal, because the next line reads the first alert.
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0], c.message);
  }
}

// A cut can fall inside the header, a key count or a key. Wherever it falls, the load must drop
// what it has read so far and report once, even when the cut leaves less than the magic.
TEST_F(AniDataTest, EveryCutOfAValidFileFailsWithOneReport) {
  const std::string valid = testsupport::SampleAni().Bytes();
  testsupport::ForEachPrefix(valid, [&](const std::string& cut) {
    SCOPED_TRACE(cut.size());
    ClearAlerts();
    WriteFile("cut.ani", cut);
    CAniData a;
    EXPECT_EQ(a.Load("cut.ani", 0), 0);
    EXPECT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(a.GetPartCount(), 0);
  });
}

// The rest value depends on the channel: 0 for a translation, 1 for a scale. A scale resting at 0
// would flatten the part, while these values leave the identity.
TEST_F(AniDataTest, AnEmptyChannelHoldsItsRestValue) {
  CAniData a;
  CModelPart p;
  ASSERT_NO_FATAL_FAILURE(
      StartPart(p, a, "a.ani", AniBuilder(1).Frames(0, 5).Keys(0, ch::kTy, {}).Keys(0, ch::kSz, {})));
  for (int f = 0; f < 3; ++f) p.Animate(nullptr);
  EXPECT_EQ(p.slots[0].cursors[ch::kTy].value, 0.0f);
  EXPECT_EQ(p.slots[0].cursors[ch::kSz].value, 1.0f);
  EXPECT_TRUE(modeltest::SameMatrix(p.local, modeltest::Identity()));
}

}  // namespace
