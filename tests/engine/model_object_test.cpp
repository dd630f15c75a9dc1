// Model objects: the world matrix and its rotation order, the pose saved at
// draw time and the undone move, shadows placed on the ground, angle
// normalisation, copies with their own shadows and volumes, collision sets
// bound to the parts, and animation played and blended through the object.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "assets/ani_data.h"
#include "assets/collision_set.h"
#include "assets/collision_shape.h"
#include "assets/model_fixture.h"
#include "engine/model_object.h"
#include "engine/std_object.h"
#include "support/ani_writer.h"
#include "support/make_sphere.h"
#include "support/mod2_writer.h"
#include "support/prt_writer.h"

namespace {

using modeltest::Identity;
using modeltest::kPi;
using modeltest::ModelTest;
using modeltest::SameMatrix;
using modeltest::Translation;
using plat::headless::GpuOp;
using testsupport::AniBuilder;
using testsupport::MakeSphere;
using testsupport::OneLayer;
using testsupport::PrtBuilder;
using testsupport::WriteFile;
namespace ch = testsupport;

Vec3 Apply(const Mat4& m, const Vec3& p) {
  Vec3 out;
  return Vec3TransformCoord(out, p, m);
}

void ExpectNear(const Vec3& got, const Vec3& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

Vec3 TranslationOf(const Mat4& m) { return Vec3{m.m[3][0], m.m[3][1], m.m[3][2]}; }

// A run of a set's volumes bound to one part (or the whole model).
struct VolumeRun {
  int count = 0;
  int first = 0;
};

// A set of n spheres of radius 0.5 (codes 100 + i) with a base sphere of
// radius 2, one run per part and the whole-model run.
std::unique_ptr<CollisionSet> MakeSet(int n, const std::vector<VolumeRun>& parts, VolumeRun whole = {}) {
  auto s = std::make_unique<CollisionSet>();
  MakeSphere(s->base_shape, 0, Vec3{0, 0, 0}, 2.0f, 1);
  s->volume_count = n;
  if (n > 0) s->volumes = std::make_unique<CollisionShape[]>(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) MakeSphere(s->volumes[static_cast<size_t>(i)], 100 + i, Vec3{0, 0, 0}, 0.5f, 1);
  s->part_count = static_cast<int>(parts.size());
  if (!parts.empty()) {
    s->part_volume_counts = std::make_unique<int[]>(parts.size());
    s->part_first_volumes = std::make_unique<int[]>(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
      s->part_volume_counts[i] = parts[i].count;
      s->part_first_volumes[i] = parts[i].first;
    }
  }
  s->whole_model_count = whole.count;
  s->whole_model_first = whole.first;
  return s;
}

class ModelObjectTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    WriteFile("q.mod", OneLayer(testsupport::QuadLayer()).Bytes());
    WriteFile("one.prt", PrtBuilder().Part("q.mod", 0).Text());
    // Part 0 the parent of parts 1 and 2.
    WriteFile("three.prt",
              PrtBuilder().Part("q.mod", 0).Part("q.mod", 0).Part("q.mod", 0).Link(0, 1).Link(0, 2).Text());
    ResetShadowQueue();
  }
  void TearDown() override {
    ResetShadowQueue();
    ModelTest::TearDown();
  }
  static StdObject* MakeShadow() {
    auto* s = new StdObject;
    EXPECT_EQ(s->Load("q.mod", 0), 1);
    return s;
  }
  static const CModelPart& Part(const ModelObject& o, int i) { return o.parts_model->GetParts()[i]; }
  static float PartX(const ModelObject& o) { return Part(o, 0).world.m[3][0]; }
};

