// The render set-up on the headless Gpu: the fixed states against one table,
// fog for each set of caps, depth, the frustum normals, and the planes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "device_test_fixture.h"

namespace devicetest {
namespace {

using testsupport::WriteFile;

// Runs the device set-up on the headless Gpu and compares the state and calls it recorded with
// literals. The set-up and the setters work on the globals g_d3d and g_settings, so the tests that
// loop over set-ups release the device, reset the Gpu, put caps or game.ini in place and only then
// create again. The other tests set up once and call SetFogEnable, SetZBuffer or SetNearFar
// repeatedly, reading either the Gpu's state or the values kept in g_d3d.
class RenderStateTest : public DeviceFixture {};

TEST_F(RenderStateTest, SetUpLeavesTheFixedStates) {
  CreateAndSetUp();
  const plat::headless::RenderState& s = Gpu().state;
  // Both columns are int64_t so that enums, flags and unsigned colours share one comparison;
  // 0xFFFFFFFF stays 4294967295 here instead of turning into -1.
  struct Row {
    const char* name;
    int64_t got, want;
  };
  const Row rows[] = {
      {"src blend", static_cast<int64_t>(s.src_blend), 5},
      {"dst blend", static_cast<int64_t>(s.dst_blend), 6},
      {"blend enable", s.blend_enable, 0},
      {"mag filter", static_cast<int64_t>(s.mag_filter), 2},
      {"min filter", static_cast<int64_t>(s.min_filter), 2},
      {"modulate", s.modulate, 1},
      {"lighting", s.lighting, 0},
      {"layout", static_cast<int64_t>(s.layout), 0x142},
      {"depth", static_cast<int64_t>(s.depth), 1},
      {"fill", static_cast<int64_t>(s.fill), 3},
      {"fog table mode", static_cast<int64_t>(s.fog_table), 3},
      {"fog vertex mode", static_cast<int64_t>(s.fog_vertex), 0},
      {"fog enable", s.fog_enable, 1},
      {"fog colour", s.fog_color, 0xFFFFFFFF},
      {"texture", s.texture, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
  // With a 60 degree vertical angle the cotangent of 30 degrees is 1.7320508, and dividing it by
  // 4/3 gives 1.2990381. Depth uses near 1 and far 100: 100 / (100 - 1) here and -1 * 100 / 99 in
  // the last row.
  EXPECT_FLOAT_EQ(s.projection.m[0][0], 1.2990381f);
  EXPECT_FLOAT_EQ(s.projection.m[1][1], 1.7320508f);
  EXPECT_FLOAT_EQ(s.projection.m[2][2], 100.0f / 99.0f);
  EXPECT_FLOAT_EQ(s.projection.m[3][2], -100.0f / 99.0f);
  // A 1 here copies the view z into w, so the divide by w makes distant things smaller; a 0 in
  // m[3][3] keeps any constant out of w.
  EXPECT_EQ(s.projection.m[2][3], 1.0f);
  EXPECT_EQ(s.projection.m[3][3], 0.0f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(s.world.m[r][c], r == c ? 1.0f : 0.0f);
  // The fixed projection of the 2D and snow passes equals the set-up one.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(g_d3d.fixed_projection.m[r][c], s.projection.m[r][c]);
  // The 2D view: rows (1,0,0), (0,1,0), (0,0,1), (-32,-24,41.56).
  EXPECT_NEAR(g_d3d.view_2d.m[3][0], -32.0f, 1e-5);
  EXPECT_NEAR(g_d3d.view_2d.m[3][1], -24.0f, 1e-5);
  // At distance 41.56 a 60 degree view reaches 41.56 * tan 30 = 23.99 units up and down and 31.99
  // sideways. The shift by -32 and -24 therefore puts a 64 x 48 area starting at the origin across
  // the whole screen, while the snow view has the same depth without the shift.
  EXPECT_NEAR(g_d3d.view_2d.m[3][2], 41.56f, 1e-5);
  EXPECT_NEAR(g_d3d.snow_view.m[3][0], 0.0f, 1e-6);
  EXPECT_NEAR(g_d3d.snow_view.m[3][2], 41.56f, 1e-5);
  EXPECT_EQ(g_d3d.near_plane, 1.0f);
  EXPECT_EQ(g_d3d.far_plane, 100.0f);
}

TEST_F(RenderStateTest, FogFollowsTheCaps) {
  struct Case {
    const char* name;
    bool table, vertex, w_fog;
    int table_mode, vertex_mode;  // -1: no SetFogModes call
    float start, end;             // sent at set-up
  };
  // Fog distances are 5 and 100 with near 1 and far 100. With w-fog or vertex fog they go out
  // unchanged; table fog without w-fog gets them as a share of the depth range, (5 - 1) / 99 and
  // (100 - 1) / 99.
  const Case cases[] = {
      {"table + w-fog", true, true, true, 3, 0, 5.0f, 100.0f},
      {"table without w-fog", true, false, false, 3, 0, 4.0f / 99.0f, 1.0f},
      {"vertex only", false, true, false, 0, 3, 5.0f, 100.0f},
      {"none", false, false, false, -1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseD3D();
    Gpu().Reset();
    g_settings.fog_on = 1;
    // The caps have to be in place before CreateAndSetUp, because the set-up chooses the fog modes
    // from them.
    Gpu().caps.fog_table = c.table;
    Gpu().caps.fog_vertex = c.vertex;
    Gpu().caps.w_fog = c.w_fog;
    CreateAndSetUp(false);
    const auto modes = Gpu().Calls(GpuOp::SetFogModes);
    if (c.table_mode < 0) {
      // Without either kind of fog the set-up itself turns fog_on off, and later setters must not
      // reach the device. SetNearFar is among them because a new depth range can also send new fog
      // distances.
      EXPECT_EQ(g_settings.fog_on, 0);
      SetNearFar(300.0f, 0.01f);
      SetFogColor(0xFF0000FFu);
      SetFogEnable(1);
      SetFogStart(3.0f);
      for (GpuOp op : {GpuOp::SetFogModes, GpuOp::SetFogColor, GpuOp::SetFogStart, GpuOp::SetFogEnd,
                       GpuOp::SetFogEnable})
        EXPECT_EQ(Gpu().Count(op), 0) << plat::headless::GpuOpName(op);
      continue;
    }
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].i[0], c.table_mode);
    EXPECT_EQ(modes[0].i[1], c.vertex_mode);
    EXPECT_FLOAT_EQ(Gpu().state.fog_start, c.start);
    EXPECT_FLOAT_EQ(Gpu().state.fog_end, c.end);
    EXPECT_TRUE(Gpu().state.fog_enable);
    if (c.table && !c.w_fog) {
      // Moving the planes has to rescale the fog, here to about 0.01663 and 0.3333. That works
      // repeatedly only because g_d3d keeps the distance 5 and not the scaled value.
      SetNearFar(300.0f, 0.01f);
      EXPECT_NEAR(Gpu().state.fog_start, (5.0 - 0.01) / (300.0 - 0.01), 1e-7);
      EXPECT_NEAR(Gpu().state.fog_end, (100.0 - 0.01) / (300.0 - 0.01), 1e-7);
      EXPECT_EQ(g_d3d.fog_start, 5.0f);  // stored as given
    }
  }
}

// Set-up leaves fog enabled, so the final EXPECT_FALSE proves that the one call let through really
// carried the 0. While fog_on is 0, neither switching on nor switching off makes a call.
TEST_F(RenderStateTest, FogEnableNeedsFogOn) {
  CreateAndSetUp();
  g_settings.fog_on = 0;
  SetFogEnable(0);
  SetFogEnable(1);
  EXPECT_EQ(Gpu().Count(GpuOp::SetFogEnable), 0);
  g_settings.fog_on = 1;
  SetFogEnable(0);
  EXPECT_EQ(Gpu().Count(GpuOp::SetFogEnable), 1);
  EXPECT_FALSE(Gpu().state.fog_enable);
}

TEST_F(RenderStateTest, ZBufferIsOnOnlyForOne) {
  CreateAndSetUp();
  struct Case {
    int arg;
    bool w_buffer;
    plat::Depth want;
  };
  // The values 2 and -1 show that the argument is compared with 1 and not merely tested for being
  // non-zero. The w_buffer cap only picks which buffer a 1 turns on.
  for (const Case& c : {Case{1, false, plat::Depth::ZBuffer}, Case{0, false, plat::Depth::Off},
                        Case{2, false, plat::Depth::Off}, Case{-1, false, plat::Depth::Off},
                        Case{1, true, plat::Depth::WBuffer}, Case{2, true, plat::Depth::Off}}) {
    g_d3d.caps.w_buffer = c.w_buffer;
    SetZBuffer(c.arg);
    EXPECT_EQ(Gpu().state.depth, c.want) << c.arg << " " << c.w_buffer;
  }
}

TEST_F(RenderStateTest, FrustumNormalsAreUnitAndInward) {
  struct Case {
    const char* ini;
    float aspect;
  };
  // The size comes from game.ini, so the file must be written before the set-up. A size of 0 by -4
  // cannot give an aspect and has to end at 4:3; 1280 by 720 gives 1.7778 and m[0][0] = 0.97428.
  for (const Case& c : {Case{"", 4.0f / 3.0f}, Case{"[GAME]\r\nWIDTH=1280\r\nHEIGHT=720\r\n", 1280.0f / 720.0f},
                        Case{"[GAME]\r\nWIDTH=0\r\nHEIGHT=-4\r\n", 4.0f / 3.0f}}) {
    SCOPED_TRACE(c.ini);
    ReleaseD3D();
    Gpu().Reset();
    WriteFile("game.ini", c.ini);
    CreateAndSetUp(false);
    EXPECT_FLOAT_EQ(g_d3d.projection.m[0][0], 1.7320508f / c.aspect);
    const float h = 1.0471976f * c.aspect / 2, v = 1.0471976f / 2;
    const Vec3* n = g_d3d.frustum_normals;
    EXPECT_EQ(n[0].z, -1.0f);
    // Entry 0 is the plane facing along z, so the four sides start at index 1. The normal with
    // negative x bounds the right side, since inward means pointing left there; the one with
    // positive y bounds the bottom.
    const Vec3 want[4] = {{-std::cos(h), 0, std::sin(h)}, {std::cos(h), 0, std::sin(h)},
                          {0, std::cos(v), std::sin(v)}, {0, -std::cos(v), std::sin(v)}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(Vec3Length(n[i + 1]), 1.0f, 1e-6);
      EXPECT_NEAR(n[i + 1].x, want[i].x, 1e-6);
      EXPECT_NEAR(n[i + 1].y, want[i].y, 1e-6);
      EXPECT_NEAR(n[i + 1].z, want[i].z, 1e-6);
      EXPECT_GT(Vec3Dot(n[i + 1], Vec3{0, 0, 1}), 0.0f);  // the view axis is inside
    }
    // The exact float comparison works because the table holds the same constant expression. At
    // 4:3 the half angles are 40 and 30 degrees, giving cos 40 = 0.7660444 and sin 30 = 0.5.
    if (c.aspect == 4.0f / 3.0f) {
      EXPECT_NEAR(n[1].x, -0.7660444f, 1e-6);
      EXPECT_NEAR(n[1].z, 0.6427876f, 1e-6);
      EXPECT_NEAR(n[3].y, 0.8660254f, 1e-6);
      EXPECT_NEAR(n[4].z, 0.5f, 1e-6);
    }
  }
}

TEST_F(RenderStateTest, NearFarRefusesADegenerateFarPlane) {
  CreateAndSetUp();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float far_plane, near_plane, want_far;
    bool reported;
  };
  // A far plane that is not finite or not beyond the near one is replaced by near + 1 and reported
  // once: 0.5 with near 1 becomes 2, and -inf with near 0.01 becomes 1.01. Equal planes count as
  // degenerate because the projection divides by far - near.
  const Case cases[] = {{300.0f, 0.01f, 300.0f, false}, {0.5f, 1.0f, 2.0f, true}, {1.0f, 1.0f, 2.0f, true},
                        {inf, 1.0f, 2.0f, true},         {-inf, 0.01f, 1.01f, true},
                        {std::nanf(""), 1.0f, 2.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.far_plane);
    testsupport::Headless().dialogs.Reset();
    SetNearFar(c.far_plane, c.near_plane);
    EXPECT_EQ(Alerts().size(), c.reported ? 1u : 0u);
    EXPECT_FLOAT_EQ(g_d3d.far_plane, c.want_far);
    EXPECT_EQ(g_d3d.near_plane, c.near_plane);
    // One infinity or NaN in the matrix would spoil every vertex it transforms, so all sixteen
    // entries are checked after each call, the refused ones included.
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 4; ++col) EXPECT_TRUE(std::isfinite(Gpu().state.projection.m[r][col]));
    EXPECT_TRUE(std::isfinite(Gpu().state.fog_start));
    EXPECT_NEAR(Gpu().state.projection.m[2][2], c.want_far / (c.want_far - c.near_plane), 1e-4);
  }
}

}  // namespace
}  // namespace devicetest
