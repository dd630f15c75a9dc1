// Device creation with its fallbacks, the caches, the recovery after a failed
// present, the large-texture test and GameInit, on the headless Gpu.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/dm_audio.h"
#include "engine/game_init.h"
#include "platform/platform.h"
#include "device_test_fixture.h"
#include "support/shared_data_writer.h"

namespace devicetest {
namespace {

using plat::DeviceKind;
using plat::VertexProcessing;
using testsupport::Headless;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Drives the device layer against the headless Gpu and checks it by the calls logged there, the
// state they leave and the alerts raised. A test sets refusals or failures on the Gpu, runs
// creation, drawing or recovery, and then reads the log. Resetting the Gpu also drops the prepared
// failures, so they have to be set after the reset and before the call under test. The globals
// g_d3d and g_settings carry the caches and options between calls, which is why tests that loop
// over cases release the device before each new creation.
class DeviceTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    // GameInit loads the shared scene resources from the folder.
    ASSERT_TRUE(testsupport::WriteSharedDataSet("."));
  }
};

int64_t Attempt(const plat::headless::GpuCall& c) { return c.i[4]; }  // kind | vp << 8
// The low byte is the device kind and the next byte the vertex processing, so kHalHw is 0x4001,
// kHalSw 0x2001 and kRefSw 0x2002.
constexpr int64_t kHalHw = 1 | (0x40 << 8), kHalSw = 1 | (0x20 << 8), kRefSw = 2 | (0x20 << 8);

TEST_F(DeviceTest, CreationWalksTheFallbacks) {
  struct Case {
    const char* name;
    uint8_t tnl;
    std::vector<std::pair<DeviceKind, VertexProcessing>> refused;
    std::vector<int64_t> attempts;
    uint8_t tnl_after;
  };
  // Creation goes from hardware to software processing on the hardware device, then to the
  // reference device, and stops at the first success. Once hardware processing is refused, the T&L
  // setting falls to 0 and stays there; starting at 0 skips the first step altogether.
  const Case cases[] = {
      {"T&L 1 on a working device", 1, {}, {kHalHw}, 1},
      {"T&L 1, hardware processing refused", 1, {{DeviceKind::Hardware, VertexProcessing::Hardware}}, {kHalHw, kHalSw}, 0},
      {"T&L 0 starts at HAL software", 0, {}, {kHalSw}, 0},
      {"T&L 0, HAL refused: reference", 0, {{DeviceKind::Hardware, VertexProcessing::Software}}, {kHalSw, kRefSw}, 0},
      {"T&L 1, both HAL refused: reference",
       1,
       {{DeviceKind::Hardware, VertexProcessing::Hardware}, {DeviceKind::Hardware, VertexProcessing::Software}},
       {kHalHw, kHalSw, kRefSw},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old device is released while the Gpu still knows it; the reset then clears the log and
    // the refusals of the case before.
    ReleaseD3D();
    Gpu().Reset();
    g_settings.t_and_l = c.tnl;
    for (const auto& [kind, vp] : c.refused) Gpu().RefuseCreate(kind, vp);
    ASSERT_EQ(CreateD3DDevice(640, 480, 1), 1);
    std::vector<int64_t> attempts;
    for (const auto& call : Gpu().Calls(GpuOp::Create)) attempts.push_back(Attempt(call));
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(g_settings.t_and_l, c.tnl_after);
    EXPECT_EQ(g_d3d.device, &Gpu());
    EXPECT_EQ(g_d3d.width, 640);
    EXPECT_EQ(g_d3d.height, 480);
    EXPECT_TRUE(Alerts().empty());
  }
}

TEST_F(DeviceTest, AllAttemptsRefusedReportsTheLastResult) {
  Gpu().RefuseCreate(DeviceKind::Hardware, VertexProcessing::Hardware, plat::Status::Failed);
  Gpu().RefuseCreate(DeviceKind::Hardware, VertexProcessing::Software, plat::Status::Failed);
  // Only the last attempt fails with OutOfMemory, so finding that status in error.txt shows that
  // the result of the last attempt is reported and not that of the first.
  Gpu().RefuseCreate(DeviceKind::Reference, VertexProcessing::Software, plat::Status::OutOfMemory);
  EXPECT_EQ(CreateD3DDevice(640, 480, 1), 0);
  EXPECT_EQ(g_d3d.device, nullptr);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Direct3DDeviceの作成に失敗"});
  EXPECT_EQ(ReadFile("error.txt"), "Error:-3/OUT_OF_MEMORY/Direct3DDeviceの作成に失敗\n");
}

TEST_F(DeviceTest, NoGpuInstalledFailsAtOnce) {
  plat::Platform p = Headless().Get();
  p.gpu = nullptr;
  plat::InstallPlatform(p);
  const int result = CreateD3DDevice(640, 480, 1);
  // The headless platform is put back before anything is checked, with the result held in a local,
  // so the checks and the tear-down run on the usual platform.
  Headless().Install();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Direct3D の作成に失敗しました。"});
  EXPECT_EQ(Gpu().calls.size(), 0u);
}

TEST_F(DeviceTest, CapsThatCannotBeReadEndTheStart) {
  // The second argument counts calls of that operation, so 1 makes the first query of the caps
  // fail.
  Gpu().FailCall(GpuOp::QueryCaps, 1, plat::Status::Failed);
  EXPECT_EQ(CreateD3DDevice(640, 480, 1), 0);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"デバイスの能力の取得に失敗"});
  EXPECT_TRUE(Gpu().created);  // the device stays until ReleaseD3D
  // Creation answered 0 although the Gpu did create a device, so a caller still has to release
  // after this failure.
  ReleaseD3D();
  EXPECT_FALSE(Gpu().created);
}