TEST_F(ModelObjectTest, ConstructedReleasedAndLoadedAgain) {
  ModelObject o;
  EXPECT_EQ(o.task_type, 2);
  EXPECT_EQ(o.state, 0);
  EXPECT_EQ(o.bsp_excluded, 1);
  ASSERT_NE(o.parts_model, nullptr);
  EXPECT_EQ(o.parts_model->GetPartCount(), 0);
  EXPECT_TRUE(SameMatrix(o.world, Identity()));

  ASSERT_EQ(o.LoadModel("three.prt"), 1);
  o.SetShadow(MakeShadow());
  g_common.UpdateFrustum(Vec3{0, 0, 0}, Identity());
  o.SetPoint(1, 2, 5);
  // Outside a frame the device refuses the draw: 0, the pose saved all the same.
  EXPECT_EQ(o.Draw(), 0);
  ExpectNear(o.saved_position, Vec3{1, 2, 5}, "saved by a failed Draw");
  o.SetPoint(1, 2, 3);
  BeginFrame();
  EXPECT_EQ(o.Draw(), 1);
  EndFrame();
  o.Release();
  EXPECT_EQ(o.parts_model, nullptr);
  EXPECT_EQ(o.shadow, nullptr);
  EXPECT_EQ(o.state, -1);
  ExpectNear(o.position, Vec3{0, 0, 0}, "position after Release");
  ExpectNear(o.saved_position, Vec3{1, 2, 3}, "the saved pose survives Clear");
  // Without a parts model nothing reaches one.
  CAniData a;
  EXPECT_EQ(o.Move(), 1);
  EXPECT_EQ(o.Draw(), 1);
  EXPECT_EQ(o.SetAnimation(&a, 0), 0);
  EXPECT_EQ(o.AttachShapes(0, 1, nullptr), 0);
  EXPECT_EQ(o.IsAnimationEnd(), 0);
  auto set = MakeSet(1, {{1, 0}});
  o.SetCollisionSet(set.get());  // the volumes, bound to nothing
  EXPECT_EQ(o.volume_count, 1);
  o.SetCollisionSet(nullptr);
  EXPECT_EQ(o.volumes, nullptr);
  EXPECT_EQ(o.base_sphere, nullptr);
  // A loader makes a model again.
  ASSERT_EQ(o.LoadMod("q.mod", 0), 1);
  EXPECT_EQ(o.parts_model->GetPartCount(), 1);
  EXPECT_EQ(o.LoadModel("missing.prt"), 0);
}

