// Model parts: the local matrix, placement under a parent with attached
// shapes, billboards, joint stitching, frustum culling and empty parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "assets/model_part.h"
#include "model_fixture.h"
#include "support/ani_writer.h"
#include "support/make_sphere.h"
#include "support/mod2_writer.h"
#include "support/prt_writer.h"

namespace {

using modeltest::Translation;
using modeltest::Identity;
using modeltest::ModelTest;
using modeltest::SameMatrix;
using plat::headless::GpuOp;
using testsupport::AniBuilder;
using testsupport::Mod2Builder;
using testsupport::Mod2LayerSpec;
using testsupport::OneLayer;
using testsupport::WriteFile;
namespace ch = testsupport;

// Checks how a single model part gets its matrices, drags its children and collision shapes along,
// stitches joint vertices to its parent, and decides whether to draw. Most tests write small model
// and animation files, load them into parts, link parent and child from both sides, and then step
// or place the parent. Results are read from the public matrices, the mesh vertices, the reported
// alerts and the headless device's call log. Stitching needs loaded meshes and a linked parent
// before the joint sets are resolved. Culling needs an up-to-date frustum and an open frame.
void ExpectVec(const MeshVertex& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
  EXPECT_NEAR(v.z, z, 1e-6f);
}

class ModelPartTest : public ModelTest {};

TEST_F(ModelPartTest, TheLocalMatrixOrder) {
  // Channels 0 to 2 are the translation, 3 to 5 the angles about y, x and z in that order, and 6
  // to 8 the scales. So 0.3 belongs to the y rotation although it comes first. The values all
  // differ in kind, so that a swapped channel changes the product.
  const float c[kAniChannelCount] = {1.0f, 2.0f, 3.0f, 0.3f, 0.5f, 0.7f, 2.0f, 3.0f, 4.0f};
  Mat4 base, s, z, x, y, t, want, got;
  plat::MatRotationX(base, 0.2f);
  plat::MatScaling(s, 2, 3, 4);
  plat::MatRotationZ(z, 0.7f);
  plat::MatRotationX(x, 0.5f);
  plat::MatRotationY(y, 0.3f);
  plat::MatTranslation(t, 1, 2, 3);
  plat::MatMultiply(want, base, s);
  // The row-vector product applies scale first, then z, x and y rotation, and translation last.
  // Translation after the scale keeps the offset at (1, 2, 3) instead of scaling it to (2, 6, 12).
  for (const Mat4* m : {&z, &x, &y, &t}) plat::MatMultiply(want, want, *m);
  EXPECT_TRUE(SameMatrix(BuildPartMatrix(got, base, c, 0), want));
  plat::MatMultiply(want, base, s);
  plat::MatMultiply(want, want, t);  // a billboard leaves the rotations out
  EXPECT_TRUE(SameMatrix(BuildPartMatrix(got, base, c, 1), want));
}

TEST_F(ModelPartTest, ChildrenFollowAndShapesAdvanceOrKeepTheirPreviousMatrix) {
  CModelPart root, child;
  root.AddChild(&child);
  child.SetParent(&root);
  child.local = Translation(0, 2, 0);
  CollisionShape shapes[2];
  testsupport::MakeSphere(shapes[0], 0, {0, 0, 0}, 1.0f, 1);
  testsupport::MakeSphere(shapes[1], 0, {0, 0, 0}, 1.0f, 1);
  root.AttachShapes(1, &shapes[0]);
  child.AttachShapes(1, &shapes[1]);

  const Mat4 m1 = Translation(10, 0, 0), m2 = Translation(20, 0, 0), m3 = Translation(30, 0, 0);
  // Two placements are needed before the previous matrix means anything here: the first makes 10
  // current, the second makes 20 current and moves 10 to previous.
  root.SetWorldMatrix(&m1);
  root.SetWorldMatrix(&m2);
  EXPECT_FLOAT_EQ(child.world.m[3][0], 20.0f);
  EXPECT_FLOAT_EQ(child.world.m[3][1], 2.0f);
  EXPECT_FLOAT_EQ(shapes[1].previous_matrix.m[3][0], 10.0f);  // advanced
  root.SetWorldMatrixKeepPrev(&m3);
  EXPECT_FLOAT_EQ(shapes[0].current_matrix.m[3][0], 30.0f);
  EXPECT_FLOAT_EQ(shapes[0].previous_matrix.m[3][0], 10.0f);  // kept
  EXPECT_FLOAT_EQ(shapes[1].previous_matrix.m[3][0], 10.0f);
  root.Animate(&m1);  // animation off: world = local x parent, shapes advance
  EXPECT_FLOAT_EQ(child.world.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(shapes[1].previous_matrix.m[3][0], 30.0f);
  CModelPart copy;
  copy.CopyFrom(root);
  EXPECT_EQ(copy.shape_count, 0);  // the source's volumes stay the source's
  // The copy goes to x 20 while the source's shape stays at 10, which shows that the copy holds no
  // link to it.
  copy.SetWorldMatrix(&m2);
  EXPECT_FLOAT_EQ(shapes[0].current_matrix.m[3][0], 10.0f);
}

TEST_F(ModelPartTest, Billboards) {
  Mat4 view;
  plat::MatRotationY(view, 0.6f);
  view.m[3][0] = 5.0f;  // translation and fourth column are dropped
  view.m[0][3] = 0.25f;
  g_inverse_view = view;
  Mat4 r;
  plat::MatRotationY(r, 0.6f);
  CModelPart p;
  const Mat4 m = Translation(1, 2, 3);
  p.Billboard(&m);
  Mat4 want;
  EXPECT_TRUE(SameMatrix(p.world, plat::MatMultiply(want, r, m)));
  p.world = Translation(4, 0, 0);
  // Without a matrix the part's own world matrix takes the place of the argument, so the position
  // set just before is kept and only the facing is added.
  p.Billboard(nullptr);
  EXPECT_TRUE(SameMatrix(p.world, plat::MatMultiply(want, r, Translation(4, 0, 0))));
  p.world = Identity();
  // The arguments are the angles about x, y and z, but they are applied negated and in the order
  // z, x, y. The world matrix is reset first so that the expected product holds just the view
  // rotation and these three.
  p.BillboardRotate(0.1f, 0.2f, 0.3f);
  Mat4 z, x, y;
  plat::MatMultiply(want, r, plat::MatRotationZ(z, -0.3f));
  plat::MatMultiply(want, want, plat::MatRotationX(x, -0.1f));
  plat::MatMultiply(want, want, plat::MatRotationY(y, -0.2f));
  EXPECT_TRUE(SameMatrix(p.world, want));
}

// ---- stitching --------------------------------------------------------------

class StitchTest : public ModelTest {
 protected:
  // Parent with a child set id 7 (group 1 at rest `parent_rest`), child with
  // a parent set id `child_id` (group 0 at rest (0, 0, 0)).
  void Load(int child_id = 7, std::vector<float> parent_rest = {0.0f, 0.8f, 0.0f},
            std::vector<float> child_rest = {0.0f, 0.0f, 0.0f}) {
    Mod2LayerSpec parent = testsupport::QuadLayer();
    parent.child_sets.push_back(testsupport::JointSet(7, {1, 2}, parent_rest));
    // The set keeps one group for each three floats of rest position. With the default single
    // position the vertex list {1, 2} shrinks to vertex 1, and vertex 2 stays outside the set.
    parent.child_sets[0].groups.resize(parent_rest.size() / 3);
    Mod2LayerSpec child = testsupport::QuadLayer();
    child.parent_sets.push_back(testsupport::JointSet(child_id, {0, 3}, child_rest));
    child.parent_sets[0].groups.resize(child_rest.size() / 3);
    Mod2Builder f;
    f.layers = {parent, child};
    WriteFile("s.mod", f.Bytes());
    ASSERT_EQ(parent_.LoadMod2("s.mod", 0), 1);
    ASSERT_EQ(child_.LoadMod2("s.mod", 1), 1);
    parent_.AddChild(&child_);
    child_.SetParent(&parent_);
    // Resolving looks for the child's set number among the parent's sets, so the parent has to be
    // loaded and linked by now. The result is an index into the parent's sets, or -1 when none
    // matches.
    child_.ResolveJointSets();
    child_.local = Translation(0, 1, 0);
  }
  CModelPart parent_, child_;
};

TEST_F(StitchTest, JointVerticesMeetHalfWayEveryFrame) {
  Load();
  EXPECT_EQ(child_.joints->partners[0], 0);
  for (int frame = 0; frame < 2; ++frame) {  // from the rest positions: no drift
    SCOPED_TRACE(frame);
    ASSERT_EQ(child_.StitchJoints(), 1);
    // The child's rest point (0, 0, 0) lies at y 1 in the parent through the local offset. Half
    // way to the parent's 0.8 is 0.9, and taking off the offset again gives -0.1 in the child's
    // own space.
    ExpectVec(parent_.mesh->vertices[1], 0.0f, 0.9f, 0.0f);
    ExpectVec(child_.mesh->vertices[0], 0.0f, -0.1f, 0.0f);
  }
  ExpectVec(parent_.mesh->vertices[2], 1.0f, 1.0f, 0.0f);  // not in a set: untouched
  EXPECT_EQ(Alerts().size(), 0u);
}

TEST_F(StitchTest, ASetWithoutPartnerStaysUnstitched) {
  Load(8);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "親側に対応する番号のスキニング頂点セットがありません。");
  EXPECT_EQ(child_.joints->partners[0], -1);
  // A missing partner is no failure of the stitching call: it still returns 1, and both meshes
  // keep the corner positions they were loaded with.
  ASSERT_EQ(child_.StitchJoints(), 1);
  ExpectVec(parent_.mesh->vertices[1], -1.0f, 1.0f, 0.0f);
  ExpectVec(child_.mesh->vertices[0], -1.0f, -1.0f, 0.0f);
}

TEST_F(StitchTest, ParentSetsWithoutAParentAreReportedPerSet) {
  Mod2LayerSpec l = testsupport::QuadLayer();
  l.parent_sets = {testsupport::JointSet(1, {0}, {0, 0, 0}), testsupport::JointSet(2, {1}, {0, 0, 0})};
  WriteFile("o.mod", OneLayer(l).Bytes());
  CModelPart orphan;
  ASSERT_EQ(orphan.LoadMod2("o.mod", 0), 1);
  orphan.ResolveJointSets();
  EXPECT_EQ(Alerts().size(), 2u);
  EXPECT_EQ(orphan.StitchJoints(), 1);
}

TEST_F(StitchTest, APartnerWithAnotherCountStitchesTheCommonVertices) {
  // Two rest positions on the parent meet one on the child, so the pairing runs over the smaller
  // count, 1.
  Load(7, {0.0f, 0.8f, 0.0f, 2.0f, 0.8f, 0.0f}, {0.0f, 0.0f, 0.0f});
  ASSERT_EQ(child_.StitchJoints(), 1);
  ExpectVec(parent_.mesh->vertices[1], 0.0f, 0.9f, 0.0f);
  ExpectVec(parent_.mesh->vertices[2], 1.0f, 1.0f, 0.0f);  // the parent's second joint vertex has no partner
}

TEST_F(StitchTest, ALocalMatrixWithoutInverseLeavesTheOwnGroups) {
  Load();
  plat::MatScaling(child_.local, 0.0f, 1.0f, 1.0f);
  // MatScaling has overwritten the offset set by Load, so it is put back. The zero x scale leaves
  // the child's rest point at (0, 1, 0) in the parent, hence the same 0.9, but there is no inverse
  // to carry the meeting point back into the child.
  child_.local.m[3][1] = 1.0f;
  ASSERT_EQ(child_.StitchJoints(), 1);
  ExpectVec(parent_.mesh->vertices[1], 0.0f, 0.9f, 0.0f);
  ExpectVec(child_.mesh->vertices[0], -1.0f, -1.0f, 0.0f);
}

TEST_F(StitchTest, UploadsOfTheLiteralPathAndOfTheDeferredOne) {
  Load();
  CModelPart loose;  // no joint sets
  WriteFile("q.mod", OneLayer(testsupport::QuadLayer()).Bytes());
  ASSERT_EQ(loose.LoadMod2("q.mod", 0), 1);
  // Only the parent pointer is set, as stitching reaches the parent's mesh from the child. The
  // parent's own list of children is not needed for this.
  loose.SetParent(&parent_);
  g_mesh_draw_mode.eager_uploads = 1;
  size_t at = Gpu().calls.size();
  ASSERT_EQ(child_.StitchJoints(), 1);
  auto locks = CallsFrom(at, {GpuOp::LockBuffer});
  ASSERT_EQ(locks.size(), 2u);  // own, then the parent's, both without discarding
  EXPECT_EQ(locks[0].i[0], child_.mesh->vertex_buffer);
  EXPECT_EQ(locks[1].i[0], parent_.mesh->vertex_buffer);
  EXPECT_EQ(locks[0].i[1], static_cast<int64_t>(plat::LockMode::Keep));
  at = Gpu().calls.size();
  ASSERT_EQ(loose.StitchJoints(), 1);
  EXPECT_EQ(CountFrom(at, GpuOp::LockBuffer), 2);  // the literal path uploads without a joint set too
  g_mesh_draw_mode.eager_uploads = 0;
  at = Gpu().calls.size();
  ASSERT_EQ(loose.StitchJoints(), 1);
  ASSERT_EQ(child_.StitchJoints(), 1);
  EXPECT_EQ(CountFrom(at, GpuOp::LockBuffer), 0);
  EXPECT_EQ(loose.mesh->changed, 0);
  // In the deferred mode a stitched mesh is only marked as changed, on both sides of the joint.
  // The part without joint sets altered no vertices, so its mark stays 0.
  EXPECT_EQ(child_.mesh->changed, 1);
  EXPECT_EQ(parent_.mesh->changed, 1);
}

// ---- culling ----------------------------------------------------------------

class CullTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Mod2LayerSpec l = testsupport::QuadLayer(0.1f);
    // The radius is set apart from the quad's size, and the tests below count their distances
    // against this 1.
    l.radius = 1.0f;
    WriteFile("c.mod", OneLayer(l).Bytes());
    ASSERT_EQ(part_.LoadMod2("c.mod", 0), 1);
    g_common.UpdateFrustum(Vec3{0, 0, 0}, Identity());  // eye at the origin looking along +z
    BeginFrame();
  }
  void TearDown() override {
    // The frame is closed while the device still exists, as the base class takes it down next.
    EndFrame();
    ModelTest::TearDown();
  }
  // 1 when drawing the part at `at` made device calls.
  bool DrawnAt(const Vec3& at) {
    const Mat4 m = Translation(at.x, at.y, at.z);
    part_.SetWorldMatrix(&m);
    const size_t before = Gpu().calls.size();
    // Draw returns 1 for a culled part too, so only the growth of the call log tells the two
    // outcomes apart. The count is taken after the placement to leave the draw alone in the
    // measured span.
    EXPECT_EQ(part_.Draw(), 1);
    return Gpu().calls.size() > before;
  }
  CModelPart part_;
};

