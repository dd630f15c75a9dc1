// Static objects: the world matrix (pivot, scale, the two rotation orders),
// the frame step's three branches with billboards, the placement of the
// volumes and their sweeps, shadows, copies and release.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "assets/ani_data.h"
#include "assets/collision_shape.h"
#include "assets/model_fixture.h"
#include "engine/common_data.h"
#include "engine/std_object.h"
#include "engine/task.h"
#include "support/ani_writer.h"
#include "support/headless_env.h"
#include "support/make_sphere.h"
#include "support/mod2_writer.h"

namespace {

using modeltest::Chain;
using modeltest::Identity;
using modeltest::kPi;
using modeltest::RotX;
using modeltest::RotY;
using modeltest::RotZ;
using modeltest::SameMatrix;
using modeltest::SamePoint;
using modeltest::Translation;
using plat::headless::GpuOp;
using testsupport::AniBuilder;
using testsupport::OneLayer;
using testsupport::QuadLayer;
using testsupport::WriteFile;

// The model fixture with the camera at the origin looking along +z and an
// empty shadow queue.
class StdObjectTest : public modeltest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // A fatal assertion in the base set-up only returns from the base function, so this check
    // keeps the lines below from running on a half-built environment.
    if (HasFatalFailure()) return;
    g_common.UpdateFrustum(Vec3{0, 0, 0}, Identity());
    ResetShadowQueue();
  }
  void TearDown() override {
    // The queue links shadows whose owners are locals of the test body and are destroyed by now,
    // so it is emptied before the next test can walk it.
    ResetShadowQueue();
    ModelTest::TearDown();
  }

  // The shadows queued since the last reset, in order.
  static std::vector<TaskObject*> Queued() {
    // The queue is threaded through each object's own `next`. Copying it into a vector lets a test
    // compare order and count at once, so a shadow queued twice or missing shows up.
    std::vector<TaskObject*> out;
    for (TaskObject* o = g_task.shadow_first; o; o = o->next) out.push_back(o);
    return out;
  }

  // One owned sphere volume and an owned base sphere, both of radius r.
  static void GiveSphere(StdObject& o, float r) {
    // The local shape is released at the end while the tests go on reading `o.volumes` and
    // `o.base_sphere`, so the object has to hold volumes of its own by then.
    CollisionShape s;
    testsupport::MakeSphere(s, 3, {0, 0, 0}, r, 1);
    o.SetColAutoDelete(1);
    o.SetBaseCollision(&s);
    o.SetCollision(1, &s);
    s.Release();
  }

  // Writes a quad of half size 0.5 and loads it into `o`.
  static void LoadQuad(StdObject& o, const char* path = "q.mod") {
    WriteFile(path, OneLayer(QuadLayer(0.5f)).Bytes());
    // A failed assertion here leaves only this helper; the calling test carries on with an object
    // that has no model.
    ASSERT_EQ(o.Load(path, 0), 1);
  }
};

// ---- the world matrix ----

