// The task manager's draw of a frame, read from the headless device's record:
// the order of the passes, the states each draw saw, the blended phase, the
// translucent pass with its culling, sorting and alpha modes, the snow and
// the 2D layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "engine/task.h"
#include "support/headless_env.h"
#include "support/make_sphere.h"
#include "support/task_recorders.h"
#include "support/temp_dir.h"

namespace {

using plat::Blend;
using plat::headless::GpuOp;
using plat::headless::RenderState;
using testsupport::Alerts;
using testsupport::CallLog;
using testsupport::DrawnMarkers;
using testsupport::Headless;
using testsupport::MakeSphere;
using testsupport::RecordingEntry;
using testsupport::RecordingHud;
using testsupport::RecordingObject;
using testsupport::RecordingSnow;
using Lines = std::vector<std::string>;
using Markers = std::vector<float>;

// Compares bit for bit, which suits matrices that are only passed on. A matrix computed a second
// way could differ in the last bit, or in the sign of a zero, and count as different.
bool Same(const Mat4& a, const Mat4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The members are public because the failure cases reach them through a plain `TaskDrawTest&`
// inside lambdas, where protected access would not compile.
class TaskDrawTest : public testsupport::TempDirTest {
 public:
  void SetUp() override {
    TempDirTest::SetUp();
    StartDevice();
  }
  void TearDown() override {
    // Background and snow are created with `new`, and no test deletes them; they are handed to the
    // task. Both slots are emptied here while the device and the log still exist.
    task->SetSnow(nullptr);
    task->SetBackground(nullptr);
    ReleaseD3D();
    TempDirTest::TearDown();
  }

  // A device after the render set-up, inside a frame, its records emptied.
  void StartDevice() {
    ASSERT_EQ(CreateD3DDevice(640, 480, 1), 1);
    InitRenderState();
    plat::MatTranslation(g_d3d.camera_view, 0.0f, 0.0f, 0.5f);  // the camera's view, told apart from the others
    g_d3d.device->SetTransform(plat::Slot::View, g_d3d.camera_view);
    Headless().gpu.BeginFrame();
    ClearRecords();
  }
  // Empties the calls, the draws and the log but not the device's current state, so a later check
  // of `gpu.state` can also see settings made before the clearing.
  void ClearRecords() {
    Headless().gpu.calls.clear();
    Headless().gpu.draws.clear();
    log.Clear();
  }

  RecordingObject* Add(const char* name, uint8_t type, float marker) {
    // The task gets a raw pointer while the vector keeps the object. Since each object sits on the
    // heap, the pointer stays good when the vector grows.
    objects.push_back(std::make_unique<RecordingObject>(&log, name, type, marker));
    task->SetTask(objects.back().get());
    return objects.back().get();
  }
  // One of everything: a camera at (1, 2, 3), one object per drawn list with
  // its type as marker, a translucent effect, background, snow, a 2D entry,
  // the heads-up display, the overlay and a top entry.
  void Populate() {
    // The order of these calls fixes the indices that the failure cases use: the camera is
    // `objects[0]`, types 1, 2, 3, 5, 6, 7 and 8 take 1 to 7, so `objects[7]` has type 8, and the
    // glass is `objects[8]`.
    Add("c", 4, 4)->position = {1, 2, 3};
    for (int type : {1, 2, 3, 5, 6, 7, 8}) Add(("o" + std::to_string(type)).c_str(), static_cast<uint8_t>(type), type);
    // It shares type 6 with an opaque object, so a single list both draws one item at once and
    // queues the other for the translucent pass.
    RecordingObject* glass = Add("glass", 6, 60);
    glass->translucent = 1;
    glass->position = {0, 0, 10};
    background = new RecordingObject(&log, "back", 0, 100);
    task->SetBackground(background);
    snow = new RecordingSnow(&log, 200);
    task->SetSnow(snow);
    task->SetTask(&entry);
    task->SetStatesPanel(&hud);
    task->SetOverlay(&overlay);
    task->SetTaskUpMask(&top);
    // Whatever the registration itself recorded is dropped, so the tests see only the frame they
    // draw.
    ClearRecords();
  }

  const RenderState& StateOf(float marker) {
    // Relies on one marker per draw in the same order, so index i names both. Markers are small
    // whole numbers handed through unchanged, which makes the exact float comparison sound. With
    // equal markers the first draw wins.
    const Markers m = DrawnMarkers();
    for (size_t i = 0; i < m.size(); ++i) {
      if (m[i] == marker) return Headless().gpu.draws[i].state;
    }
    ADD_FAILURE() << "no draw of " << marker;
    // A failed lookup still has to return a live reference, so the current state stands in and the
    // test goes on to report its other checks.
    return Headless().gpu.state;
  }

  std::unique_ptr<Task> task = std::make_unique<Task>();
  // Declared ahead of the recorders that write to it: members are destroyed in reverse order, so
  // it outlives them. Background and snow do not depend on this order, as `TearDown` has let them
  // go before.
  CallLog log;
  std::vector<std::unique_ptr<RecordingObject>> objects;
  RecordingObject* background = nullptr;
  RecordingSnow* snow = nullptr;
  RecordingEntry entry{&log, "d", 5.0f, 300};
  RecordingHud hud{&log, 400};
  RecordingEntry overlay{&log, "ov", 0.0f, 500};
  RecordingEntry top{&log, "t", 1.0f, 600};
};

TEST_F(TaskDrawTest, OneFrameInOrderWithItsStates) {
  Populate();
  task->SetMode(0);
  ASSERT_EQ(task->Draw(), 1);
  // The lists are not drawn in the order of their numbers: type 8 follows 2, and 3 and 5 come
  // last. The camera, type 4, is never drawn, and the glass (60) waits until every opaque list is
  // done.
  EXPECT_EQ(DrawnMarkers(), (Markers{100, 1, 2, 8, 6, 7, 3, 5, 60, 200, 300, 400, 500, 600}));
  // The background is put at the camera's position before it moves and draws, so it stays centred
  // on the viewer wherever the camera goes.
  EXPECT_EQ(log.Only("SetPoint"), Lines{"back.SetPoint(1.000000,2.000000,3.000000)"});
  EXPECT_EQ(Lines(log.lines.begin(), log.lines.begin() + 3), (Lines{"back.SetPoint(1.000000,2.000000,3.000000)",
                                                                    "back.Move", "back.Draw"}));

  // The background without depth, the opaque lists with it.
  EXPECT_EQ(StateOf(100).depth, plat::Depth::Off);
  const RenderState& opaque = StateOf(1);
  EXPECT_EQ(opaque.depth, plat::Depth::ZBuffer);
  EXPECT_EQ(opaque.cull, plat::Cull::CounterClockwise);
  EXPECT_FALSE(opaque.blend_enable);
  EXPECT_TRUE(opaque.fog_enable);
  EXPECT_EQ(opaque.address_u, plat::Address::Wrap);
  EXPECT_TRUE(Same(opaque.view, g_d3d.camera_view));

  // The blended phase.
  const RenderState& glass = StateOf(60);
  EXPECT_EQ(glass.cull, plat::Cull::None);
  EXPECT_TRUE(glass.blend_enable);
  EXPECT_FALSE(glass.fog_enable);
  EXPECT_EQ(glass.address_u, plat::Address::Clamp);
  EXPECT_EQ(glass.address_v, plat::Address::Clamp);
  EXPECT_FALSE(glass.depth_write);
  EXPECT_EQ(glass.src_blend, Blend::SrcAlpha);
  EXPECT_EQ(glass.dst_blend, Blend::InvSrcAlpha);

  const RenderState& flakes = StateOf(200);
  EXPECT_FALSE(flakes.depth_write);
  EXPECT_EQ(flakes.src_blend, Blend::SrcAlpha);
  EXPECT_EQ(flakes.dst_blend, Blend::InvSrcAlpha);
  EXPECT_TRUE(flakes.point_sprite);
  EXPECT_TRUE(flakes.point_scale);
  // With the distance factors 0, 0 and 1 the size of a point falls in proportion to its distance:
  // the root of 1/(4 * 4) is a quarter at distance 4. A minimum of 0 lets far flakes shrink
  // freely.
  EXPECT_EQ(flakes.point_size_min, 0.0f);
  EXPECT_EQ(flakes.point_a, 0.0f);
  EXPECT_EQ(flakes.point_b, 0.0f);
  EXPECT_EQ(flakes.point_c, 1.0f);
  // Snow has its own view and a fixed projection, so the stage's camera matrices must not reach
  // it.
  EXPECT_TRUE(Same(flakes.view, g_d3d.snow_view));
  EXPECT_TRUE(Same(flakes.world, g_d3d.identity_world));
  EXPECT_TRUE(Same(flakes.projection, g_d3d.fixed_projection));
  EXPECT_EQ(flakes.layout, plat::Layout::PosColor);

  // All four kinds of 2D drawing share one set of states. Depth writing is on again here although
  // the snow before them ran without it, which shows that the snow pass cleans up behind itself.
  for (float marker : {300.0f, 400.0f, 500.0f, 600.0f}) {
    SCOPED_TRACE(marker);
    const RenderState& flat = StateOf(marker);
    EXPECT_EQ(flat.depth, plat::Depth::Off);
    EXPECT_TRUE(flat.depth_write);
    EXPECT_FALSE(flat.point_sprite);
    EXPECT_TRUE(flat.blend_enable);
    EXPECT_EQ(flat.cull, plat::Cull::None);
    EXPECT_TRUE(Same(flat.view, g_d3d.view_2d));
    EXPECT_TRUE(Same(flat.world, g_d3d.identity_world));
    EXPECT_TRUE(Same(flat.projection, g_d3d.fixed_projection));
  }

  // Left as the opaque lists found it.
  const RenderState& after = Headless().gpu.state;
  // The next frame starts its opaque lists without setting these again, so each change of the
  // blended phase has to be undone by the end of this one.
  EXPECT_EQ(after.cull, plat::Cull::CounterClockwise);
  EXPECT_EQ(after.address_u, plat::Address::Wrap);
  EXPECT_EQ(after.address_v, plat::Address::Wrap);
  EXPECT_TRUE(after.fog_enable);
  EXPECT_FALSE(after.blend_enable);
  EXPECT_TRUE(after.depth_write);
  EXPECT_EQ(after.depth, plat::Depth::ZBuffer);
  EXPECT_TRUE(Same(after.view, g_d3d.camera_view));
  EXPECT_TRUE(Same(after.projection, g_d3d.projection));
  // Checked together with the device's own cull state above, so that the remembered value and the
  // real one cannot drift apart.
  EXPECT_EQ(g_d3d.cull_cache, 0);
  EXPECT_TRUE(Headless().gpu.faults.empty());
}

TEST_F(TaskDrawTest, ListsAndHudPerMode) {
  Populate();
  struct Case {
    int mode;
    Markers markers;
  };
  const Markers all = {100, 1, 2, 8, 6, 7, 3, 5, 60, 200, 300, 400, 500, 600};
  // Modes 1 and -1 keep only list 1 of the objects and drop the translucent effect and the
  // heads-up display. Background, snow, 2D entries, overlay and top entries are drawn in every
  // mode tried.
  const Markers scenery = {100, 1, 200, 300, 500, 600};
  const Case cases[] = {{0, all}, {1, scenery}, {-1, scenery}, {2, all}, {3, all}, {4, all}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ClearRecords();
    task->SetMode(c.mode);
    ASSERT_EQ(task->Draw(), 1);
    // Empties the queue between modes, so nothing left from one case can turn up as an extra
    // marker in the next.
    task->ClearTranslucent();
    EXPECT_EQ(DrawnMarkers(), c.markers);
  }
}

TEST_F(TaskDrawTest, NoBackgroundWithoutACamera) {
  background = new RecordingObject(&log, "back", 0, 100);
  task->SetBackground(background);
  Add("s", 1, 1);
  ClearRecords();
  ASSERT_EQ(task->Draw(), 1);
  EXPECT_EQ(DrawnMarkers(), Markers{1});
  EXPECT_EQ(log.lines, Lines{"s.Draw"});
  // Skipping the background also skips its switch of the depth test; otherwise two needless depth
  // calls would surround nothing.
  EXPECT_EQ(Headless().gpu.Count(GpuOp::SetDepth), 0);
}

TEST_F(TaskDrawTest, FogComesBackOnlyWhenInUse) {
  for (uint8_t fog : {1, 0}) {
    SCOPED_TRACE(fog);
    // `SetUp` has already started a device with the settings of that time, so it is taken down
    // before another is started.
    ReleaseD3D();
    // Must come before `StartDevice`. With fog off the frame sends no fog call at all, so the
    // state checked at the end can only come from the set-up.
    g_settings.fog_on = fog;
    StartDevice();
    Add("s", 1, 1);
    ClearRecords();
    ASSERT_EQ(task->Draw(), 1);
    std::vector<int64_t> sent;
    for (const auto& call : Headless().gpu.Calls(GpuOp::SetFogEnable)) sent.push_back(call.i[0]);
    // With fog in use it goes off for the blended phase and on again afterwards. Without it
    // neither call is sent, as an unconditional restore would switch on fog that the settings
    // turned off.
    EXPECT_EQ(sent, fog ? (std::vector<int64_t>{0, 1}) : std::vector<int64_t>{});
    EXPECT_EQ(Headless().gpu.state.fog_enable, fog == 1);
  }
}

TEST_F(TaskDrawTest, AFailingDrawEndsTheFrameAtOnce) {
  struct Case {
    const char* name;
    void (*fail)(TaskDrawTest&);
    Markers markers;
    bool blended;  // the blended phase was entered and not left
  };
  // The failing item's own marker is still the last one listed, because a recorder logs its draw
  // before it reports failure. For example, type 8 is the third list drawn, so its failure leaves
  // 100, 1, 2, 8. From the translucent effect on, the early return skips the restoring of states,
  // hence the `true` in the last column.
  const Case cases[] = {
      {"background", [](TaskDrawTest& t) { t.background->draw_result = 0; }, {100}, false},
      {"an item", [](TaskDrawTest& t) { t.objects[7]->draw_result = 0; }, {100, 1, 2, 8}, false},
      {"the translucent effect", [](TaskDrawTest& t) { t.objects[8]->draw_result = 0; },
       {100, 1, 2, 8, 6, 7, 3, 5, 60}, true},
      {"snow", [](TaskDrawTest& t) { t.snow->draw_result = 0; }, {100, 1, 2, 8, 6, 7, 3, 5, 60, 200}, true},
      {"a 2D entry", [](TaskDrawTest& t) { t.entry.draw_result = 0; },
       {100, 1, 2, 8, 6, 7, 3, 5, 60, 200, 300}, true},
      {"the heads-up display", [](TaskDrawTest& t) { t.hud.draw_result = 0; },
       {100, 1, 2, 8, 6, 7, 3, 5, 60, 200, 300, 400}, true},
      {"the overlay", [](TaskDrawTest& t) { t.overlay.draw_result = 0; },
       {100, 1, 2, 8, 6, 7, 3, 5, 60, 200, 300, 400, 500}, true},
      {"a top entry", [](TaskDrawTest& t) { t.top.draw_result = 0; },
       {100, 1, 2, 8, 6, 7, 3, 5, 60, 200, 300, 400, 500, 600}, true},
  };
  Populate();
  task->SetMode(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each result is set back to success first, so only the one failure of the current case is
    // active.
    for (auto& o : objects) o->draw_result = 1;
    background->draw_result = snow->draw_result = 1;
    entry.draw_result = hud.draw_result = overlay.draw_result = top.draw_result = 1;
    c.fail(*this);
    ClearRecords();
    EXPECT_EQ(task->Draw(), 0);
    // A frame that was cut short may leave the glass queued, and the next case would then draw 60
    // twice.
    task->ClearTranslucent();
    EXPECT_EQ(DrawnMarkers(), c.markers);
    EXPECT_EQ(Headless().gpu.state.blend_enable, c.blended);
    EXPECT_EQ(Headless().gpu.state.cull, c.blended ? plat::Cull::None : plat::Cull::CounterClockwise);
    // Restore the device for the next case.
    SetCullNone(0);
    g_d3d.device->SetBlendEnable(false);
    SetZBuffer(1);
    g_d3d.device->SetDepthWrite(true);
  }
}

// ---- the translucent pass ----

TEST_F(TaskDrawTest, TranslucentCulling) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float depth;
    float radius;  // < 0: no base sphere
    bool camera;
    bool queued;
  };
  // An object is kept if its sphere touches the range from 0 to the far plane at 100. Behind the
  // eye, -3 + 5 = 2 reaches in and -3 + 2 = -1 does not; at the far end, 104 - 5 = 99 reaches back
  // and 106 - 5 = 101 does not. Without a sphere the radius counts as 0 and depth 0 itself is
  // still in. Comparisons with a NaN are false, so the condition has to be one for keeping, not
  // one for rejecting.
  const Case cases[] = {
      {"behind, reaching the eye", -3.0f, 5.0f, true, true},
      {"behind, wholly", -3.0f, 2.0f, true, false},
      {"at the eye without a sphere", 0.0f, -1.0f, true, true},
      {"just behind without a sphere", -0.01f, -1.0f, true, false},
      {"beyond the far plane, reaching back", 104.0f, 5.0f, true, true},
      {"beyond the far plane, wholly", 106.0f, 5.0f, true, false},
      {"a depth that is no number", nan, 5.0f, true, false},
      {"a radius that is no number", 10.0f, nan, true, false},
      {"no camera", 10.0f, 5.0f, false, false},
  };
  // The fixture's view adds 0.5 to each depth, which would spoil the tight cases: -0.01 would
  // become 0.49 and be queued.
  plat::MatIdentity(g_d3d.camera_view);  // depth = z
  ASSERT_EQ(g_d3d.far_plane, 100.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new task for each case makes the count start at 0 and leaves no camera from an earlier
    // row.
    Task t;
    RecordingObject camera(&log, "c", 4);
    if (c.camera) t.SetTask(&camera);
    RecordingObject o(&log, "o", 6);
    CollisionShape sphere;
    MakeSphere(sphere, 0, {0, 0, 0}, 1.0f, 0);
    // The world radius is written directly, since the sphere is never placed by a frame step here.
    sphere.world_radius = c.radius;
    // NaN >= 0 is false, so without the extra test the NaN row would run with no sphere at all and
    // check something else.
    if (c.radius >= 0.0f || std::isnan(c.radius)) o.SetBaseCollision(&sphere);
    o.position = {0.0f, 0.0f, c.depth};
    t.AddTranslucent(&o);
    EXPECT_EQ(t.translucent_count, c.queued ? 1 : 0);
  }
  // Culling is an ordinary outcome and must not raise a message, unlike a full array.
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(TaskDrawTest, TranslucentFarToNearSwitchingBlendOnlyOnChange) {
  plat::MatIdentity(g_d3d.camera_view);
  Add("c", 4, 4);
  const struct {
    float z;
    uint8_t mode;
  } rows[] = {{10, 0}, {30, 1}, {20, 1}, {40, 3}};
  for (const auto& s : rows) {
    // The marker equals the depth, so the drawn markers read directly as distances.
    RecordingObject* o = Add("glass", 6, s.z);
    o->translucent = 1;
    o->alpha_mode = s.mode;
    o->position = {0, 0, s.z};
  }
  ClearRecords();
  ASSERT_EQ(task->DrawList(6), 1);
  EXPECT_EQ(task->translucent_count, 4);
  EXPECT_TRUE(Headless().gpu.draws.empty());  // queued, not drawn
  ASSERT_EQ(task->DrawTranslucent(), 1);
  EXPECT_EQ(DrawnMarkers(), (Markers{40, 30, 20, 10}));
  std::vector<std::pair<Blend, Blend>> sent;
  for (const auto& call : Headless().gpu.Calls(GpuOp::SetBlend)) {
    sent.push_back({static_cast<Blend>(call.i[0]), static_cast<Blend>(call.i[1])});
  }
  // Traced from far to near: 40 sends mode 3, 30 sends mode 1, 20 has the same mode and sends
  // nothing, 10 sends mode 0. The fourth entry is the reset to mode 0 at the end, sent even though
  // that mode is already set.
  EXPECT_EQ(sent, (std::vector<std::pair<Blend, Blend>>{{Blend::One, Blend::InvSrcAlpha},
                                                        {Blend::One, Blend::One},
                                                        {Blend::SrcAlpha, Blend::InvSrcAlpha},
                                                        {Blend::SrcAlpha, Blend::InvSrcAlpha}}));
  EXPECT_EQ(StateOf(20).src_blend, Blend::One);
  EXPECT_EQ(task->alpha_mode, 0);
  EXPECT_EQ(task->translucent_count, 0);
  EXPECT_TRUE(Headless().gpu.state.depth_write);
}

TEST_F(TaskDrawTest, TheTranslucentArrayHolds512) {
  plat::MatIdentity(g_d3d.camera_view);
  Add("c", 4, 4);
  std::vector<std::unique_ptr<RecordingObject>> many;
  for (int i = 0; i < 513; ++i) {
    many.push_back(std::make_unique<RecordingObject>(&log, "g", 6));
    // The depths run from 1 to 52.2, inside the far plane of 100, so culling removes none and only
    // the size of the array can turn an object away.
    many.back()->position = {0, 0, 1.0f + i * 0.1f};
    task->AddTranslucent(many.back().get());
  }
  EXPECT_EQ(task->translucent_count, 512);
  EXPECT_EQ(Alerts(), Lines{"半透明の最大数を超えています。"});
  task->AddTranslucent(many[0].get());  // reported again, every time
  EXPECT_EQ(Alerts().size(), 2u);
  // The objects were added from near to far and still lie in that order: adding does not sort, and
  // the 513th is dropped without displacing an earlier one.
  for (int i = 0; i < 512; ++i) ASSERT_EQ(task->translucent[i], many[i].get());
  task->ClearTranslucent();
  EXPECT_EQ(task->translucent_count, 0);
}

TEST_F(TaskDrawTest, AlphaModes) {
  const struct {
    uint8_t mode;
    Blend src, dst;
  } table[] = {{0, Blend::SrcAlpha, Blend::InvSrcAlpha}, {1, Blend::One, Blend::One},
               {2, Blend::Zero, Blend::InvSrcAlpha},     {3, Blend::One, Blend::InvSrcAlpha},
               {4, Blend::Zero, Blend::SrcColor},        {5, Blend::InvDestColor, Blend::Zero},
               {6, Blend::DestColor, Blend::One}};
  for (const auto& row : table) {
    SCOPED_TRACE(static_cast<int>(row.mode));
    ClearRecords();
    task->SetAlphaMode(row.mode);
    // Exactly one call is expected for each request, so the setter itself sends the blend.
    EXPECT_EQ(Headless().gpu.Count(GpuOp::SetBlend), 1);
    EXPECT_EQ(Headless().gpu.state.src_blend, row.src);
    EXPECT_EQ(Headless().gpu.state.dst_blend, row.dst);
    EXPECT_EQ(task->alpha_mode, row.mode);
  }
  // Undefined: stored and reported, each time; the blend stays.
  ClearRecords();
  task->SetAlphaMode(7);
  task->SetAlphaMode(200);
  EXPECT_EQ(task->alpha_mode, 200);
  EXPECT_EQ(Headless().gpu.Count(GpuOp::SetBlend), 0);
  // The blend of mode 6, the last valid row of the table, is still in force, while the stored mode
  // is already 200.
  EXPECT_EQ(Headless().gpu.state.src_blend, Blend::DestColor);
  EXPECT_EQ(Alerts(), (Lines{"未定義のα合成です", "未定義のα合成です"}));

  // The next object of mode 0 sets its blend again.
  plat::MatIdentity(g_d3d.camera_view);
  Add("c", 4, 4);
  RecordingObject* glass = Add("glass", 6, 60);
  glass->position = {0, 0, 5};
  task->AddTranslucent(glass);
  ClearRecords();
  // The stored 200 differs from the object's mode, so the check for a change sends the blend. Had
  // the task kept a stored 0 here, the glass would be drawn with the factors of mode 6.
  ASSERT_EQ(task->DrawTranslucent(), 1);
  EXPECT_EQ(StateOf(60).src_blend, Blend::SrcAlpha);
  EXPECT_EQ(StateOf(60).dst_blend, Blend::InvSrcAlpha);
}

// ---- snow and 2D ----

TEST_F(TaskDrawTest, SnowRestoresWhatItChanged) {
  // With the default planes the stage's projection could equal the fixed one, and a missing
  // restore would go unseen; the inequality checked below guards this.
  SetNearFar(30.0f, 1.0f);  // a stage's own planes: not those of the snow
  plat::TextureId texture = 0;
  ASSERT_EQ(g_d3d.device->CreateTexture(4, 4, texture), plat::Status::Ok);
  // A bound texture is needed to show that the snow pass unbinds it, both on the device and in the
  // cached value.
  SetTextureCached(0, texture);
  snow = new RecordingSnow(&log, 200);
  task->SetSnow(snow);
  ClearRecords();
  ASSERT_EQ(task->DrawSnow(), 1);
  EXPECT_TRUE(Same(StateOf(200).projection, g_d3d.fixed_projection));
  EXPECT_FALSE(Same(g_d3d.projection, g_d3d.fixed_projection));
  const RenderState& after = Headless().gpu.state;
  EXPECT_TRUE(Same(after.view, g_d3d.camera_view));
  EXPECT_TRUE(Same(after.projection, g_d3d.projection));
  EXPECT_FALSE(after.point_sprite);
  EXPECT_FALSE(after.point_scale);
  EXPECT_TRUE(after.depth_write);
  EXPECT_EQ(after.texture, 0u);
  EXPECT_EQ(g_d3d.texture_cache, 0u);
  ReleaseTextureCached(texture);

  // Without snow nothing is touched.
  task->SetSnow(nullptr);
  // The task has let go of the snow, so the fixture's pointer is cleared with it.
  snow = nullptr;
  ClearRecords();
  ASSERT_EQ(task->DrawSnow(), 1);
  EXPECT_TRUE(Headless().gpu.calls.empty());
}

TEST_F(TaskDrawTest, TwoDLayerOrder) {
  // Marker and key are the same number, so the expected lists show the sorting directly. They are
  // registered out of order on purpose: 5, 300, 150, 100, 200.
  RecordingEntry a(&log, "a", 5.0f, 5), b(&log, "b", 300.0f, 300), c(&log, "c", 150.0f, 150),
      hidden(&log, "hidden", 100.0f, 100), edge(&log, "edge", 200.0f, 200);
  hidden.visible = 0;
  for (RecordingEntry* e : {&a, &b, &c, &hidden, &edge}) task->SetTask(e);
  overlay.visible = 0;  // drawn all the same
  top.draw_key = 0.0f;  // the top array comes last whatever its keys
  task->SetTaskUpMask(&top);
  task->SetStatesPanel(&hud);
  task->SetOverlay(&overlay);
  struct Case {
    int mode;
    Markers markers;
  };
  // Entries come in rising key order, and the heads-up display (400) goes in after the keys up to
  // and including 200, before 300. Mode 1 leaves it out and keeps the rest in place. The hidden
  // entry, 100, is missing everywhere.
  const Case cases[] = {{0, {5, 150, 200, 400, 300, 500, 600}}, {1, {5, 150, 200, 300, 500, 600}},
                        {3, {5, 150, 200, 400, 300, 500, 600}}};
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.mode);
    task->SetMode(cs.mode);
    ClearRecords();
    ASSERT_EQ(task->Draw2D(), 1);
    EXPECT_EQ(DrawnMarkers(), cs.markers);
    // The depth test is back on after the layer, ready for the opaque lists of the next frame.
    EXPECT_EQ(Headless().gpu.state.depth, plat::Depth::ZBuffer);
  }

  // Nothing registered and no slot set: nothing touched.
  Task empty;
  ClearRecords();
  // An empty layer returns success before it switches any state, so it costs no device call.
  ASSERT_EQ(empty.Draw2D(), 1);
  EXPECT_TRUE(Headless().gpu.calls.empty());
}

}  // namespace