TEST_F(CullTest, SpheresAgainstTheFivePlanes) {
  const Plane& side = g_common.frustum[1];
  // A point on the side plane, 10 ahead: along the plane, perpendicular to its normal in xz.
  const Vec3 on{side.n.z * 10.0f, 0.0f, -side.n.x * 10.0f};
  ASSERT_NEAR(PlaneDistance(side, on), 0.0f, 1e-5f);
  // Moves the point `d` against the plane's normal, which gives a signed distance of -d. With
  // radius 1 the sphere at -0.5 still reaches over the plane, and the one at -1.5 does not.
  auto behind = [&](float d) { return Vec3{on.x - side.n.x * d, on.y - side.n.y * d, on.z - side.n.z * d}; };
  EXPECT_TRUE(DrawnAt(behind(0.5f)));
  EXPECT_FALSE(DrawnAt(behind(1.5f)));
  EXPECT_TRUE(DrawnAt(Vec3{0, 0, 50}));
  EXPECT_FALSE(DrawnAt(Vec3{0, 0, -2}));   // behind the eye
  EXPECT_FALSE(DrawnAt(Vec3{0, 0, 250}));  // beyond the far plane at 100
  // The far distance is the first argument. The planes are rebuilt by UpdateFrustum afterwards,
  // and with 300 in force the part at 250 is inside.
  SetNearFar(300.0f, 1.0f);
  g_common.UpdateFrustum(Vec3{0, 0, 0}, Identity());
  EXPECT_TRUE(DrawnAt(Vec3{0, 0, 250}));
}