TEST_F(DeviceTest, BackFormatIsTheDesktopsWhenWindowedAndColorInFullScreen) {
  // COLOR is a format number and not a depth in bits: 24 leads to the 16-bit X1R5G5B5 in the
  // full-screen case. In the windowed cases the same file is present and has no effect.
  WriteFile("game.ini", "[GAME]\r\nCOLOR=24\r\nADAPTER=0\r\n");
  struct Case {
    int windowed;
    plat::PixelFormat desktop, want;
  };
  const Case cases[] = {{1, plat::PixelFormat::X8R8G8B8, plat::PixelFormat::X8R8G8B8},
                        {1, plat::PixelFormat::R5G6B5, plat::PixelFormat::R5G6B5},
                        {0, plat::PixelFormat::X8R8G8B8, plat::PixelFormat::X1R5G5B5}};
  for (const Case& c : cases) {
    ReleaseD3D();
    Gpu().Reset();
    Gpu().desktop.format = c.desktop;
    ASSERT_EQ(CreateD3DDevice(800, 600, c.windowed), 1);
    EXPECT_EQ(Gpu().params.back_format, c.want);
    EXPECT_EQ(g_d3d.back_format, c.want);
    EXPECT_EQ(Gpu().params.windowed, c.windowed != 0);
    EXPECT_EQ(g_d3d.windowed, c.windowed != 0);
  }
  // A COLOR the device does not offer fails creation with its message.
  WriteFile("game.ini", "[GAME]\r\nCOLOR=99\r\n");
  ReleaseD3D();
  Gpu().Reset();
  EXPECT_EQ(CreateD3DDevice(640, 480, 0), 0);
  EXPECT_EQ(Alerts().back(), "Direct3DDeviceの作成に失敗");
}

