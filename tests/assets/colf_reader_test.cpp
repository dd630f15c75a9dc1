// COLF volumes: reading, the checks on broken files, derived values, the
// mesh accessors, placement and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "engine/vector3.h"
#include "support/bytes_writer.h"
#include "support/colf_writer.h"
#include "support/collision_objects.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"
#include "support/vec_checks.h"

namespace {

using namespace testsupport;

constexpr const char* kUndefinedShape = "未定義の形状です。";

// The report carries the path just as it was passed to LoadCol.
std::string Broken(const std::string& path) { return path + "が壊れています。"; }

// The two Load overloads write the file and read it back through LoadCol. Tests that damage the
// encoded bytes use the first; those that describe a volume use the second. A test with two shapes
// passes a second path to keep both files.
class ColfTest : public TempDirTest {
 protected:
  int Load(CollisionShape& s, const Bytes& bytes, const std::string& path = "v.col") {
    WriteFixture(path, bytes.str());
    return s.LoadCol(path.c_str());
  }
  int Load(CollisionShape& s, const ColSpec& spec, const std::string& path = "v.col") {
    return Load(s, EncodeCol(spec), path);
  }
};

TEST_F(ColfTest, SpheresWithAndWithoutLines) {
  {
    SCOPED_TRACE("no line section: kind 2 and rotates 0 in the file mean nothing");
    ColSpec spec = ColSphere(3000, {1, 2, 3}, 4.0f, {}, 0);
    spec.kind = 2;
    CollisionShape s;
    ASSERT_EQ(Load(s, spec), 1);
    EXPECT_EQ(s.kind, kShapeSphere);
    // The last argument of ColSphere wrote 0, yet a sphere without a line section is set to
    // rotate.
    EXPECT_EQ(s.rotates, 1);
    EXPECT_EQ(s.no_debug_lines, 1);
    EXPECT_EQ(s.attribute_code, 3000);
    ExpectVec(s.local_centre, 1, 2, 3);
    EXPECT_EQ(s.local_radius, 4.0f);
    // A sphere has no edges, so the value comes from its radius: 2 for a radius of 4.
    EXPECT_EQ(s.shortest_edge, 2.0f);
    EXPECT_EQ(s.owns, 1);
  }
  {
    SCOPED_TRACE("with lines: its own rotate flag, the lines kept in memory");
    const std::vector<std::vector<Vec3>> groups = {{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}}};
    CollisionShape s;
    ASSERT_EQ(Load(s, ColSphere(500, {0, 0, 0}, 1.0f, groups, 0)), 1);
    EXPECT_EQ(s.kind, kShapeSphere);
    EXPECT_EQ(s.rotates, 0);
    EXPECT_EQ(s.no_debug_lines, 0);
    ASSERT_TRUE(s.geometry);
    const ColGeometry& g = *s.geometry;
    ASSERT_EQ(g.line_vertex_count, 5);
    ASSERT_EQ(g.line_group_count, 2);
    // The groups share one vertex array, so a group starts where the one before it ends: 2
    // vertices put the second group at index 2, and its last vertex is index 4.
    EXPECT_EQ(g.line_groups[0].first_vertex, 0);
    EXPECT_EQ(g.line_groups[0].vertex_count, 2);
    // The two-vertex group is marked and the three-vertex group is not.
    EXPECT_EQ(g.line_groups[0].short_strip, 1);
    EXPECT_EQ(g.line_groups[1].first_vertex, 2);
    EXPECT_EQ(g.line_groups[1].short_strip, 0);
    ExpectVec(g.line_vertices[4].position, 0, 3, 0);
    EXPECT_EQ(g.line_vertices[4].colour, 0x80FFFF80u);
    EXPECT_EQ(g.line_vertices[4].u, 0.0f);
  }
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(ColfTest, MagicKindAndMissingFile) {
  CollisionShape s;
  EXPECT_EQ(Load(s, EncodeCol(UnitBox()).flipped_magic()), 0);
  EXPECT_TRUE(Alerts().empty()) << "a wrong magic is silent";

  ColSpec kind3 = UnitBox();
  kind3.kind = 3;
  // The same shape is used for all three failures, so each one has to leave it ready for another
  // load.
  EXPECT_EQ(Load(s, kind3), 0);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{kUndefinedShape}));
  EXPECT_EQ(s.kind, kShapeNone);

  // Clears the report of the undefined kind so that the next check sees the missing file alone.
  Headless().dialogs.Reset();
  EXPECT_EQ(s.LoadCol("absent.col"), 0);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"absent.colが見つかりません。"}));
}