TEST_F(CullTest, TheRadiusFollowsTheBoundScaleAndTheAnimatedScale) {
  const Plane& side = g_common.frustum[1];
  const Vec3 on{side.n.z * 10.0f, 0.0f, -side.n.x * 10.0f};
  const Vec3 out{on.x - side.n.x * 1.5f, 0.0f, on.z - side.n.z * 1.5f};
  EXPECT_FALSE(DrawnAt(out));
  // The largest of the three factors counts: 1 x 2.0 makes the radius 2, which reaches across the
  // 1.5 that culled the part before.
  part_.SetBoundScale(0.5f, 2.0f, 1.0f);
  EXPECT_EQ(part_.radius, 2.0f);
  EXPECT_TRUE(DrawnAt(out));
  part_.SetBoundScale(1.0f, 1.0f, 1.0f);
  WriteFile("s.ani", AniBuilder(1).Frames(0, 10).Constant(0, ch::kSz, 3.0).Bytes());
  CAniData a;
  ASSERT_EQ(a.Load("s.ani", 1), 1);
  part_.SetAnimation(&a, 0, 0);
  // The animated z scale of 3 comes into force with this step. It also writes the world matrix, so
  // the part has to be placed at `out` again before it is drawn.
  part_.Animate(nullptr);
  const Mat4 m = Translation(out.x, out.y, out.z);
  part_.SetWorldMatrix(&m);
  const size_t before = Gpu().calls.size();
  EXPECT_EQ(part_.Draw(), 1);
  EXPECT_GT(Gpu().calls.size(), before);
}