TEST_F(DeviceTest, AfterCreationClearPresentFillThenCaps) {
  g_settings.wireframe = 1;
  ASSERT_EQ(CreateD3DDevice(640, 480, 1), 1);
  // The whole log is compared, so an extra call or another order fails as well. The fill mode
  // follows the first Present, and the caps are read last.
  const std::vector<GpuOp> want = {GpuOp::DesktopMode, GpuOp::Create, GpuOp::Clear, GpuOp::Present, GpuOp::SetFill,
                                   GpuOp::QueryCaps};
  EXPECT_EQ(Ops(), want);
  ASSERT_EQ(Gpu().clears.size(), 1u);
  EXPECT_EQ(Gpu().clears[0].argb, 0xFF000000u);
  EXPECT_EQ(Gpu().clears[0].depth, 1.0f);
  EXPECT_EQ(Gpu().state.fill, plat::Fill::Wireframe);
}

TEST_F(DeviceTest, TextureCacheSkipsRepeatsAndRetriesFailures) {
  CreateAndSetUp();
  plat::TextureId a = 0, b = 0;
  ASSERT_EQ(Gpu().CreateTexture(4, 4, a), plat::Status::Ok);
  ASSERT_EQ(Gpu().CreateTexture(4, 4, b), plat::Status::Ok);
  // Emptying the log makes the counts below start at zero, without the calls of the set-up.
  Gpu().calls.clear();

  EXPECT_EQ(SetTextureCached(0, a), 1);
  EXPECT_EQ(SetTextureCached(0, a), 1);
  EXPECT_EQ(Gpu().Count(GpuOp::BindTexture), 1);

  // The second BindTexture (counted from Reset) fails: reported, cache kept.
  Gpu().FailCall(GpuOp::BindTexture, 2, plat::Status::Failed);
  EXPECT_EQ(SetTextureCached(0, b), 0);
  // The cache keeps the texture that is really bound. If it took b despite the failure, the next
  // call would count as a repeat and b would never reach the device.
  EXPECT_EQ(g_d3d.texture_cache, a);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"SetTexture"});
  EXPECT_EQ(SetTextureCached(0, b), 1);  // retried
  EXPECT_EQ(Gpu().Count(GpuOp::BindTexture), 3);
  EXPECT_EQ(Gpu().state.texture, b);

  // Releasing the cached texture empties the cache and the device's stage.
  ReleaseTextureCached(b);
  EXPECT_EQ(g_d3d.texture_cache, 0u);
  EXPECT_EQ(Gpu().state.texture, 0u);
  // Cache and stage both hold 0 after the release, so asking for no texture is a repeat and sends
  // nothing: the count stays at 3.
  EXPECT_EQ(SetTextureCached(0, 0), 1);
  EXPECT_EQ(Gpu().Count(GpuOp::BindTexture), 3);
  // Releasing another texture leaves the cache alone.
  EXPECT_EQ(SetTextureCached(0, a), 1);
  plat::TextureId c = 0;
  ASSERT_EQ(Gpu().CreateTexture(2, 2, c), plat::Status::Ok);
  ReleaseTextureCached(c);
  EXPECT_EQ(g_d3d.texture_cache, a);
  ReleaseTextureCached(a);
  // Both textures have been released through the cache by now, as has the extra one, so nothing
  // may be left alive.
  EXPECT_TRUE(Gpu().AssertNoLeaks()) << Gpu().LeakReport();
}

TEST_F(DeviceTest, CullCacheSendsOnlyChanges) {
  CreateAndSetUp();
  SetCullNone(1);
  SetCullNone(1);
  EXPECT_EQ(GetCullNone(), 1);
  SetCullNone(0);
  SetCullNone(0);
  // The cache compares bytes and not truth values: going from 2 to 1 sends the same cull mode once
  // more. That makes four calls out of six.
  SetCullNone(2);  // any nonzero byte is stored as given
  SetCullNone(1);
  const auto calls = Gpu().Calls(GpuOp::SetCull);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].i[0], 1);
  EXPECT_EQ(calls[1].i[0], 3);
  EXPECT_EQ(calls[2].i[0], 1);
  EXPECT_EQ(calls[3].i[0], 1);
  EXPECT_EQ(GetCullNone(), 1);
}

