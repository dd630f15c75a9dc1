// The snowfall: where the flakes start, how they drift against the camera's
// motion and wrap around the box, the image check, the refused counts and
// the one point-list draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "device_test_fixture.h"
#include "engine/snow.h"
#include "engine/task_object.h"
#include "platform/rand15.h"
#include "support/image_writers.h"

namespace {

using devicetest::DeviceFixture;
using plat::headless::GpuOp;

// The camera as the snow sees it: a scripted eye motion and replay flag.
class ScriptedCamera : public TaskObject {
 public:
  // Hands out the scripted motion unchanged, so a test controls exactly what the flakes are
  // shifted by.
  void GetEyeMotion(plat::Vec3& out) override { out = motion; }
  int IsReplayMode() override { return replay; }
  int Move() override { return 1; }
  int Draw() override { return 1; }
  plat::Vec3 motion{0.0f, 0.0f, 0.0f};
  int replay = 0;
};

// Building the string from iterators keeps the zero bytes that image files contain.
void WriteAt(const std::string& path, const testsupport::Bytes& bytes) {
  testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Off-grid by less than a thousandth of a step: a value k * 0.1 + offset.
bool OnGrid(float v, float offset) {
  // Counts in steps of 0.1 and measures the distance to the nearest whole step: -31.7 with offset
  // -32 is 3 steps. The tolerance absorbs float rounding, which a comparison for equality would
  // not.
  const double steps = (static_cast<double>(v) - offset) * 10.0;
  return std::fabs(steps - std::round(steps)) < 1e-3;
}

// Gives each test its own Snow and camera, a device that is set up and a small valid image. The
// camera outlives the calls that use it because both are members.
class SnowTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    CreateAndSetUp();
    WriteAt("flake.bmp", testsupport::WriteBmp(testsupport::Picture(4, 4, {255, 255, 255, 255}), {}));
  }
  void TearDown() override {
    // The snow holds a device texture, so it must be released before the base class takes the
    // device down. Several tests have already released it by then, so a second Release has to be
    // harmless.
    snow.Release();
    DeviceFixture::TearDown();
  }
  // A snow of n flakes with a scripted camera, every flake at `p` moving by `v`.
  void PlaceAll(int n, SpritePoint p, plat::Vec3 v) {
    // Init must come first because it provides the two arrays filled below. Its own random
    // positions are then overwritten, which makes the results of Move exact.
    ASSERT_EQ(snow.Init("flake.bmp", n, 0.2f, &camera), 1);
    for (int j = 0; j < n; ++j) {
      snow.points[j] = p;
      snow.velocities[j] = v;
    }
  }
  Snow snow;
  ScriptedCamera camera;
};