// Cuts a valid box at one length after another. With fewer than four bytes the magic cannot match,
// so the load fails silently; from four bytes on the magic is right and the cut is reported as
// damage.
TEST_F(ColfTest, EveryTruncatedBoxFailsWithOneReport) {
  const Bytes box = EncodeCol(UnitBox());
  for (const Bytes& cut : box.prefixes(0)) {
    SCOPED_TRACE(cut.size());
    Headless().dialogs.Reset();
    CollisionShape s;
    EXPECT_EQ(Load(s, cut), 0);
    EXPECT_EQ(s.kind, kShapeNone);
    // No half-read mesh may stay behind: kind and geometry are both back to empty.
    EXPECT_FALSE(s.geometry);
    if (cut.size() < 4) {
      EXPECT_TRUE(Alerts().empty()) << "as a wrong magic";
    } else {
      EXPECT_EQ(Alerts(), (std::vector<std::string>{Broken("v.col")}));
    }
  }
}

// Each entry edits a fresh valid box, so a failure comes from that one edit. The checks also make
// sure that nothing was allocated for placement.
TEST_F(ColfTest, BrokenMeshesAreRejected) {
  for (const ColBreak& c : ColBoxBreaks()) {
    SCOPED_TRACE(c.name);
    Headless().dialogs.Reset();
    ColSpec spec = UnitBox();
    c.edit(spec);
    CollisionShape s;
    EXPECT_EQ(Load(s, spec), 0);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{Broken("v.col")}));
    EXPECT_EQ(s.kind, kShapeNone);
    EXPECT_FALSE(s.geometry);
    EXPECT_FALSE(s.world_vertices);
  }
}