TEST_F(ModelObjectTest, WorldMatrixIsRotZThenRotXThenRotYThenTranslation) {
  const float c3 = std::cos(0.3f), s3 = std::sin(0.3f), c5 = std::cos(0.5f), s5 = std::sin(0.5f);
  struct Case {
    const char* name;
    Vec3 rotation, position, in, out;
  };
  const Case cases[] = {
      {"a quarter turn about y, then the point", {0, kPi / 2, 0}, {1, 2, 3}, {1, 0, 0}, {1, 2, 2}},
      // x first: (0, 1, 0) to +z, then y to +x; y first would end at +z.
      {"x applied before y", {kPi / 2, kPi / 2, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
      // z first: (c3, s3, 0), then x; x first would leave (c3, s3, 0).
      {"z applied before x", {0.5f, 0, 0.3f}, {0, 0, 0}, {1, 0, 0}, {c3, s3 * c5, s3 * s5}},
      {"z before x, then the point", {0.5f, 0, 0.3f}, {-1, 0, 4}, {1, 0, 0}, {c3 - 1, s3 * c5, s3 * s5 + 4}},
  };
  for (const Case& c : cases) {
    ModelObject o;
    o.SetRotation(c.rotation.x, c.rotation.y, c.rotation.z);
    o.SetPoint(c.position.x, c.position.y, c.position.z);
    ExpectNear(Apply(o.world, c.in), c.out, c.name);
    ModelObject v;  // the vector overloads, and the point set first
    v.SetPoint(c.position);
    v.SetRotation(c.rotation);
    EXPECT_TRUE(SameMatrix(v.world, o.world)) << c.name;
    ModelObject r;
    r.SetPointRotation(c.position.x, c.position.y, c.position.z, c.rotation.x, c.rotation.y, c.rotation.z, 0);
    EXPECT_TRUE(SameMatrix(r.world, Identity())) << c.name << ": no rebuild";
    r.SetPointRotation(c.position.x, c.position.y, c.position.z, c.rotation.x, c.rotation.y, c.rotation.z, 1);
    EXPECT_TRUE(SameMatrix(r.world, o.world)) << c.name << ": rebuilt";
  }
}

TEST_F(ModelObjectTest, UndoMoveReturnsToTheDrawnPoseWithinTheSameSweep) {
  g_common.UpdateFrustum(Vec3{0, 0, 0}, Identity());
  BeginFrame();
  ModelObject o;
  ASSERT_EQ(o.LoadModel("one.prt"), 1);
  auto set = MakeSet(1, {{1, 0}});
  o.SetCollisionSet(set.get());
  ASSERT_NE(o.base_sphere, nullptr);
  const CollisionShape& volume = o.volumes[0];
  o.SetPoint(1, 0, 5);
  o.Move();
  EXPECT_EQ(o.Draw(), 1);
  o.SetRotation(0, 0.5f, 0);
  o.SetPoint(4, 0, 5);
  o.Move();
  const Mat4 sweep_start = o.world;  // the next Move's sweep starts here
  ASSERT_TRUE(SameMatrix(volume.current_matrix, sweep_start));
  o.SetPoint(7, 0, 5);
  o.Move();
  o.moved = 0;
  o.UndoMove();
  ExpectNear(o.position, Vec3{1, 0, 5}, "position");
  ExpectNear(o.rotation, Vec3{0, 0, 0}, "rotation");
  EXPECT_EQ(o.moved, 1);
  const Mat4 drawn = Translation(1, 0, 5);
  EXPECT_TRUE(SameMatrix(o.world, drawn));
  EXPECT_TRUE(SameMatrix(Part(o, 0).world, drawn));
  EXPECT_TRUE(SameMatrix(volume.current_matrix, drawn));
  EXPECT_TRUE(SameMatrix(o.base_sphere->current_matrix, drawn));
  // Keep-previous: the sweep still starts where the last Move started it.
  EXPECT_TRUE(SameMatrix(volume.previous_matrix, sweep_start));
  EXPECT_TRUE(SameMatrix(o.base_sphere->previous_matrix, sweep_start));
  // ApplyMatrix starts a new sweep from the restored place.
  o.ApplyMatrix();
  EXPECT_TRUE(SameMatrix(volume.previous_matrix, drawn));
  EXPECT_TRUE(SameMatrix(o.base_sphere->previous_matrix, drawn));
  EndFrame();
}

TEST_F(ModelObjectTest, DrawShadowTiltsOntoTheGroundAndQueues) {
  const float c3 = std::cos(0.3f), s3 = std::sin(0.3f), c5 = std::cos(0.5f), s5 = std::sin(0.5f);
  struct Case {
    const char* name;
    float ground_offset;
    bool shadow;
    bool queued;
  };
  const Case cases[] = {
      {"no ground found", 100.0f, true, false},
      {"just above the probe start", 0.001f, true, false},
      {"ground without a shadow", -0.5f, false, false},
      {"ground 0.5 below", -0.5f, true, true},
      {"ground at the probe start", 0.0f, true, true},
  };
  for (const Case& c : cases) {
    ResetShadowQueue();
    ModelObject o;
    ASSERT_EQ(o.LoadModel("one.prt"), 1);
    if (c.shadow) o.SetShadow(MakeShadow());
    o.SetRotation(0, kPi / 2, 0);
    o.SetPoint(1, 2, 3);
    o.ground_tilt = Vec3{0.5f, 0.0f, 0.3f};
    o.ground_offset = c.ground_offset;
    const Mat4 before = c.shadow ? o.shadow->part.world : Identity();
    EXPECT_EQ(o.DrawShadow(0), 1) << c.name;
    if (!c.queued) {
      EXPECT_EQ(g_task.shadow_first, nullptr) << c.name;
      if (c.shadow) {
        EXPECT_TRUE(SameMatrix(o.shadow->part.world, before)) << c.name;
      }
      continue;
    }
    EXPECT_EQ(g_task.shadow_first, o.shadow.get()) << c.name;
    EXPECT_EQ(g_task.shadow_last, o.shadow.get()) << c.name;
    const Mat4& m = o.shadow->part.world;
    const float y = 2.0f + c.ground_offset + 0.2f;
    ExpectNear(TranslationOf(m), Vec3{1, y, 3}, c.name);
    // (1, 0, 0): heading (0, 0, -1), tilt x (0, s5, -c5), tilt z last.
    ExpectNear(Apply(m, Vec3{1, 0, 0}), Vec3{1 - s5 * s3, y + s5 * c3, 3 - c5}, c.name);
  }
  ResetShadowQueue();
}

TEST_F(ModelObjectTest, NormalizeRotationByWholeTurns) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in;
    float out;  // NaN: stays NaN; otherwise within 1e-4
  };
  const Case cases[] = {
      {7.0f, 0.7168145f},   {-4.0f, 2.2831855f},   {3.1415927f, 3.1415927f}, {-3.1415927f, -3.1415927f},
      {0.0f, 0.0f},         {100.0f, -0.530968f},  {-13.0f, -0.433629f},     {500.0f, -2.654839f},
      {inf, inf},           {-inf, -inf},          {nan, nan},
  };
  for (const Case& c : cases) {
    for (int axis = 0; axis < 3; ++axis) {
      ModelObject o;
      float* r[3] = {&o.rotation.x, &o.rotation.y, &o.rotation.z};
      *r[axis] = c.in;
      *r[(axis + 1) % 3] = 7.0f;  // the others are normalised alongside
      o.NormalizeRotation();
      EXPECT_NEAR(*r[(axis + 1) % 3], 0.7168145f, 1e-6f);
      EXPECT_EQ(*r[(axis + 2) % 3], 0.0f);
      if (std::isnan(c.out)) {
        EXPECT_TRUE(std::isnan(*r[axis])) << c.in;
      } else if (std::isinf(c.out)) {
        EXPECT_EQ(*r[axis], c.out) << c.in;
      } else {
        EXPECT_NEAR(*r[axis], c.out, 1e-4f) << c.in << " axis " << axis;
      }
    }
  }
  // Far beyond 64 turns one remainder brings the angle in (the loops would
  // not end: a turn is below the resolution of 1e10).
  ModelObject o;
  o.rotation = Vec3{1e10f, -1e10f, 3e38f};
  o.NormalizeRotation();
  for (float a : {o.rotation.x, o.rotation.y, o.rotation.z}) {
    EXPECT_LE(a, 3.1415927f);
    EXPECT_GE(a, -3.1415927f);
  }
  EXPECT_NEAR(o.rotation.x, -o.rotation.y, 1e-6f);
}