TEST_F(DeviceTest, FailedPresentRecoversOnce) {
  CreateAndSetUp();
  Gpu().FailCall(GpuOp::Present, 2, plat::Status::DeviceLost);  // the first was ClearScreen's at creation
  ClearScreen();
  EXPECT_EQ(Gpu().recovers, 1);
  // The prepared failure covers one Present only, so this one succeeds and must not recover again.
  ClearScreen();
  EXPECT_EQ(Gpu().recovers, 1);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(DeviceTest, RecoveryPutsBackWhatAResetDropped) {
  g_settings.wireframe = 1;
  CreateAndSetUp();
  plat::TextureId tex = 0;
  ASSERT_EQ(Gpu().CreateTexture(8, 8, tex), plat::Status::Ok);
  // What a stage leaves set: planes, fog, camera, texture, cull.
  SetNearFar(300.0f, 0.5f);
  SetFogStart(20.0f);
  SetFogEnd(80.0f);
  SetFogColor(0xFF112233u);
  SetFogEnable(1);
  plat::MatTranslation(g_d3d.camera_view, 1, 2, 3);
  Gpu().SetTransform(plat::Slot::View, g_d3d.camera_view);
  ASSERT_EQ(SetTextureCached(0, tex), 1);
  SetCullNone(1);
  // Taken before the loss and compared byte by byte afterwards, so the projection must come back
  // exactly and not merely close.
  const Mat4 stage_projection = g_d3d.projection;

  // Makes the headless Gpu forget its render state on recovery; otherwise the state would survive
  // and the test would pass without any restoring.
  Gpu().recover_drops_state = true;
  Gpu().FailCall(GpuOp::Present, 2, plat::Status::DeviceLost);
  ClearScreen();
  ASSERT_EQ(Gpu().recovers, 1);

  const plat::headless::RenderState& s = Gpu().state;
  EXPECT_EQ(s.depth, plat::Depth::ZBuffer);
  EXPECT_EQ(s.src_blend, plat::Blend::SrcAlpha);
  EXPECT_EQ(s.dst_blend, plat::Blend::InvSrcAlpha);
  EXPECT_FALSE(s.blend_enable);
  EXPECT_EQ(s.mag_filter, plat::Filter::Linear);
  EXPECT_EQ(s.min_filter, plat::Filter::Linear);
  EXPECT_TRUE(s.modulate);
  EXPECT_FALSE(s.lighting);
  EXPECT_EQ(s.layout, plat::Layout::PosColorUv);
  EXPECT_EQ(s.fill, plat::Fill::Wireframe);
  EXPECT_EQ(std::memcmp(&s.projection, &stage_projection, sizeof(Mat4)), 0);
  EXPECT_EQ(std::memcmp(&s.view, &g_d3d.camera_view, sizeof(Mat4)), 0);
  EXPECT_EQ(s.world.m[3][0], 0.0f);
  EXPECT_EQ(s.fog_table, plat::FogMode::Linear);
  EXPECT_EQ(s.fog_start, 20.0f);
  EXPECT_EQ(s.fog_end, 80.0f);
  EXPECT_EQ(s.fog_color, 0xFF112233u);
  EXPECT_TRUE(s.fog_enable);
  // Cull and texture are not put back to the stage's values. They return to their defaults
  // together with the caches, and the two must agree: a cache still holding tex would skip the
  // next bind and leave the stage empty.
  EXPECT_EQ(s.cull, plat::Cull::CounterClockwise);
  EXPECT_EQ(s.texture, 0u);
  EXPECT_EQ(g_d3d.texture_cache, 0u);
  EXPECT_EQ(GetCullNone(), 0);
  EXPECT_EQ(g_d3d.near_plane, 0.5f);
  EXPECT_EQ(g_d3d.far_plane, 300.0f);

  // The old texture is bound again by the next draw that asks for it.
  const int binds = Gpu().Count(GpuOp::BindTexture);
  ASSERT_EQ(SetTextureCached(0, tex), 1);
  EXPECT_EQ(Gpu().Count(GpuOp::BindTexture), binds + 1);
  EXPECT_EQ(Gpu().state.texture, tex);
  // The cache reads 0 after the recovery, so asking for 1 counts as a change and reaches the
  // device.
  SetCullNone(1);
  EXPECT_EQ(Gpu().state.cull, plat::Cull::None);
  ReleaseTextureCached(tex);
}

TEST_F(DeviceTest, FailedRecoverChangesNothing) {
  CreateAndSetUp();
  SetCullNone(1);
  Gpu().FailCall(GpuOp::Present, 2, plat::Status::DeviceLost);
  // The recovery itself fails as well, so both the present and the attempt to repair it go wrong
  // within the same ClearScreen.
  Gpu().FailCall(GpuOp::Recover, 1, plat::Status::DeviceLost);
  const size_t before = Gpu().calls.size();
  ClearScreen();
  // No call follows Recover: state is not restored on a device that did not come back, and the
  // cull cache keeps its value.
  const std::vector<GpuOp> want = {GpuOp::Clear, GpuOp::Present, GpuOp::Recover};
  EXPECT_EQ(Ops(before), want);
  EXPECT_EQ(GetCullNone(), 1);
}

TEST_F(DeviceTest, LargeTextureFlagFollowsTheDeviceLimit) {
  struct Case {
    int max_texture_size;
    bool fail_create;
    uint8_t want;
  };
  // The flag needs a limit of at least 512 and a creation that succeeds. The last case has the
  // limit but fails the creation, so the limit alone does not decide.
  for (const Case& c : {Case{256, false, 0}, Case{512, false, 1}, Case{16384, false, 1}, Case{16384, true, 0}}) {
    SCOPED_TRACE(c.max_texture_size);
    ReleaseD3D();
    Gpu().Reset();
    Gpu().caps.max_texture_size = c.max_texture_size;
    if (c.fail_create) Gpu().FailCall(GpuOp::CreateTexture, 1, plat::Status::OutOfMemory);
    // Neither 0 nor 1, so a set-up that never wrote the flag would be noticed.
    g_d3d.large_texture = 7;
    CreateAndSetUp(false);
    EXPECT_EQ(g_d3d.large_texture, c.want);
    EXPECT_EQ(Gpu().LiveTextures(), 0u);  // the test texture was released
    EXPECT_TRUE(Alerts().empty());        // a failed test is silent
  }
}

TEST_F(DeviceTest, GameInitReadsSeedsAndSetsUp) {
  WriteFile("game.ini", "[GAME]\r\nNEAR_PLANE_OK=257\r\nGOAL_YAJIRUSI=1\r\nFOG_ON=0\r\nDRAW_SCORE=2\r\n");
  Headless().system.unix_seconds = 1700000123;
  ASSERT_EQ(CreateD3DDevice(640, 480, 1), 1);
  ASSERT_EQ(InitDMAudio(), 1);  // the shared sound effects load on it
  EXPECT_EQ(GameInit(), 1);
  // 257 reads back as 1, which is its low byte (256 + 1).
  EXPECT_EQ(g_settings.near_plane_ok, 1);
  EXPECT_EQ(g_settings.goal_yajirusi, 1);
  EXPECT_EQ(g_settings.fog_on, 0);
  EXPECT_EQ(g_settings.draw_score, 2);
  // The list holds one entry: the random generator is seeded once, with the clock's seconds
  // unchanged.
  EXPECT_EQ(Headless().system.seeds, std::vector<uint32_t>{1700000123u});
  EXPECT_EQ(Gpu().state.layout, plat::Layout::PosColorUv);
  // With FOG_ON at 0 the fog modes are not sent at all.
  EXPECT_EQ(Gpu().Count(GpuOp::SetFogModes), 0);
  // The reverse of the set-up: the shared sound effects loaded by GameInit go before the audio
  // they were loaded on.
  GameRelease();
  ReleaseDMAudio();
}

}  // namespace
}  // namespace devicetest