// A face needs three corners to enclose any area. Faces with 0 and 2 references still load and
// keep their counts, so the hit tests have to get past them without a hit and without a report.
TEST_F(ColfTest, FacesOfFewerThanThreeCornersLoadButAreNeverHit) {
  ColSpec spec = TwoTriangleQuad(1000);
  spec.faces[0].refs.clear();    // m 0
  spec.faces[1].refs.resize(2);  // m 2
  CollisionShape quad;
  ASSERT_EQ(Load(quad, spec), 1);
  PlaceShape(quad, {0, 0, 0}, 0);
  EXPECT_EQ(quad.face_count, 2);
  EXPECT_EQ(quad.FaceRefCount(0), 0);
  EXPECT_EQ(quad.FaceRefCount(1), 2);
  // The two points lie on opposite sides of the line x = z, so both halves of the square are
  // probed.
  for (const Vec3 p : {Vec3{0.5f, 0, -0.5f}, Vec3{-0.5f, 0, 0.5f}}) {
    EXPECT_EQ(quad.IsInsideFace(p, 0), 0);
    EXPECT_EQ(quad.IsInsideFace(p, 1), 0);
    // A sphere can be built without a file: set the kind, local centre, radius and rotate flag,
    // then place it so that the world values are worked out. The order matters, since placement
    // reads the local values.
    CollisionShape ball;
    ball.kind = kShapeSphere;
    ball.local_centre = {p.x, 0.1f, p.z};
    ball.local_radius = 0.5f;
    ball.rotates = 1;
    PlaceShape(ball, {0, 0, 0}, 0);
    EXPECT_EQ(quad.CheckHit(ball, nullptr, nullptr, nullptr, nullptr), 0);
    // The segment runs from y 1 to y -1 through the point and so crosses the plane of the faces.
    EXPECT_EQ(quad.CheckLineHit({p.x, 1, p.z}, {p.x, -1, p.z}, nullptr, nullptr), 0);
  }
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(ColfTest, BoxValuesAndOutwardNormals) {
  CollisionShape box;
  ASSERT_EQ(Load(box, ColBox(1000, 1, {-1, 0, -2}, {3, 1, 2})), 1);
  EXPECT_EQ(box.kind, kShapeMesh);
  EXPECT_EQ(box.face_count, 6);
  EXPECT_EQ(box.vertex_count, 8);
  EXPECT_EQ(box.edge_count, 12);
  // The box measures 4 by 1 by 4, so the centre is the middle of its corners, the shortest edge is
  // the height and the radius is half the diagonal, sqrt(2^2 + 0.5^2 + 2^2) = 2.87.
  ExpectVec(box.local_centre, 1, 0.5f, 0);
  EXPECT_NEAR(box.shortest_edge, 1.0f, 1e-6f);
  EXPECT_NEAR(box.local_radius, std::sqrt(4.0f + 0.25f + 4.0f), 1e-5f);
  // No placement has happened yet. The load already leaves usable world values, equal to the local
  // ones, which is why GetCorner works below.
  EXPECT_EQ(box.world_radius, box.local_radius);
  for (int f = 0; f < box.face_count; ++f) {
    SCOPED_TRACE(f);
    const ColFace& p = box.geometry->faces[f];
    EXPECT_NEAR(Vec3Length(p.normal), 1.0f, 1e-6f);
    // Every corner lies on the plane, the centre behind it.
    for (int k = 0; k < p.ref_count; ++k)
      EXPECT_NEAR(CollisionShape::PlaneDistance(p, box.GetCorner(f, k, 0)), 0, 1e-5f);
    // The nearest faces are the top and bottom, 0.5 from the centre, so -0.5 is the largest
    // distance expected; -0.4 leaves room for rounding.
    EXPECT_LT(CollisionShape::PlaneDistance(p, box.local_centre), -0.4f);
    // The next corner of k is corner k + 1.
    for (int k = 0; k < p.ref_count; ++k) {
      // The third argument 1 asks for the corner after k, and after the last corner that wraps
      // round to corner 0.
      EXPECT_EQ(box.CornerVertex(f, k, 1), box.CornerVertex(f, (k + 1) % p.ref_count, 0));
    }
  }
  EXPECT_EQ(box.geometry->face_marks[5], 0);
}

TEST_F(ColfTest, CornersFollowTheEdgeReferences) {
  // References (2, 1), (0, 0), (1, 0): vertex 1 of edge 2, vertex 0 of
  // edge 0, vertex 0 of edge 1.
  ColSpec spec;
  spec.kind = 2;
  // A line section has to be present for kind 2 to count; without one the file loads as a sphere.
  spec.line_groups = {{{0, 0, 0}}};
  spec.vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  spec.edges = {{1, 2}, {2, 0}, {1, 0}};
  ColFaceSpec face;
  face.normal = {0, 1, 0};
  // A reference is an edge and one of its two ends. Edge 2 is {1, 0}, so (2, 1) is vertex 0; edge
  // 0 is {1, 2}, so (0, 0) is vertex 1; edge 1 is {2, 0}, so (1, 0) is vertex 2. The corners are
  // therefore 0, 1, 2.
  face.refs = {{2, 1}, {0, 0}, {1, 0}};
  spec.faces = {face};
  CollisionShape tri;
  ASSERT_EQ(Load(tri, spec), 1);
  EXPECT_EQ(tri.CornerVertex(0, 0, 0), 0);
  EXPECT_EQ(tri.CornerVertex(0, 1, 0), 1);
  EXPECT_EQ(tri.CornerVertex(0, 2, 0), 2);
  EXPECT_EQ(tri.CornerVertex(0, 0, 1), 1);
  EXPECT_EQ(tri.CornerVertex(0, 2, 1), 0);
  PlaceShape(tri, {5, 0, 0}, 0);
  // CornerVertex gives indices into the mesh, while GetCorner gives world positions: vertex 2 at x
  // 1 moved by 5 is x 6.
  ExpectVec(tri.GetCorner(0, 2, 0), 6, 0, 0);
  ExpectVec(tri.GetEdgeVertex(1, 1), 5, 0, 0);
  // The direction runs from the edge's first vertex to its second, here from vertex 2 to vertex 0,
  // and placement by translation does not change it.
  ExpectVec(tri.GetEdgeDirection(1), -1, 0, 0);
  // The points inside it, whichever way round its corners go.
  EXPECT_EQ(tri.IsInsideFace({5.2f, 0, 0.2f}, 0), 1);
  // Relative to the placed corner this is (0.6, 0.6). The slanted side is x + z = 1, and 1.2 is
  // beyond it.
  EXPECT_EQ(tri.IsInsideFace({5.6f, 0, 0.6f}, 0), 0);
  EXPECT_EQ(tri.IsInsideFace({5.5f, 0, 0.0f}, 0), 0) << "on an edge line";
}

// One matrix places two boxes that differ in their rotate flag. The rotating box turns its corners
// and normals; the other takes the translation alone and keeps the file's normals. In both,
// corners and planes must still agree, or hit tests would use a plane away from the face.
TEST_F(ColfTest, PlacementBuildsWorldPlanes) {
  Mat4 turn, move, m;
  plat::MatRotationY(turn, 1.5707964f);
  plat::MatTranslation(move, 10, 2, 0);
  plat::MatMultiply(m, turn, move);

  CollisionShape rotating;
  ASSERT_EQ(Load(rotating, UnitBox(1000, 1)), 1);
  rotating.SetMatrix(&m, 0, nullptr);
  CollisionShape still;
  ASSERT_EQ(Load(still, UnitBox(1000, 0), "still.col"), 1);
  still.SetMatrix(&m, 0, nullptr);
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    const ColFace& file = rotating.geometry->faces[f];
    Vec3 turned;
    Vec3TransformCoord(turned, file.normal, turn);
    ExpectVec(rotating.world_planes[f].normal, turned.x, turned.y, turned.z);
    ExpectVec(still.world_planes[f].normal, file.normal.x, file.normal.y, file.normal.z);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(CollisionShape::PlaneDistance(rotating.world_planes[f], rotating.GetCorner(f, k, 0)), 0, 1e-5f);
      EXPECT_NEAR(CollisionShape::PlaneDistance(still.world_planes[f], still.GetCorner(f, k, 0)), 0, 1e-5f);
    }
  }
  // The local centre (0, 0.5, 0) lies on the turning axis, so both boxes end up with the same
  // centre.
  ExpectVec(rotating.world_centre, 10, 2.5f, 0);
  ExpectVec(still.world_centre, 10, 2.5f, 0);
  EXPECT_NEAR(rotating.world_radius, rotating.local_radius, 1e-5f);
  EXPECT_EQ(still.world_radius, still.local_radius);

  Mat4 twice;
  plat::MatScaling(twice, 2, 2, 2);
  rotating.SetMatrix(&twice, 0, nullptr);
  // The radius follows the scale in the matrix, so it cannot be taken over from the file for a
  // rotating shape.
  EXPECT_NEAR(rotating.world_radius, 2 * rotating.local_radius, 1e-5f);
  EXPECT_NEAR(rotating.world_planes[1].d, -2.0f, 1e-5f) << "the top face at y 2";
}