TEST_F(ModelObjectTest, ACopyOwnsItsShadowAndOutlivesItsSource) {
  g_common.UpdateFrustum(Vec3{0, 0, 0}, Identity());
  for (bool release_source : {true, false}) {
    SCOPED_TRACE(release_source ? "source released" : "copy released");
    ResetShadowQueue();
    auto source = std::make_unique<ModelObject>();
    ASSERT_EQ(source->LoadModel("one.prt"), 1);
    source->SetShadow(MakeShadow());
    source->SetPoint(0, 0, 5);
    source->ground_offset = -0.5f;
    auto copy = std::make_unique<ModelObject>();
    copy->SetShadow(MakeShadow());  // replaced by the copy of the source's
    copy->Copy(*source);
    ASSERT_NE(copy->shadow, nullptr);
    EXPECT_NE(copy->shadow.get(), source->shadow.get());
    EXPECT_EQ(copy->shadow->part.mesh, source->shadow->part.mesh);  // a copy of the source's
    EXPECT_EQ(copy->shadow->shadow_mode, 1);
    EXPECT_EQ(copy->casts_shadow, 1);
    EXPECT_NE(copy->parts_model.get(), source->parts_model.get());
    EXPECT_EQ(Part(*copy, 0).mesh, Part(*source, 0).mesh);  // shared geometry
    EXPECT_TRUE(SameMatrix(copy->world, source->world));

    ModelObject* gone = release_source ? source.get() : copy.get();
    ModelObject* kept = release_source ? copy.get() : source.get();
    gone->Release();
    EXPECT_EQ(gone->shadow, nullptr);
    kept->Move();
    EXPECT_EQ(kept->DrawShadow(0), 1);
    ASSERT_EQ(g_task.shadow_first, kept->shadow.get());
    BeginFrame();
    size_t at = Gpu().calls.size();
    EXPECT_EQ(g_task.DrawShadowQueue(), 1);
    EXPECT_GT(CountFrom(at, GpuOp::DrawIndexed), 0);
    at = Gpu().calls.size();
    EXPECT_EQ(kept->Draw(), 1);
    EXPECT_GT(CountFrom(at, GpuOp::DrawIndexed), 0);
    EndFrame();
  }
}

