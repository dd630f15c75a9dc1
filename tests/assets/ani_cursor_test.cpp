// Channel evaluation against hand-computed values: splines with and without
// tension, continuity and bias, linear segments and the ramp after the last
// key, fractional clocks (the hold), backward play, blends, the end tests
// and restarts. "Frame k" is the value stepped at clock k.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/ani_data.h"
#include "assets/model_part.h"
#include "model_fixture.h"
#include "support/ani_writer.h"

namespace {

using modeltest::ModelTest;
using testsupport::AniBuilder;
using testsupport::AniKeySpec;
using testsupport::WriteFile;
namespace ch = testsupport;

// Fixture that plays one channel of a generated file through a real CModelPart, so Animate drives
// the cursor. Play reloads anim_ and starts a new part on every call, so one test can compare
// several runs.
class AniCursorTest : public ModelTest {
 protected:
  // The values of `channel` of part 0 at each of `frames` Animate calls,
  // forward from the start (or backward from the end) at `speed`.
  std::vector<float> Play(const AniBuilder& file, int channel, int frames, double speed = 1.0,
                          bool backward = false) {
    WriteFile("play.ani", file.Bytes());
    EXPECT_EQ(anim_.Load("play.ani", 0), 1);
    CModelPart p;
    p.SetAnimation(&anim_, 0, 0);
    if (backward) {
      // RewindToEnd puts the clock on the end frame, so out[0] is the value there and later
      // entries run back towards the start.
      p.RewindToEnd();
      p.SetReverse(1);
    }
    p.SetSpeed(speed);
    std::vector<float> out;
    for (int f = 0; f < frames; ++f) {
      p.Animate(nullptr);
      // Animate evaluates at the current clock and advances it afterwards, so out[k] belongs to
      // clock k * speed.
      out.push_back(p.slots[p.current_slot].cursors[channel].value);
    }
    return out;
  }
  CAniData anim_;
};

TEST_F(AniCursorTest, SplineThroughTwoKeys) {
  const auto v = Play(AniBuilder(1).Frames(0, 10).Keys(0, ch::kTx, {{0, 0, 0.0}, {10, 0, 1.0}}), ch::kTx, 11);
  EXPECT_EQ(v[0], 0.0f);  // entered at parameter 0 exactly
  EXPECT_NEAR(v[5], 0.5f, 1e-6f);
  EXPECT_EQ(v[10], 1.0f);  // the last key's value
}

// Both segments are read at parameter 0.5, where the Hermite value is the mean of the two keys
// plus (outgoing tangent - incoming tangent) / 8. An end key's tangent is its segment's
// difference, 1 and 2 here. With zero parameters the middle tangent is (1 + 2) / 2 = 1.5, so frame
// 5 gives 0.5 + (1 - 1.5) / 8 = 0.4375 and frame 15 gives 2 + (1.5 - 2) / 8 = 1.9375.
TEST_F(AniCursorTest, KochanekBartelsSegments) {
  struct Case {
    const char* name;
    // Continuity gives the middle key two tangents. For (0.5, 0.25, -0.5) the incoming one is
    // 0.09375 * 1 + 0.46875 * 2 = 1.03125 and the outgoing one 0.15625 * 1 + 0.28125 * 2 =
    // 0.71875. Frame 5 is then 0.5 + (1 - 1.03125) / 8 and frame 15 is 2 + (0.71875 - 2) / 8.
    AniKeySpec middle;
    float frame5, frame15;
  };
  const Case cases[] = {
      {"tension, continuity and bias 0", {10, 0, 1.0}, 0.4375f, 1.9375f},
      {"tension 0.5, continuity 0.25, bias -0.5", {10, 0, 1.0, 0.5, 0.25, -0.5}, 0.49609375f, 1.83984375f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto v =
        Play(AniBuilder(1).Frames(0, 20).Keys(0, ch::kTy, {{0, 0, 0.0}, c.middle, {20, 0, 3.0}}), ch::kTy, 21);
    EXPECT_NEAR(v[5], c.frame5, 1e-6f);
    EXPECT_NEAR(v[15], c.frame15, 1e-6f);
    EXPECT_EQ(v[10], 1.0f);
    EXPECT_EQ(v[20], 3.0f);
  }
}

TEST_F(AniCursorTest, LinearSegmentThenTheRampBackToTheStartKey) {
  const auto v = Play(AniBuilder(1).Frames(0, 30).Keys(0, ch::kTz, {{0, 1, 0.0}, {10, 1, 5.0}}), ch::kTz, 31);
  EXPECT_FLOAT_EQ(v[4], 2.0f);
  EXPECT_FLOAT_EQ(v[10], 5.0f);
  EXPECT_FLOAT_EQ(v[11], 4.75f);  // -0.25 a frame over the 20 frames left
  EXPECT_FLOAT_EQ(v[20], 2.5f);
  // The ramp reaches the start key's value on the end frame, 5 - 20 * 0.25 = 0, so a looping
  // channel closes without a jump.
  EXPECT_FLOAT_EQ(v[30], 0.0f);
}

TEST_F(AniCursorTest, AKeyCrossedBetweenFramesHoldsForOneFrame) {
  const AniBuilder file = AniBuilder(1).Frames(0, 6).Keys(0, ch::kRy, {{0, 0, 0.0}, {3, 0, 1.0}, {6, 0, 0.0}});
  // Speed 0.4: clocks 2.8, 3.2 and 3.6 are frames 7, 8 and 9.
  const auto slow = Play(file, ch::kRy, 10, 0.4);
  // Clock 2.8 is parameter 2.8 / 3 = 0.9333; with tangents 1 and 0 the curve is t + t^2 - t^3 =
  // 0.9914.
  EXPECT_NEAR(slow[7], 0.99140739f, 1e-6f);
  EXPECT_EQ(slow[8], slow[7]);  // entered at parameter 1/15: last frame's value stays
  // The parameter counts from the key, not from the frame that crossed it: (3.6 - 3) / 3 = 0.2,
  // which gives 0.896 + 0.032 = 0.928.
  EXPECT_NEAR(slow[9], 0.928f, 1e-6f);
  // Speed 0.5 meets the key exactly: clock 3.0 is frame 6.
  const auto half = Play(file, ch::kRy, 7, 0.5);
  // Steps of 0.5 add up without rounding in binary, so the clock is exactly 3.0 and the comparison
  // can be exact.
  EXPECT_EQ(half[6], 1.0f);
}

TEST_F(AniCursorTest, BackwardPlayRetracesTheForwardCurve) {
  const AniBuilder file = AniBuilder(1).Frames(0, 12).Keys(
      0, ch::kRy, {{0, 0, 0.0}, {3, 0, 1.0, 0.25, -0.5, 0.5}, {7, 0, -0.5}, {12, 0, 2.0}});
  const auto forward = Play(file, ch::kRy, 13);         // clocks 0, 1, ..., 12
  const auto backward = Play(file, ch::kRy, 13, 1.0, true);  // clocks 12, 11, ..., 0
  // The keys sit on whole frames and the speed is 1, so both runs meet them exactly and no hold
  // gets between the curves. Entry j of the backward run is clock 12 - j.
  for (int j = 0; j <= 12; ++j) {
    SCOPED_TRACE(j);
    EXPECT_NEAR(backward[static_cast<size_t>(j)], forward[static_cast<size_t>(12 - j)], 1e-6f);
  }
}

TEST_F(AniCursorTest, TheParameterIsNotClamped) {
  // A cursor whose parameter ran past its second key before it reached the
  // key's frame extrapolates the segment.
  CAniChannel c;
  c.keys = {CAniKey{0, 0, 0.0, 0, 0, 0}, CAniKey{10, 0, 1.0, 0, 0, 0}};
  c.key_count = 2;
  CAniCursor cur;
  // A cursor's key is the index of the key that ends its segment, so 1 here goes with segment 0 in
  // the AniHermite call below.
  cur.key = 1;
  cur.linear = 0;
  cur.parameter = 1.1;
  cur.step = 0.1;
  // Clock 9 is still before the key at frame 10, so the cursor stays on its segment and the
  // parameter moves from 1.1 to 1.2.
  cur.StepForward(c, 0, 10, 9.0, 1.0);
  double want;
  ASSERT_TRUE(AniHermite(c.keys.data(), 2, 0, 1.2, &want));
  EXPECT_NEAR(cur.value, static_cast<float>(want), 1e-6f);
  // Without this check the test would also pass if AniHermite and the cursor both clamped to 1.
  EXPECT_GT(want, 1.0);
}

TEST_F(AniCursorTest, AFirstKeyAfterTheStartFrameIsHeldUntilReached) {
  const auto v = Play(AniBuilder(1).Frames(0, 20).Keys(0, ch::kTx, {{5, 0, 2.0}, {10, 0, 4.0}}), ch::kTx, 11);
  for (int f = 0; f <= 5; ++f) EXPECT_EQ(v[static_cast<size_t>(f)], 2.0f) << f;
  EXPECT_EQ(v[10], 4.0f);
}

TEST_F(AniCursorTest, KeysAtOneFrameJumpInsteadOfDividingByZero) {
  const auto v =
      Play(AniBuilder(1).Frames(0, 10).Keys(0, ch::kTx, {{0, 0, 0.0}, {5, 0, 1.0}, {5, 0, 2.0}, {3, 0, 7.0}}),
           ch::kTx, 11);
  for (float x : v) EXPECT_TRUE(std::isfinite(x));
  // Of two keys at one frame the later one wins. The fourth key even goes back to frame 3, where a
  // segment length would be negative.
  EXPECT_EQ(v[5], 2.0f);
}

// Starts each test with a_ already played for three frames, clock 3, in slot 0. The two files
// differ in constant values only, so a blended result depends on the weight and not on the clocks.
class BlendTest : public AniCursorTest {
 protected:
  void SetUp() override {
    AniCursorTest::SetUp();
    WriteFile("a.ani", AniBuilder(1).Frames(0, 100).Constant(0, ch::kTx, 0.0).Constant(0, ch::kRy, 3.0).Bytes());
    WriteFile("b.ani", AniBuilder(1).Frames(0, 100).Constant(0, ch::kTx, 10.0).Constant(0, ch::kRy, -3.0).Bytes());
    ASSERT_EQ(a_.Load("a.ani", 0), 1);
    ASSERT_EQ(b_.Load("b.ani", 0), 1);
    part_.SetAnimation(&a_, 0, 0);
    for (int f = 0; f < 3; ++f) part_.Animate(nullptr);
  }
  CAniData a_, b_;
  CModelPart part_;
};

TEST_F(BlendTest, BlendsOverTheGivenFramesThenStopsSteppingTheOldSlot) {
  part_.SetAnimation(&b_, 0, 10);
  EXPECT_EQ(part_.current_slot, 1);
  // A reference, so the checks below see the slot as Animate leaves it.
  const AniSlot& old = part_.slots[0];
  for (int k = 1; k <= 12; ++k) {
    SCOPED_TRACE(k);
    part_.Animate(nullptr);
    // The weight of the new slot on call k is (k - 1) / 10, so tx is 10 * (k - 1) / 10: still 0 on
    // the first call, 9 on the tenth and 10 from the eleventh on.
    EXPECT_NEAR(part_.world.m[3][0], k <= 10 ? static_cast<float>(k - 1) : 10.0f, 1e-5f);
    if (k == 10) {
      EXPECT_DOUBLE_EQ(old.clock, 13.0);
    }
  }
  EXPECT_DOUBLE_EQ(old.clock, 13.0);  // not stepped once the blend was over
  EXPECT_EQ(part_.blend_frames, 0);
}

TEST_F(BlendTest, BlendZeroReplacesAtOnce) {
  part_.SetAnimation(&b_, 0, 0);
  // Without a blend the slot in use is overwritten; the other slot is only taken when two
  // animations have to run side by side.
  EXPECT_EQ(part_.current_slot, 0);
  part_.Animate(nullptr);
  EXPECT_FLOAT_EQ(part_.world.m[3][0], 10.0f);
}

TEST_F(BlendTest, RotationsBlendTheShortWayRound) {
  part_.SetAnimation(&b_, 0, 10);
  for (int k = 1; k <= 6; ++k) part_.Animate(nullptr);  // e = 5: b = 0.5
  // 3.0 and -3.0 meet at -pi, not at 0.
  Mat4 want;
  plat::MatRotationY(want, -3.1415927f);
  Mat4 got = part_.local;
  // The translation is cleared on both sides so that the comparison covers the rotation alone.
  got.m[3][0] = want.m[3][0] = 0.0f;  // tx is 5 here
  EXPECT_TRUE(modeltest::SameMatrix(got, want, 1e-5f));
  // The cosine of pi is -1; a blend of the plain angles would pass through 0 and give +1.
  EXPECT_NEAR(part_.local.m[0][0], -1.0f, 1e-5f);
}

// The blended-out slot uses a stricter end test than the shown one: it ends on reaching its end
// frame, not past it. Its clock goes 3, 4, 5, and the call that ends it leaves the clock at 5.
TEST_F(BlendTest, TheBlendedOutSlotEndsAtItsEndFrame) {
  CAniData s;
  CModelPart p;
  ASSERT_NO_FATAL_FAILURE(
      StartPart(p, s, "short.ani", AniBuilder(1).Frames(0, 5).Keys(0, ch::kTx, {{0, 1, 0.0}, {5, 1, 5.0}})));
  for (int f = 0; f < 3; ++f) p.Animate(nullptr);  // clock 3
  p.SetAnimation(&b_, 0, 10);
  p.Animate(nullptr);
  p.Animate(nullptr);
  EXPECT_EQ(p.slots[0].finished, 0);
  EXPECT_DOUBLE_EQ(p.slots[0].clock, 5.0);
  p.Animate(nullptr);  // trunc(5) >= 5: the blended-out slot ends there
  EXPECT_EQ(p.slots[0].finished, 1);
  EXPECT_DOUBLE_EQ(p.slots[0].clock, 5.0);
}

// The shown slot still plays its end frame, so frames 0 to 5 take six calls and the seventh ends
// it. The last pose is then held.
TEST_F(AniCursorTest, TheShownSlotEndsPastItsEndFrame) {
  CAniData e;
  CModelPart p;
  ASSERT_NO_FATAL_FAILURE(
      StartPart(p, e, "e.ani", AniBuilder(1).Frames(0, 5).Keys(0, ch::kTx, {{0, 1, 0.0}, {5, 1, 5.0}})));
  for (int f = 0; f <= 5; ++f) p.Animate(nullptr);  // clocks 0..5
  EXPECT_EQ(p.slots[0].finished, 0);
  p.Animate(nullptr);  // trunc(6) > 5
  EXPECT_EQ(p.slots[0].finished, 1);
  const Mat4 held = p.local;
  p.Animate(nullptr);
  EXPECT_TRUE(modeltest::SameMatrix(p.local, held, 0.0f));
  EXPECT_FLOAT_EQ(p.local.m[3][0], 5.0f);
}

TEST_F(AniCursorTest, RestartAndRewindPutTheCursorsOnTheirKeys) {
  CAniData r;
  CModelPart p;
  ASSERT_NO_FATAL_FAILURE(
      StartPart(p, r, "r.ani", AniBuilder(1).Frames(2, 12).Keys(0, ch::kTx, {{0, 0, 1.0}, {4, 0, 2.0}, {10, 0, 3.0}})));
  for (int f = 0; f < 5; ++f) p.Animate(nullptr);
  p.RewindToEnd();
  EXPECT_EQ(p.slots[0].cursors[ch::kTx].key, 2);
  EXPECT_EQ(p.slots[0].cursors[ch::kTx].value, 3.0f);
  EXPECT_DOUBLE_EQ(p.slots[0].clock, 12.0);
  // The rewind rebuilds the matrix itself: no Animate comes between it and this check.
  EXPECT_FLOAT_EQ(p.local.m[3][0], 3.0f);
  p.Restart();
  EXPECT_EQ(p.slots[0].cursors[ch::kTx].key, 1);  // first key at or after frame 2
  // The cursor takes the value of the key it is put on, 2.0 from frame 4, not the curve's value at
  // frame 2.
  EXPECT_EQ(p.slots[0].cursors[ch::kTx].value, 2.0f);
  EXPECT_DOUBLE_EQ(p.slots[0].clock, 2.0);
  EXPECT_EQ(p.slots[0].finished, 0);
}

// Mirrors the forward end test: the start frame itself is still played and the slot ends on the
// first clock below it.
TEST_F(AniCursorTest, ReverseEndsBelowTheStartFrame) {
  CAniData s;
  CModelPart p;
  ASSERT_NO_FATAL_FAILURE(
      StartPart(p, s, "s.ani", AniBuilder(1).Frames(3, 6).Keys(0, ch::kTx, {{3, 1, 0.0}, {6, 1, 3.0}})));
  p.RewindToEnd();
  p.SetReverse(1);
  for (int f = 0; f < 4; ++f) p.Animate(nullptr);  // clocks 6, 5, 4, 3
  EXPECT_EQ(p.slots[0].finished, 0);
  p.Animate(nullptr);  // clock 2: below the start frame
  EXPECT_EQ(p.slots[0].finished, 1);
}

}  // namespace