TEST_F(ColfTest, AFileNormalAgainstItsWindingSplitsThePlacements) {
  ColSpec spec = UnitBox(1000, 1);
  spec.faces[1].normal = {0, -1, 0};  // the top face, pointing in
  // With the normal reversed, d changes sign too, so this is still the plane y = 1: -1 * 1 + 1 =
  // 0.
  spec.faces[1].d = 1.0f;
  CollisionShape rotating, still;
  ASSERT_EQ(Load(rotating, spec), 1);
  spec.rotates = 0;
  ASSERT_EQ(Load(still, spec, "still.col"), 1);
  PlaceShape(rotating, {0, 3, 0}, 0);
  PlaceShape(still, {0, 3, 0}, 0);
  // The two shapes get opposite normals from the same file. The rotating one rebuilds its plane
  // from the corners, top at y 4 and so d -4, while the other moves the file's plane, -4 + 4 = 0.
  // Which side counts as outside thus depends on the rotate flag.
  ExpectVec(rotating.world_planes[1].normal, 0, 1, 0);  // from the corners
  EXPECT_NEAR(rotating.world_planes[1].d, -4.0f, 1e-5f);
  ExpectVec(still.world_planes[1].normal, 0, -1, 0);  // the file's
  EXPECT_NEAR(still.world_planes[1].d, 4.0f, 1e-5f);
}