TEST_F(SnowTest, FlakesStartSpreadThroughTheBox) {
  testsupport::Headless().system.SeedRandom(7);
  ASSERT_EQ(snow.Init("flake.bmp", 100, 0.2f, &camera), 1);
  EXPECT_EQ(snow.count, 100);
  EXPECT_NE(snow.texture, 0u);
  EXPECT_EQ(snow.point_size, 0.2f);
  EXPECT_EQ(snow.camera, &camera);
  // The depth range of 20 is shared out evenly, 20 / 100 = 0.2 per flake, so flake 0 starts at
  // -40, flake 50 at -30 and the last one at -20.2.
  EXPECT_NEAR(snow.points[50].z, -30.0f, 1e-5f);
  EXPECT_NEAR(snow.points[0].z, -40.0f, 1e-6f);
  bool x_varies = false;
  for (int j = 0; j < 100; ++j) {
    const SpritePoint& p = snow.points[j];
    SCOPED_TRACE(j);
    EXPECT_NEAR(p.z, 0.2f * j - 40.0f, 1e-4f);
    EXPECT_GE(p.x, -32.0f - 1e-4f);
    EXPECT_LE(p.x, 32.0f + 1e-4f);
    EXPECT_GE(p.y, -24.0f - 1e-4f);
    EXPECT_LE(p.y, 24.0f + 1e-4f);
    EXPECT_TRUE(OnGrid(p.x, -32.0f)) << p.x;
    EXPECT_TRUE(OnGrid(p.y, -24.0f)) << p.y;
    EXPECT_EQ(p.colour, 0xFFFFFFFFu);
    const plat::Vec3& v = snow.velocities[j];
    EXPECT_EQ(v.y, -0.06f);
    EXPECT_EQ(v.z, 0.0f);
    // The drift goes the fall's way, 0.002 to 0.2 times its size.
    EXPECT_LT(v.x, 0.0f);
    // The drift is 0.2 times the fall speed times a factor from 0.01 to 1, so its size lies
    // between 0.00012 and 0.012.
    EXPECT_GE(std::fabs(v.x), 0.002f * 0.06f - 1e-7f);
    EXPECT_LE(std::fabs(v.x), 0.2f * 0.06f + 1e-7f);
    // The range and grid checks would also pass if all flakes shared one column, so at least one x
    // must differ from the first.
    if (p.x != snow.points[0].x) x_varies = true;
  }
  EXPECT_TRUE(x_varies);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(SnowTest, FlakesDrawOnTheGamesRandomSource) {
  testsupport::Headless().system.SeedRandom(1234);
  ASSERT_EQ(snow.Init("flake.bmp", 3, 0.2f, &camera), 1);
  plat::Rand15 r;
  r.Seed(1234);
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    // Each flake takes three numbers in the order x, y, drift. Separate declarators are evaluated
    // from left to right, so this line draws in the same order; changing the order in Init would
    // change every flake for a given seed.
    const int rx = r.Next(), ry = r.Next(), rv = r.Next();
    // The remainder runs from 0 to 640, which gives -32 to 32 in steps of 0.1; 481 values do the
    // same for -24 to 24.
    EXPECT_FLOAT_EQ(snow.points[j].x, static_cast<float>(rx % 641) * 0.1f - 32.0f);
    EXPECT_FLOAT_EQ(snow.points[j].y, static_cast<float>(ry % 481) * 0.1f - 24.0f);
    // A remainder of 25 leaves a factor of 0.75 and a drift of 0.2 * -0.06 * 0.75 = -0.009.
    EXPECT_FLOAT_EQ(snow.velocities[j].x, 0.2f * -0.06f * (1.0f - static_cast<float>(rv % 100) / 100.0f));
  }
}

TEST_F(SnowTest, AStageFallSpeedSetsTheDrift) {
  // The speed has to be set before Init, which works the drift out from it: at 0.1 the largest
  // drift is 0.2 * 0.1 = 0.02. Init also accepts a null camera.
  snow.fall_speed = 0.1f;  // rising snow drifts the other way
  ASSERT_EQ(snow.Init("flake.bmp", 10, 0.2f, nullptr), 1);
  for (int j = 0; j < 10; ++j) {
    EXPECT_EQ(snow.velocities[j].y, 0.1f);
    EXPECT_GT(snow.velocities[j].x, 0.0f);
    EXPECT_LE(snow.velocities[j].x, 0.02f + 1e-7f);
  }
}

// hw = 21.56 x 0.7699711 = 16.60058, hh = 12.45044 with depth 20.
TEST_F(SnowTest, OnlyTheFirstMatchingWrapRuleApplies) {
  struct Case {
    const char* name;
    SpritePoint start;
    plat::Vec3 velocity;
    float x, y, z;  // after one Move
  };
  // 21.56 is the distance in the snow view to flakes at z = -20, since 41.56 - 20 = 21.56; the
  // height is three quarters of the width for a 4:3 picture.
  const float hw = 21.56f * 0.7699711f, hh = hw * 0.75f;
  // The pairs fix the order of the rules: too near, then below, then left or right, then above,
  // then too far. A flake that breaks two of them is moved by the earlier one only. Depth wraps by
  // 20, as -40.5 becomes -20.5, and the sides by three half sizes; a flake exactly on the far
  // limit stays.
  const Case cases[] = {
      // -12.5 lies below -hh: thrown 3 hh up, to 24.8513
      {"falls out at the bottom", {0.0f, -12.44f, -30.0f, 0}, {0.0f, -0.06f, 0.0f}, 0.0f, 24.8513f, -30.0f},
      {"inside: no rule", {1.0f, 2.0f, -30.0f, 0}, {-0.01f, -0.06f, 0.0f}, 0.99f, 1.94f, -30.0f},
      {"too near, also below: z only", {0.0f, -20.0f, -40.5f, 0}, {0.0f, 0.0f, 0.0f}, 0.0f, -20.0f, -20.5f},
      {"below and left: y only", {-20.0f, -20.0f, -30.0f, 0}, {0.0f, 0.0f, 0.0f}, -20.0f, -20.0f + 3 * hh, -30.0f},
      {"left and above: x only", {-20.0f, 20.0f, -30.0f, 0}, {0.0f, 0.0f, 0.0f}, -20.0f + 3 * hw, 20.0f, -30.0f},
      {"right and above: x only", {20.0f, 20.0f, -30.0f, 0}, {0.0f, 0.0f, 0.0f}, 20.0f - 3 * hw, 20.0f, -30.0f},
      {"above and too far: y only", {0.0f, 20.0f, -10.0f, 0}, {0.0f, 0.0f, 0.0f}, 0.0f, 20.0f - 3 * hh, -10.0f},
      {"too far", {0.0f, 0.0f, -19.0f, 0}, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, -39.0f},
      {"at the far side: stays", {0.0f, 0.0f, -20.0f, 0}, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, -20.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceAll(3, c.start, c.velocity);
    ASSERT_EQ(snow.Move(), 1);
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(snow.points[j].x, c.x, 1e-3f);
      EXPECT_NEAR(snow.points[j].y, c.y, 1e-3f);
      EXPECT_NEAR(snow.points[j].z, c.z, 1e-3f);
    }
  }
}