TEST_F(StdObjectTest, ThePivotGoesToTheOriginBeforeEveryRotationAndTheScale) {
  struct Case {
    const char* what;
    Vec3 position, scale, vertex, want;
  };
  // Row by row for the vertex (2, 0, 0): taking off the pivot (1, 0, 0) leaves (1, 0, 0), and the
  // quarter turn about y makes that (0, 0, -1). The position (3, 1, 0) then gives (3, 1, -1). In
  // the last row the z scale of 2 gives (0, 0, -2); a scale applied before the turn would have
  // found z at 0 and left the result at -1.
  const Case cases[] = {
      {"the pivot itself", {0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 0, 0}},
      {"one beyond the pivot, turned a quarter", {0, 0, 0}, {1, 1, 1}, {2, 0, 0}, {0, 0, -1}},
      {"moved afterwards", {3, 1, 0}, {1, 1, 1}, {2, 0, 0}, {3, 1, -1}},
      {"scaled after the base turn (a z scale reaches the turned x)", {0, 0, 0}, {1, 1, 2}, {2, 0, 0}, {0, 0, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StdObject o;
    o.SetBase({1, 0, 0}, {0, kPi / 2, 0});
    o.SetScale(c.scale.x, c.scale.y, c.scale.z);
    o.SetPoint(c.position);
    Vec3 got;
    Vec3TransformCoord(got, c.vertex, o.world);
    EXPECT_TRUE(SamePoint(got, c.want)) << got.x << ", " << got.y << ", " << got.z;
  }
  // The separate setters build the same base.
  StdObject a, b;
  a.SetBase({1, 2, 3}, {0.3f, 0.5f, 0.7f});
  b.SetBasePoint({1, 2, 3});
  b.SetBaseRotation({0.3f, 0.5f, 0.7f});
  EXPECT_TRUE(SameMatrix(b.base_matrix, a.base_matrix));
  // The rotation is stored as x, y, z but applied in the order z, x, y. Three different angles are
  // used so that a swapped axis or order changes the matrix.
  EXPECT_TRUE(SameMatrix(a.base_matrix, Chain({Translation(-1, -2, -3), RotZ(0.7f), RotX(0.3f), RotY(0.5f)})));
}

TEST_F(StdObjectTest, AShadowTurnsToItsHeadingBeforeTheTilt) {
  const Mat4 t = Translation(1, 2, 3);
  // Factors apply from left to right. The normal order rolls, pitches and then turns to the
  // heading, so the tilt turns with the object; the shadow order turns first, which keeps the tilt
  // about the fixed x and z axes whatever the heading.
  const Mat4 normal = Chain({RotZ(0.2f), RotX(0.1f), RotY(1.0f), t});
  const Mat4 shadow_order = Chain({RotY(1.0f), RotZ(0.2f), RotX(0.1f), t});
  ASSERT_FALSE(SameMatrix(normal, shadow_order, 1e-3f));  // the orders tell apart

  StdObject plain;
  plain.SetPointRotation({1, 2, 3}, {0.1f, 1.0f, 0.2f});
  EXPECT_TRUE(SameMatrix(plain.world, normal));

  // SetShadow gives the shadow its order.
  StdObject owner;
  // The owner keeps the raw pointer in a smart pointer, so a shadow passed in is not deleted by
  // the caller.
  owner.SetShadow(new StdObject);
  EXPECT_EQ(owner.casts_shadow, 1);
  owner.shadow->SetPointRotation({1, 2, 3}, {0.1f, 1.0f, 0.2f});
  EXPECT_TRUE(SameMatrix(owner.shadow->world, shadow_order));
}

// ---- volumes and their sweeps ----

TEST_F(StdObjectTest, PlacedSceneryNeverSweeps) {
  StdObject o;
  GiveSphere(o, 1.0f);
  o.SetPoint(1, 0, 0);
  // This first step puts the volumes at x 1 while `moving` is still set. Clearing the flag earlier
  // would leave them without any placement.
  ASSERT_EQ(o.Move(), 1);  // the one placement, then the flag is cleared
  o.moving = 0;
  // The object's own matrix goes to 4 and then 9, yet the volumes have to stay at 1. Both the step
  // and the reapply are tried, since either could place them.
  for (float x : {4.0f, 9.0f}) {
    o.SetPoint(x, 0, 0);
    EXPECT_EQ(o.Move(), 1);
    o.ReapplyMatrix();
    EXPECT_EQ(o.moved, 0);
    for (const CollisionShape* s : {&o.volumes[0], o.base_sphere}) {
      // Equal previous and current matrices mean a sweep of no length.
      EXPECT_TRUE(SameMatrix(s->previous_matrix, s->current_matrix));
      EXPECT_FLOAT_EQ(s->current_matrix.m[3][0], 1.0f);
      EXPECT_FLOAT_EQ(s->world_centre.x, 1.0f);
    }
  }
}

TEST_F(StdObjectTest, AMovingObjectSweepsAndReapplyExtendsTheSweep) {
  StdObject o;
  GiveSphere(o, 1.0f);
  o.SetPoint(1, 0, 0);
  // The first placement has no earlier position to sweep from; it only sets the start, x 1, for
  // the next step.
  o.Move();
  o.SetPoint(2, 0, 0);
  o.Move();  // a new sweep from 1 to 2
  EXPECT_FLOAT_EQ(o.volumes[0].previous_matrix.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(o.volumes[0].current_matrix.m[3][0], 2.0f);
  o.SetPoint(5, 0, 0);
  // A second `Move` here would start a new sweep at 2. The reapply replaces only the end, so a
  // correction made after the step still covers the whole way from 1 to 5.
  o.ReapplyMatrix();  // the same sweep, now from 1 to 5
  EXPECT_EQ(o.moved, 1);
  for (const CollisionShape* s : {&o.volumes[0], o.base_sphere}) {
    EXPECT_FLOAT_EQ(s->previous_matrix.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(s->current_matrix.m[3][0], 5.0f);
  }
}

TEST_F(StdObjectTest, TheScaleReachesTheVolumesAtTheNextMove) {
  StdObject o;
  LoadQuad(o);
  GiveSphere(o, 1.5f);
  o.Move();
  const float part_radius = o.part.radius;
  // Only x is doubled, and the radii still grow by the full factor: 1.5 * 2 = 3. Averaging the
  // three scales would give 1.5 * 4/3 = 2 and leave part of the stretched shape outside its
  // sphere.
  o.SetScale(2, 1, 1);
  EXPECT_FLOAT_EQ(o.part.radius, 2.0f * part_radius);  // culling radius at once
  EXPECT_FLOAT_EQ(o.volumes[0].world_radius, 1.5f);    // volumes wait for the Move
  o.Move();
  EXPECT_FLOAT_EQ(o.volumes[0].world_radius, 3.0f);
  EXPECT_FLOAT_EQ(o.base_sphere->world_radius, 3.0f);
}

TEST_F(StdObjectTest, UpdatePosePlacesOnlyTheBaseSphere) {
  StdObject o;
  GiveSphere(o, 1.0f);
  o.Move();
  o.SetPoint(3, 0, 0);
  // The base sphere gets a sweep from 0 to 3 while the collision volumes keep their place at 0, so
  // after this call the two disagree until the next full step.
  o.UpdatePose();
  EXPECT_FLOAT_EQ(o.part.world.m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(o.base_sphere->current_matrix.m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(o.base_sphere->previous_matrix.m[3][0], 0.0f);
  EXPECT_FLOAT_EQ(o.volumes[0].current_matrix.m[3][0], 0.0f);
}

// ---- the frame step and the billboard refresh ----

TEST_F(StdObjectTest, TheBranchesOfTheFrameStepAndTheRefresh) {
  // The camera turned and moved: a billboard takes only the turn.
  const Mat4 r = RotY(0.5f);
  // The shift (4, 5, 6) is in none of the expected matrices; a billboard that took the whole
  // inverse view would be off by exactly that much.
  g_inverse_view = Chain({r, Translation(4, 5, 6)});
  // The animation: a constant shift and turn of the part.
  WriteFile("m.ani",
            AniBuilder(1).Frames(0, 10).Constant(0, testsupport::kTx, 3.0).Constant(0, testsupport::kRy, 0.4).Bytes());
  // Declared outside the loop so that it outlives each object whose part is handed its address.
  CAniData ani;
  ASSERT_EQ(ani.Load("m.ani", 1), 1);

  const Mat4 w = Chain({RotY(0.3f), Translation(1, 2, 3)});  // the object's world matrix
  const Mat4 loose = Translation(0, 7, 0);                    // a part local matrix no animation built
  const Mat4 shift = Translation(3, 0, 0);
  // No branch can produce a shift of 100 along x, so finding it after the step proves that the
  // part's matrix was not written.
  const Mat4 sentinel = Translation(100, 0, 0);
  enum Op { kMove, kRefresh };
  struct Case {
    const char* what;
    Op op;
    uint8_t moving, animated, billboard;
    Mat4 want;
    bool volumes_placed;
  };
  // The expected products read from left to right. An animated billboard keeps the animated shift
  // of 3 but has the camera's turn in place of the animated turn of 0.4. A still billboard without
  // animation ignores the local matrix too, hence no shift of 7 in its row. Volumes are placed
  // only by `Move` with `moving` set, never by the refresh.
  const Case cases[] = {
      {"moving, billboard", kMove, 1, 0, 1, Chain({r, loose, w}), true},
      {"moving", kMove, 1, 0, 0, Chain({loose, w}), true},
      {"moving, animated, billboard", kMove, 1, 1, 1, Chain({r, shift, w}), true},
      {"still, animated, billboard", kMove, 0, 1, 1, Chain({r, shift, w}), false},
      {"still, animated", kMove, 0, 1, 0, Chain({RotY(0.4f), shift, w}), false},
      {"still, billboard: only the turn on the world", kMove, 0, 0, 1, Chain({r, w}), false},
      {"still: the part left alone", kMove, 0, 0, 0, sentinel, false},
      {"refresh moving, billboard", kRefresh, 1, 0, 1, Chain({r, loose, w}), false},
      {"refresh still, animated, billboard", kRefresh, 0, 1, 1, Chain({r, shift, w}), false},
      {"refresh still, billboard", kRefresh, 0, 0, 1, Chain({r, w}), false},
      {"refresh still", kRefresh, 0, 0, 0, sentinel, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StdObject o;
    GiveSphere(o, 1.0f);
    o.SetPointRotation({1, 2, 3}, {0, 0.3f, 0});
    o.SetBillboard(c.billboard);
    EXPECT_EQ(o.part.billboard, c.billboard);
    if (c.animated) {
      o.part.SetAnimation(&ani, 0, 0);
    } else {
      o.part.local = loose;
    }
    o.moving = c.moving;
    // Written last, right before the step, so whatever the part holds afterwards comes from the
    // step alone.
    o.SetPartMatrix(sentinel);
    EXPECT_TRUE(SameMatrix(o.part.world, sentinel));
    if (c.op == kMove) {
      EXPECT_EQ(o.Move(), 1);
    } else {
      o.RefreshBillboard();
    }
    EXPECT_TRUE(SameMatrix(o.part.world, c.want, 1e-4f));
    // The object is new in each case, so a cleared `first_placement` can only mean that this step
    // placed the volume.
    EXPECT_EQ(o.volumes[0].first_placement == 0, c.volumes_placed);
    EXPECT_EQ(o.base_sphere->first_placement == 0, c.volumes_placed);
  }
}

// ---- shadows ----

TEST_F(StdObjectTest, NoShadowWithoutGroundOrWithoutAShadow) {
  StdObject o;
  o.SetShadow(new StdObject);
  o.ground_offset = 100.0f;  // the probe found nothing
  const Vec3 before = o.shadow->position;
  // Pass 1 forces a placement and pass 0 is the everyday call; neither may move or queue the
  // shadow. The result is still 1, because having nothing to draw is no failure.
  for (int pass : {1, 0}) {
    EXPECT_EQ(o.DrawShadow(pass), 1);
    EXPECT_EQ(g_task.shadow_first, nullptr);
  }
  EXPECT_TRUE(SamePoint(o.shadow->position, before));
  StdObject bare;
  // The opposite case: ground was found, but there is no shadow to put on it.
  bare.ground_offset = -1.0f;
  EXPECT_EQ(bare.DrawShadow(1), 1);
  EXPECT_EQ(g_task.shadow_first, nullptr);
}

TEST_F(StdObjectTest, AStaticObjectsShadowIsPlacedOnceAndQueuedEveryFrame) {
  struct Case {
    uint8_t moving;
    float want_x_after_moving;  // the shadow's x after the object moved to x 9
  };
  for (const Case& c : {Case{0, 2.0f}, Case{1, 9.0f}}) {
    SCOPED_TRACE(c.moving ? "moving" : "static");
    StdObject o;
    o.SetShadow(new StdObject);
    o.moving = c.moving;
    o.SetPointRotation({2, 3, 4}, {0.9f, 0.7f, 0.8f});
    o.ground_offset = -1.5f;
    o.ground_tilt = {0.1f, 0.0f, 0.2f};
    // In the second round the queue would still name the shadow of the first, which was destroyed
    // with its owner.
    ResetShadowQueue();
    EXPECT_EQ(o.DrawShadow(1), 1);  // the first placement at the stage start
    // The heading 0.7 comes from the object and the tilt 0.1 and 0.2 from the ground; the object's
    // own x and z angles, 0.9 and 0.8, are dropped. The height is 3 - 1.5 + 0.2 = 1.7, a lift of
    // 0.2 over the ground.
    const Mat4 want = Chain({RotY(0.7f), RotZ(0.2f), RotX(0.1f), Translation(2, 3 - 1.5f + 0.2f, 4)});
    EXPECT_TRUE(SameMatrix(o.shadow->world, want));
    EXPECT_TRUE(SameMatrix(o.shadow->part.world, want));  // and moved
    EXPECT_EQ(Queued(), std::vector<TaskObject*>{o.shadow.get()});

    o.SetPoint(9, 3, 4);
    for (int frame = 0; frame < 2; ++frame) {
      ResetShadowQueue();
      // With pass 0 only a moving object places its shadow again: the static one stays at x 2
      // although the object is now at 9. Both are queued once in each frame.
      EXPECT_EQ(o.DrawShadow(0), 1);
      EXPECT_EQ(Queued(), std::vector<TaskObject*>{o.shadow.get()});
      EXPECT_FLOAT_EQ(o.shadow->position.x, c.want_x_after_moving);
      EXPECT_FLOAT_EQ(o.shadow->part.world.m[3][0], c.want_x_after_moving);
    }
  }
}

// ---- copies, drawing and release ----

TEST_F(StdObjectTest, ACopyOwnsItsShadow) {
  // Held by pointer so that the source can be destroyed halfway through, while the copy lives on.
  auto source = std::make_unique<StdObject>();
  LoadQuad(*source, "body.mod");
  auto* s = new StdObject;
  LoadQuad(*s, "shadow.mod");
  source->SetShadow(s);
  source->SetBase({1, 0, 0}, {0, 0.5f, 0});
  source->SetScale(2, 3, 4);
  source->SetBillboard(1);
  source->moving = 0;
  source->SetPointRotation({0, 0, 5}, {0.1f, 0.2f, 0.3f});

  StdObject copy;
  copy.SetShadow(new StdObject);  // replaced (freed) by the copy of the source's
  copy.Copy(*source);
  ASSERT_NE(copy.shadow, nullptr);
  EXPECT_NE(copy.shadow.get(), source->shadow.get());
  // The mode has to come along with the copy, or the new shadow would turn in the normal order
  // instead of heading first.
  EXPECT_EQ(copy.shadow->shadow_mode, 1);
  EXPECT_EQ(copy.shadow->part.loaded, 1);
  EXPECT_EQ(copy.casts_shadow, 1);
  EXPECT_TRUE(SameMatrix(copy.world, source->world));
  EXPECT_TRUE(SameMatrix(copy.base_matrix, source->base_matrix));
  EXPECT_TRUE(SamePoint(copy.scale, {2, 3, 4}));
  EXPECT_TRUE(SamePoint(copy.base_point, {1, 0, 0}));
  EXPECT_TRUE(SamePoint(copy.base_rotation, {0, 0.5f, 0}));
  EXPECT_EQ(copy.moving, 0);
  EXPECT_EQ(copy.billboard, 1);
  EXPECT_EQ(copy.part.billboard, 1);
  EXPECT_EQ(copy.part.mesh, source->part.mesh);  // geometry shared

  // From here on the copy must stand alone: its shadow is a separate object, and the mesh it
  // shares with the source has to survive the source's release.
  source->Release();
  EXPECT_EQ(source->shadow, nullptr);
  EXPECT_EQ(source->part.loaded, 0);
  source.reset();

  // The copy and its shadow still draw, in view 5 ahead of the camera.
  copy.shadow->SetPointRotation({0, 0, 5}, {0, 0, 0});
  copy.shadow->Move();
  ASSERT_EQ(Gpu().BeginFrame(), plat::Status::Ok);
  // Compared as a difference, since the record may already hold draws from before.
  const int before = Gpu().Count(GpuOp::DrawIndexed);
  EXPECT_EQ(copy.shadow->Draw(), 1);
  EXPECT_GT(Gpu().Count(GpuOp::DrawIndexed), before);
  ASSERT_EQ(Gpu().EndFrame(), plat::Status::Ok);
}

TEST_F(StdObjectTest, ACopyOfAnObjectWithoutShadowKeepsItsOwn) {
  StdObject source, copy;
  copy.SetShadow(new StdObject);
  // The address is kept to show that copying from an object without a shadow neither removes nor
  // replaces the one already there.
  StdObject* const own = copy.shadow.get();
  copy.Copy(source);
  EXPECT_EQ(copy.shadow.get(), own);
}

TEST_F(StdObjectTest, DrawPassesOnADeviceFailure) {
  StdObject o;
  LoadQuad(o);
  o.SetPoint(0, 0, 5);
  o.Move();
  ASSERT_EQ(Gpu().BeginFrame(), plat::Status::Ok);
  // The failing call is named by its ordinal, so the count so far plus one means the next draw.
  // Only that call fails, which is why the second `Draw` succeeds within the same frame.
  Gpu().FailCall(GpuOp::DrawIndexed, Gpu().Count(GpuOp::DrawIndexed) + 1);
  EXPECT_EQ(o.Draw(), 0);
  EXPECT_FALSE(testsupport::Headless().dialogs.Shown().empty());  // reported
  EXPECT_EQ(o.Draw(), 1);
  ASSERT_EQ(Gpu().EndFrame(), plat::Status::Ok);
}

TEST_F(StdObjectTest, ReleaseEmptiesAndClears) {
  StdObject o;
  LoadQuad(o);
  GiveSphere(o, 1.0f);
  o.SetShadow(new StdObject);
  // Each value is set away from its default first, so the checks below can tell a real reset from
  // a field that was never touched. The defaults are not all zero: scale, type and `moving` go
  // back to 1.
  o.SetScale(2, 2, 2);
  o.SetBase({1, 1, 1}, {0.2f, 0, 0});
  o.SetPoint(4, 5, 6);
  o.moving = 0;
  o.task_type = 3;
  o.Release();
  EXPECT_EQ(o.part.loaded, 0);
  EXPECT_EQ(o.shadow, nullptr);
  EXPECT_EQ(o.volumes, nullptr);
  EXPECT_EQ(o.base_sphere, nullptr);
  EXPECT_EQ(o.task_type, 1);
  EXPECT_EQ(o.moving, 1);
  EXPECT_TRUE(SamePoint(o.scale, {1, 1, 1}));
  EXPECT_TRUE(SameMatrix(o.world, Identity()));
  // Usable again.
  LoadQuad(o, "again.mod");
  EXPECT_EQ(o.part.loaded, 1);
}

}  // namespace