TEST_F(ColfTest, PreviousPlacementsOnDemand) {
  CollisionShape box;
  ASSERT_EQ(Load(box, UnitBox(1000, 1)), 1);
  PlaceShape(box, {0, 5, 0}, 0);
  // The second placement turns the box as well as moving it, so a previous value worked out with
  // the current matrix would show a turn.
  PlaceShape(box, {0, 2, 0}, 0, 1.5707964f);
  ExpectVec(box.GetMoveVect(), 0, -3, 0);
  const int v = box.CornerVertex(1, 0, 0);
  // The previous matrix only lifted the box by 5, so a previous vertex is the file's vertex with 5
  // added to y.
  ExpectVec(box.GetPrevVertex(v), box.geometry->vertices[v].x, box.geometry->vertices[v].y + 5,
            box.geometry->vertices[v].z);
  ExpectVec(box.GetPrevCorner(1, 0), box.GetPrevVertex(v).x, box.GetPrevVertex(v).y, box.GetPrevVertex(v).z);
  ExpectVec(box.GetPrevEdgeVertex(0, 1), box.geometry->vertices[box.geometry->edges[0].v1].x,
            box.geometry->vertices[box.geometry->edges[0].v1].y + 5,
            box.geometry->vertices[box.geometry->edges[0].v1].z);
  // The top face under the previous matrix: the file plane moved up by 5,
  // though the current placement is turned.
  const ColFace prev = box.GetPrevPlane(1);
  ExpectVec(prev.normal, 0, 1, 0);
  // The top face was at y 1 + 5 = 6, and d is minus that height.
  EXPECT_NEAR(prev.d, -6.0f, 1e-5f);
  const ColFace prev_side = box.GetPrevPlane(3);  // +x
  ExpectVec(prev_side.normal, 1, 0, 0);
  // The +x face is at x 0.5, and moving the box along y leaves its d alone.
  EXPECT_NEAR(prev_side.d, -0.5f, 1e-5f);
}

// A copy shares the mesh data, which placement does not change, but has world vertices of its own,
// so it can be placed apart from its source. It does not own the geometry, yet must keep it alive.
TEST_F(ColfTest, CopiesShareGeometryAndOutliveTheirSource) {
  auto source = std::make_unique<CollisionShape>();
  ASSERT_EQ(Load(*source, ColBox(1000, 1, {0, 0, 0}, {2, 0.25f, 2})), 1);
  PlaceShape(*source, {1, 0, 0}, 0);
  CollisionShape copy;
  copy.Copy(*source);
  EXPECT_EQ(copy.owns, 0);
  EXPECT_EQ(copy.geometry, source->geometry);
  EXPECT_NE(copy.world_vertices.get(), source->world_vertices.get());
  EXPECT_NEAR(copy.shortest_edge, 0.25f, 1e-6f);
  EXPECT_EQ(copy.face_count, 6);
  source->Release();
  // The source is gone altogether from here on, so whatever the copy still uses has to be its own
  // or shared.
  source.reset();
  ASSERT_TRUE(copy.geometry);
  PlaceShape(copy, {0, -0.2f, 0}, 0);
  CollisionShape ball;
  ball.kind = kShapeSphere;
  ball.rotates = 1;
  ball.local_radius = 0.3f;
  PlaceShape(ball, {1, 0.2f, 1}, 0);
  // The copied box now has its top at 0.25 - 0.2 = 0.05, and the ball reaches down to 0.2 - 0.3 =
  // -0.1 inside its outline, so they overlap by 0.15.
  EXPECT_EQ(copy.CheckHit(ball, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(copy.CheckLineHit({1, 1, 1}, {1, -1, 1}, nullptr, nullptr), 1);
  // Releasing a copy lets go of its share and empties it in the same way as an owner.
  copy.Release();
  EXPECT_FALSE(copy.geometry);
  EXPECT_EQ(copy.kind, kShapeNone);
}

}  // namespace