TEST_F(ModelObjectTest, ACopyBindsOnlyItsOwnSet) {
  auto theirs = MakeSet(2, {{1, 0}, {1, 1}});
  auto ours = MakeSet(3, {{2, 1}});
  ModelObject source;
  ASSERT_EQ(source.LoadModel("three.prt"), 1);
  source.SetCollisionSet(theirs.get());
  source.SetPoint(2, 0, 0);
  source.Move();

  ModelObject fresh;
  fresh.Copy(source);
  EXPECT_EQ(fresh.collision_set, nullptr);
  ASSERT_EQ(fresh.volume_count, 2);
  EXPECT_NE(fresh.volumes, source.volumes);  // copies, owned
  EXPECT_EQ(fresh.is_col_auto_delete, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Part(fresh, i).shapes, nullptr) << i;

  ModelObject own;
  ASSERT_EQ(own.LoadModel("one.prt"), 1);
  own.SetCollisionSet(ours.get());
  own.Copy(source);
  EXPECT_EQ(own.collision_set, ours.get());
  ASSERT_EQ(own.volume_count, 3);
  EXPECT_EQ(Part(own, 0).shapes, &own.volumes[1]);
  EXPECT_EQ(Part(own, 0).shape_count, 2);
  EXPECT_EQ(Part(own, 1).shapes, nullptr);
  own.Move();
  EXPECT_FLOAT_EQ(own.volumes[1].current_matrix.m[3][0], 2.0f);
  source.Release();
  own.Move();  // the copy keeps its model and volumes
  EXPECT_FLOAT_EQ(own.volumes[2].current_matrix.m[3][0], 2.0f);
}

TEST_F(ModelObjectTest, CollisionSetsBindTheirRunsToTheParts) {
  struct Case {
    const char* name;
    int volumes;
    std::vector<VolumeRun> parts;
    VolumeRun whole;
    std::vector<VolumeRun> bound;  // per model part; count 0: nothing bound
    VolumeRun bound_whole;
  };
  const Case cases[] = {
      {"per part and the whole model", 4, {{1, 0}, {0, 0}, {2, 1}}, {1, 3}, {{1, 0}, {0, 0}, {2, 1}}, {1, 3}},
      {"a set of fewer parts binds nothing to the rest", 2, {{1, 0}}, {1, 1}, {{1, 0}, {0, 0}, {0, 0}}, {1, 1}},
      {"a set of more parts binds the model's", 4, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}, {}, {{1, 0}, {1, 1}, {1, 2}}, {}},
      {"a run beyond the volumes is left out", 2, {{2, 1}, {1, 1}}, {3, 0}, {{0, 0}, {1, 1}, {0, 0}}, {}},
      {"a set without volumes installs only the base", 0, {{1, 0}, {1, 0}}, {1, 0}, {{0, 0}, {0, 0}, {0, 0}}, {}},
  };
  // Every case replaces a set that bound every part and the model; the
  // object owns copies, so a part still holding the first set's volumes
  // would reach freed memory in the Move below.
  auto first = MakeSet(4, {{1, 0}, {1, 1}, {1, 2}}, {1, 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelObject o;
    ASSERT_EQ(o.LoadModel("three.prt"), 1);
    o.SetColAutoDelete(1);
    o.SetCollisionSet(first.get());
    ASSERT_EQ(Part(o, 2).shapes, &o.volumes[2]);
    auto set = MakeSet(c.volumes, c.parts, c.whole);
    o.SetCollisionSet(set.get());
    EXPECT_EQ(o.collision_set, set.get());
    ASSERT_NE(o.base_sphere, nullptr);
    EXPECT_NE(o.base_sphere, &set->base_shape);  // a copy
    EXPECT_FLOAT_EQ(o.base_sphere->local_radius, 2.0f);
    EXPECT_EQ(o.volume_count, c.volumes);
    if (c.volumes == 0) {
      EXPECT_EQ(o.volumes, nullptr);
    }
    for (int i = 0; i < 3; ++i) {
      const CModelPart& p = Part(o, i);
      const VolumeRun& b = c.bound[static_cast<size_t>(i)];
      EXPECT_EQ(p.shape_count, b.count) << "part " << i;
      EXPECT_EQ(p.shapes, b.count ? &o.volumes[b.first] : nullptr) << "part " << i;
    }
    EXPECT_EQ(o.parts_model->shape_count, c.bound_whole.count);
    EXPECT_EQ(o.parts_model->shapes, c.bound_whole.count ? &o.volumes[c.bound_whole.first] : nullptr);
    o.SetPoint(2, 0, 0);
    o.Move();
    EXPECT_FLOAT_EQ(o.base_sphere->current_matrix.m[3][0], 2.0f);
    for (int i = 0; i < 3; ++i) {
      const VolumeRun& b = c.bound[static_cast<size_t>(i)];
      for (int k = 0; k < b.count; ++k) EXPECT_FLOAT_EQ(o.volumes[b.first + k].current_matrix.m[3][0], 2.0f);
    }
  }
  // AttachShapes with nothing to attach, or to a part the model lacks.
  ModelObject o;
  ASSERT_EQ(o.LoadModel("one.prt"), 1);
  CollisionShape s;
  EXPECT_EQ(o.AttachShapes(0, 0, &s), 0);
  EXPECT_EQ(o.AttachShapes(1, 1, &s), 0);
  EXPECT_EQ(o.AttachShapes(0, 1, &s), 1);
  EXPECT_EQ(Part(o, 0).shapes, &s);
  o.AttachShapes(0, 0, nullptr);
  EXPECT_EQ(Part(o, 0).shapes, &s);  // count 0 changes nothing
  o.SetCollisionSet(nullptr);        // detaches
  EXPECT_EQ(Part(o, 0).shapes, nullptr);
}