TEST_F(CullTest, ACulledTextureAnimationDoesNotAdvance) {
  WriteBmpFile("f0.bmp");
  WriteBmpFile("f1.bmp");
  WriteFile("t.txa", testsupport::TxaBuilder().Frame("f0.bmp", 0).Frame("f1.bmp", 0).Text());
  Mod2LayerSpec l = testsupport::QuadLayer(0.1f);
  l.materials[0].name = "t.bmp";
  WriteFile("t.mod", OneLayer(l).Bytes());
  // Replaces the layer loaded in SetUp. The material names t.bmp, which is not written here; the
  // texture animation t.txa beside it is what gets used.
  ASSERT_EQ(part_.LoadMod2("t.mod", 0), 1);
  EXPECT_FALSE(DrawnAt(Vec3{0, 0, -5}));
  EXPECT_EQ(part_.materials[0].frame_index, 0);
  EXPECT_TRUE(DrawnAt(Vec3{0, 0, 5}));
  EXPECT_EQ(part_.materials[0].frame_index, 1);
}

TEST_F(ModelPartTest, AnEmptyPartAnimatesAndDrawsNothing) {
  WriteFile("m.ani", AniBuilder(1).Frames(0, 10).Keys(0, ch::kTx, {{0, 1, 0.0}, {10, 1, 10.0}}).Bytes());
  CAniData a;
  ASSERT_EQ(a.Load("m.ani", 0), 1);
  CModelPart empty, child;
  empty.AddChild(&child);
  child.SetParent(&empty);
  child.local = Translation(0, 1, 0);
  empty.SetAnimation(&a, 0, 0);
  // The first step shows frame 0, so four steps end on frame 3 and x is 3.
  for (int f = 0; f < 4; ++f) empty.Animate(nullptr);
  EXPECT_FLOAT_EQ(empty.world.m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(child.world.m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(child.world.m[3][1], 1.0f);
  BeginFrame();
  const size_t at = Gpu().calls.size();
  EXPECT_EQ(empty.StitchJoints(), 1);
  EXPECT_EQ(empty.Relight(), 1);
  EXPECT_EQ(empty.SetAlpha(10), 1);
  EXPECT_EQ(empty.Draw(), 1);
  EXPECT_EQ(Gpu().calls.size(), at);
  EndFrame();
  // Places the part again without moving the animation on, so x remains 3.
  empty.UpdatePose(nullptr);
  EXPECT_FLOAT_EQ(empty.world.m[3][0], 3.0f);
  empty.SetAnimation(static_cast<const CAniData*>(nullptr), 0, 0);
  EXPECT_EQ(empty.animation_on, 0);
  empty.Animate(nullptr);
  EXPECT_FLOAT_EQ(empty.world.m[3][0], 3.0f);  // off: the world matrix stays
}

TEST_F(ModelPartTest, ACopyRestartsTheAnimationOfItsSource) {
  WriteFile("m.ani", AniBuilder(1).Frames(0, 10).Keys(0, ch::kTx, {{0, 1, 0.0}, {10, 1, 10.0}}).Bytes());
  CAniData a;
  ASSERT_EQ(a.Load("m.ani", 0), 1);
  CModelPart src;
  src.SetAnimation(&a, 0, 0);
  src.billboard = 1;
  for (int f = 0; f < 5; ++f) src.Animate(nullptr);
  CModelPart copy;
  copy.CopyFrom(src);
  EXPECT_EQ(copy.animation_on, 1);
  EXPECT_EQ(copy.billboard, 1);
  EXPECT_DOUBLE_EQ(copy.slots[copy.current_slot].clock, 0.0);
  copy.Animate(nullptr);
  copy.Animate(nullptr);
  // Two steps from clock 0 show frames 0 and 1. Had the copy carried on from the source's five
  // steps, x would be 6.
  EXPECT_FLOAT_EQ(copy.world.m[3][0], 1.0f);
}

}  // namespace