TEST_F(SnowTest, FlakesMoveAgainstTheEyeUnlessItJumpsOrReplays) {
  struct Case {
    const char* name;
    plat::Vec3 motion;
    int replay;
    bool with_camera;
    float x, y, z;
  };
  // The eye's motion is subtracted after the fall: y becomes 0 - 0.06 - 0.5 = -0.56. The motion
  // (8, 7, 0) has no component above 10 but a length of 10.63, so the length is what counts. NaN
  // must be treated as a jump, or it would stick in every position. In the ignored cases the
  // flakes still fall.
  const Case cases[] = {
      {"eye moves right", {1.0f, 0.5f, 0.25f}, 0, true, -1.0f, -0.56f, -30.25f},
      {"exactly 10 still counts", {10.0f, 0.0f, 0.0f}, 0, true, -10.0f, -0.06f, -30.0f},
      {"a jump above 10", {8.0f, 7.0f, 0.0f}, 0, true, 0.0f, -0.06f, -30.0f},
      {"not a number", {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}, 0, true, 0.0f, -0.06f, -30.0f},
      {"replaying", {1.0f, 0.5f, 0.25f}, 1, true, 0.0f, -0.06f, -30.0f},
      {"no camera", {0.0f, 0.0f, 0.0f}, 0, false, 0.0f, -0.06f, -30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera.motion = c.motion;
    camera.replay = c.replay;
    PlaceAll(2, {0.0f, 0.0f, -30.0f, 0xFFFFFFFFu}, {0.0f, -0.06f, 0.0f});
    // The pointer is cleared after Init, so this covers Move itself with no camera to ask.
    if (!c.with_camera) snow.camera = nullptr;
    ASSERT_EQ(snow.Move(), 1);
    EXPECT_NEAR(snow.points[1].x, c.x, 1e-5f);
    EXPECT_NEAR(snow.points[1].y, c.y, 1e-5f);
    EXPECT_NEAR(snow.points[1].z, c.z, 1e-5f);
  }
}

TEST_F(SnowTest, CountsOutsideOneTo65535AreRefused) {
  // The values sit just outside both ends, plus a negative one. After a refusal the arrays are
  // null and the count is 0, which is what lets Move and Release run without an Init that
  // succeeded.
  for (int n : {0, -5, 65536}) {
    SCOPED_TRACE(n);
    testsupport::Headless().dialogs.Reset();
    EXPECT_EQ(snow.Init("flake.bmp", n, 0.2f, &camera), 0);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Snow::Init/雪の数が範囲外です。"});
    EXPECT_EQ(snow.points, nullptr);
    EXPECT_EQ(snow.velocities, nullptr);
    EXPECT_EQ(snow.count, 0);
    EXPECT_EQ(snow.Move(), 1);  // nothing to move
    snow.Release();             // safe after the failed Init
  }
  EXPECT_EQ(Gpu().LiveTextures(), 0u);
}

TEST_F(SnowTest, OnlyBmpAndDdsImagesAreAccepted) {
  // A well-formed PNG is refused all the same, so the check goes by format and not by whether the
  // image could be decoded. The one-byte file shows that a B alone does not pass for a bitmap.
  WriteAt("flake.png", testsupport::WritePng(testsupport::Picture(4, 4), {}));
  testsupport::WriteFile("flake.txt", "snow");
  testsupport::WriteFile("b.txt", "B");
  testsupport::DdsMaskFormat argb{32, 0x41, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
  WriteAt("flake.dds", testsupport::WriteDdsMasked(testsupport::Picture(4, 4), argb));
  struct Case {
    const char* path;
    int result;
    std::vector<std::string> alerts;
  };
  const Case cases[] = {
      {"flake.png", 0, {"flake.png\nこの形式のファイルは読み込めません。"}},
      {"flake.txt", 0, {"flake.txt\nこの形式のファイルは読み込めません。"}},
      {"b.txt", 0, {"b.txt\nこの形式のファイルは読み込めません。"}},
      {"none.bmp", 0, {"none.bmpが見つかりません。"}},
      {"flake.dds", 1, {}},
      {"flake.bmp", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testsupport::Headless().dialogs.Reset();
    EXPECT_EQ(snow.Init(c.path, 8, 0.2f, &camera), c.result);
    EXPECT_EQ(Alerts(), c.alerts);
    // A texture may exist only after a successful Init, and the count after Release shows that
    // neither outcome leaves one behind.
    EXPECT_EQ(snow.texture != 0, c.result == 1);
    snow.Release();
    EXPECT_EQ(Gpu().LiveTextures(), 0u);
  }
}

TEST_F(SnowTest, AnImageThatDoesNotDecodeIsReported) {
  // The leading BM gets the file past the format check, so the failure has to come from the
  // texture loader, with its message and not the one about the format.
  testsupport::WriteFile("broken.bmp", "BM and nothing else");
  EXPECT_EQ(snow.Init("broken.bmp", 8, 0.2f, &camera), 0);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("D3DXCreateTextureFromFileExに失敗"), std::string::npos);
  snow.Release();
  EXPECT_EQ(Gpu().LiveTextures(), 0u);
}

TEST_F(SnowTest, DrawIsOnePointListThenTheTexturedLayoutBack) {
  ASSERT_EQ(snow.Init("flake.bmp", 100, 0.2f, &camera), 1);
  Gpu().BeginFrame();
  // Clearing the list leaves only the snow's own draw in it, so the size and index below refer to
  // that one.
  Gpu().draws.clear();
  g_d3d.device->SetLayout(plat::Layout::PosColor);  // as the task manager's snow pass does
  ASSERT_EQ(snow.Draw(), 1);
  ASSERT_EQ(Gpu().draws.size(), 1u);
  const auto& d = Gpu().draws[0];
  EXPECT_FALSE(d.indexed);
  EXPECT_EQ(d.prim, plat::Prim::Points);
  EXPECT_EQ(d.prim_count, 100u);
  // 16 bytes are three floats and a 32-bit colour. A point has one vertex, so 100 flakes give 1600
  // bytes, and these must equal the points array as it lies in memory; a field added to
  // SpritePoint would break the draw.
  EXPECT_EQ(d.stride, 16u);
  EXPECT_EQ(d.layout, plat::Layout::PosColor);
  EXPECT_EQ(d.texture, snow.texture);
  EXPECT_EQ(d.state.point_size, 0.2f);
  ASSERT_EQ(d.vertices.size(), 100u * 16u);
  EXPECT_EQ(std::memcmp(d.vertices.data(), snow.points, 1600), 0);
  EXPECT_EQ(Gpu().state.layout, plat::Layout::PosColorUv);
  EXPECT_TRUE(Gpu().faults.empty());
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(SnowTest, AFailedDrawIsReportedAndStillRestoresTheLayout) {
  ASSERT_EQ(snow.Init("flake.bmp", 10, 0.2f, &camera), 1);
  Gpu().BeginFrame();
  g_d3d.device->SetLayout(plat::Layout::PosColor);
  // Only the draw fails, while the layout change after it still works, so the last check shows
  // that Draw does not return early on the error. Leaving PosColor set would make later textured
  // draws read their vertices wrongly.
  Gpu().FailCall(GpuOp::DrawUser, 1);  // the first point-list draw since the reset
  EXPECT_EQ(snow.Draw(), 0);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("DrawPrimitiveUPに失敗"), std::string::npos);
  EXPECT_EQ(Gpu().state.layout, plat::Layout::PosColorUv);
}

}  // namespace