TEST_F(ModelObjectTest, AnimationPlaysThroughTheObject) {
  // tx from 0 at frame 0 to 1 at frame 10 on a spline: 0.5 at frame 5, the
  // frame the sixth Move shows (the first shows frame 0).
  WriteFile("slide.ani", AniBuilder(1).Frames(0, 10).Keys(0, ch::kTx, {{0, 0, 0.0}, {10, 0, 1.0}}).Bytes());
  CAniData slide;
  ASSERT_EQ(slide.Load("slide.ani", 0), 1);
  ModelObject o;
  ASSERT_EQ(o.LoadModel("one.prt"), 1);
  ASSERT_EQ(o.SetAnimation(&slide, 0), 1);
  o.Move();
  EXPECT_FLOAT_EQ(PartX(o), 0.0f);
  for (int i = 2; i <= 6; ++i) o.Move();
  EXPECT_FLOAT_EQ(PartX(o), 0.5f);
  for (int i = 7; i <= 11; ++i) o.Move();
  EXPECT_FLOAT_EQ(PartX(o), 1.0f);
  EXPECT_EQ(o.IsAnimationEnd(), 1);  // the model clock passed frame 10
  o.ResetAnimation();
  EXPECT_EQ(o.IsAnimationEnd(), 0);
  o.UpdatePose();
  EXPECT_FLOAT_EQ(PartX(o), 0.0f);
  o.Move();
  o.Move();
  const float x = PartX(o);
  EXPECT_GT(x, 0.0f);
  EXPECT_EQ(o.SetAnimation(nullptr, 0), 1);  // off: the pose stays
  o.Move();
  EXPECT_FLOAT_EQ(PartX(o), x);

  AniBuilder two(2);
  WriteFile("two.ani", two.Frames(0, 10).Bytes());
  CAniData wrong;
  ASSERT_EQ(wrong.Load("two.ani", 0), 1);
  ClearAlerts();
  EXPECT_EQ(o.SetAnimation(&wrong, 0), 0);
  EXPECT_EQ(Alerts().size(), 1u);
}

TEST_F(ModelObjectTest, SetAnimationBlendsOverItsFrames) {
  WriteFile("rest.ani", AniBuilder(1).Frames(0, 100).Constant(0, ch::kTx, 0.0).Bytes());
  WriteFile("away.ani", AniBuilder(1).Frames(0, 100).Constant(0, ch::kTx, 10.0).Bytes());
  CAniData rest, away;
  ASSERT_EQ(rest.Load("rest.ani", 1), 1);
  ASSERT_EQ(away.Load("away.ani", 1), 1);
  ModelObject o;
  ASSERT_EQ(o.LoadModel("one.prt"), 1);
  ASSERT_EQ(o.SetAnimation(&rest, 10), 1);  // nothing to blend from: at once
  o.Move();
  o.Move();
  EXPECT_FLOAT_EQ(PartX(o), 0.0f);
  ASSERT_EQ(o.SetAnimation(&away, 10), 1);
  // Move n shows the blend (n - 1) / 10 of the way.
  const float expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10};
  for (int n = 1; n <= 12; ++n) {
    o.Move();
    EXPECT_NEAR(PartX(o), expected[n - 1], 1e-5f) << "Move " << n;
  }
}

}  // namespace
