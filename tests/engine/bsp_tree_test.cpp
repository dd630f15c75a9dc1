// The stage tree: loading and its broken files, the sphere query, the leaf
// object lists and the collectors.
#include "engine/bsp_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "engine/vector3.h"
#include "support/bsp_test.h"
#include "support/bsp_writer.h"
#include "support/collision_objects.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace {

using namespace testsupport;

// A bare object for the leaf lists.
class Listed final : public TaskObject {
 public:
  int Move() override { return 1; }
  int Draw() override { return 1; }
};

// Load and Leaves both work on the global g_bsp, so a query answers for the tree of the latest
// Load. A failed Load replaces the tree too: the broken-file test then expects an empty answer.
class BspTreeTest : public BspTest {
 protected:
  int Load(const BspBuilder& b, int root = 0) {
    WriteFixture("t.bsp", b.Encode(root).str());
    return g_bsp.LoadBSP("t.bsp");
  }
  // n starts at -1, so a query that left the count unwritten would give a range that ends before
  // it starts instead of passing for an empty result. The order of the ids is kept, because the
  // tests compare it.
  std::vector<int> Leaves(Vec3 centre, float r) {
    int out[BSPTree::kMaxLeavesOut];
    int n = -1;
    g_bsp.GetLeaves(centre, r, out, &n);
    return std::vector<int>(out, out + n);
  }
};

TEST_F(BspTreeTest, SphereQueries) {
  ASSERT_EQ(Load(SampleTree()), 1);
  EXPECT_EQ(g_bsp.plane_count, 2);
  EXPECT_EQ(g_bsp.leaf_count, 3);
  EXPECT_EQ(g_bsp.node_count, 5);
  EXPECT_EQ(g_bsp.depth, 2);
  struct Case {
    const char* name;
    Vec3 centre;
    float r;
    std::vector<int> leaves;
  };
  // The expected order is part of the check: the side holding the centre is walked first. Centre
  // (-0.5, 0, 0.5) with radius 1 starts behind x, where the z plane gives leaf 1 and then leaf 2,
  // and ends with leaf 0 in front. A centre at distance 0 counts as behind. The last row lies
  // 0.0004 farther from the plane than its radius and still gets both sides.
  const Case cases[] = {
      {"wholly in front", {3, 0, 0}, 1, {0}},
      {"wholly behind, then in front of z", {-3, 0, 2}, 1, {1}},
      {"straddling x with the centre in front", {0.5f, 0, 2}, 1, {0, 1}},
      {"centre on the plane: the back first", {0, 0, 2}, 1, {1, 0}},
      {"straddling both planes", {-0.5f, 0, 0.5f}, 1, {1, 2, 0}},
      {"within the tolerance of a plane", {1.0004f, 0, 3}, 1, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Leaves(c.centre, c.r), c.leaves);
  }
}

TEST_F(BspTreeTest, TheQueryDeliversAtMost32Leaves) {
  // A kd tree of 64 leaves, all inside one large sphere.
  const ColSpec grid = GridFloor(1000, 8, 8, 1.0f, 0, 0);
  ASSERT_EQ(Load(KdTree(grid, 2, [](int) { return 0; })), 1);
  ASSERT_EQ(g_bsp.leaf_count, 64);
  // The sphere takes in all 64 leaves, so the cap alone decides the count. Which 32 come back is
  // left open.
  const std::vector<int> got = Leaves({4, 0, 4}, 100);
  ASSERT_EQ(got.size(), 32u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_LT(got[i], 64);
  // Shared children are legal, and a chain of them cannot make the query
  // explode: 40 levels whose both children are the next node.
  BspBuilder chain;
  const int p = chain.plane({0, 1, 0}, 0);
  // Node i sends both sides to node i + 1, so the leaf node is number 40 and 2^40 paths lead to
  // it. A query that kept walking after its output was full would not end in any useful time.
  for (int i = 0; i < 40; ++i) chain.inner(p, i + 1, i + 1);
  chain.leafNode(chain.leaf({}));
  ASSERT_EQ(Load(chain), 1);
  EXPECT_EQ(g_bsp.depth, 40);
  // The centre lies on the plane, so both children are walked and the same leaf is delivered until
  // 32 entries are full: repeated leaves are not merged. At y 5 with radius 1 one side is walked
  // per level, which leaves one path and one entry.
  EXPECT_EQ(Leaves({0, 0, 0}, 1), std::vector<int>(32, 0));
  EXPECT_EQ(Leaves({0, 5, 0}, 1), std::vector<int>{0});
}

TEST_F(BspTreeTest, BrokenTreesAreRejected) {
  Listed o;
  // Added before the loads, since a failed load must clear the tree but keep this table.
  g_bsp.AddObject(&o);
  const std::string broken = "t.bspが壊れています。";
  for (const BspBreak& c : SampleTreeBreaks()) {
    SCOPED_TRACE(c.name);
    Headless().dialogs.Reset();
    BspBuilder b = SampleTree();
    c.edit(b);
    EXPECT_EQ(Load(b), 0);
    // The whole list is compared, so a second alert for the same file would fail as well.
    EXPECT_EQ(Alerts(),
              (std::vector<std::string>{c.wrong_magic ? "BSPTree:LoadBSP/ファイルのタイプが違います。" : broken}));
    EXPECT_EQ(g_bsp.plane_count, 0);
    EXPECT_EQ(g_bsp.leaf_count, 0);
    EXPECT_EQ(g_bsp.node_count, 0);
    EXPECT_EQ(Leaves({0, 0, 0}, 1).size(), 0u);
    EXPECT_EQ(g_bsp.object_count, 1) << "the object table stays";
  }
  Headless().dialogs.Reset();
  EXPECT_EQ(g_bsp.LoadBSP("absent.bsp"), 0);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"absent.bspが見つかりません。"}));
  // Every prefix of a valid file (a cut plane, leaf or node list) fails with one report.
  const Bytes whole = SampleTree().Encode();
  for (const Bytes& cut : whole.prefixes(0)) {
    SCOPED_TRACE(cut.size());
    Headless().dialogs.Reset();
    WriteFixture("cut.bsp", cut.str());
    EXPECT_EQ(g_bsp.LoadBSP("cut.bsp"), 0);
    EXPECT_EQ(Alerts().size(), 1u);
  }
}

TEST_F(BspTreeTest, AnEmptyTreeAndTheObjectTable) {
  ASSERT_EQ(Load(BspBuilder{}), 1);
  EXPECT_EQ(Leaves({0, 0, 0}, 5).size(), 0u);
  // One more than the table holds: the last object is dropped, and the indices of the others
  // follow the order of adding.
  std::vector<Listed> many(1001);
  for (Listed& o : many) g_bsp.AddObject(&o);
  EXPECT_EQ(g_bsp.object_count, 1000);
  EXPECT_EQ(g_bsp.GetObject(999), &many[999]);
  EXPECT_EQ(g_bsp.GetObject(1000), nullptr);
  EXPECT_EQ(g_bsp.GetObject(-1), nullptr);
  // Unlike a failed load, Release empties the object table as well.
  g_bsp.Release();
  EXPECT_EQ(g_bsp.object_count, 0);
  EXPECT_EQ(g_bsp.GetObject(0), nullptr);
}

TEST_F(BspTreeTest, LeafListsAndCollectedObjects) {
  ASSERT_EQ(Load(SampleTree()), 1);
  Listed a, b, c, off, dormant;
  off.active = 0;
  dormant.active = 2;
  EXPECT_EQ(g_bsp.AddStaticObject(0, &a), 1);
  EXPECT_EQ(g_bsp.AddStaticObject(0, &off), 1);
  EXPECT_EQ(g_bsp.AddStaticObject(1, &a), 1);
  EXPECT_EQ(g_bsp.AddStaticObject(1, &b), 1);
  EXPECT_EQ(g_bsp.AddDynamicObject(0, &c), 1);
  EXPECT_EQ(g_bsp.AddDynamicObject(1, &dormant), 1);
  EXPECT_EQ(g_bsp.AddDynamicObject(1, &b), 1);
  EXPECT_EQ(g_bsp.AddStaticObject(3, &a), 0) << "no such leaf";
  const int leaves[] = {1, 0, 1};
  TaskObject* out[8];
  int n = 0;
  g_bsp.CollectObjects(leaves, 3, out, &n, 8);
  // Leaf 1 gives a, b and dormant, for active 2 is collected. Leaf 0 adds c alone: a is already in
  // the output and off has active 0. The second visit to leaf 1 adds nothing.
  EXPECT_EQ(std::vector<TaskObject*>(out, out + n), (std::vector<TaskObject*>{&a, &b, &dormant, &c}));
  g_bsp.CollectObjects(leaves, 3, out, &n, 2);
  EXPECT_EQ(n, 2) << "the surplus is dropped";
  g_bsp.ClearDynamicObjects();
  g_bsp.CollectObjects(leaves, 3, out, &n, 8);
  // b stays through its static entry in leaf 1; its dynamic entry is gone with the others.
  EXPECT_EQ(std::vector<TaskObject*>(out, out + n), (std::vector<TaskObject*>{&a, &b}));
  // Adding does not look for duplicates: one object fills all 16 dynamic places of leaf 2, and the
  // static list has 32 places of its own.
  for (int i = 0; i < BSPTree::kMaxDynamic; ++i) EXPECT_EQ(g_bsp.AddDynamicObject(2, &c), 1);
  EXPECT_EQ(g_bsp.AddDynamicObject(2, &c), 0) << "the 17th";
  for (int i = 0; i < BSPTree::kMaxStatic; ++i) EXPECT_EQ(g_bsp.AddStaticObject(2, &c), 1);
  EXPECT_EQ(g_bsp.AddStaticObject(2, &c), 0) << "the 33rd";
}

TEST_F(BspTreeTest, PolygonGroupsMergeByObject) {
  BspBuilder b = SplitTree({1, 0, 0}, 0, {{4, {3, 1, 2}, {}}, {9, {0}, {}}}, {{4, {2, 5, 1, 6}, {}}, {-1, {8}, {}}});
  std::vector<int32_t> seventeen;
  for (int i = 0; i < 17; ++i) seventeen.push_back(100 + i);
  b.leaves[1].groups.push_back({7, seventeen, {}});
  ASSERT_EQ(Load(b), 1);
  BSPTree::GroupEntry out[4];
  int n = 0;
  const int both[] = {0, 1};
  g_bsp.CollectPolygonGroups(both, 2, out, &n, 4);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(out[0].object_id, 4);
  // Object 4 has a group in each leaf. Faces 2 and 1 of the second group are already there, so 3,
  // 1, 2 grows by 5 and 6 in the order met.
  EXPECT_EQ(std::vector<int>(out[0].faces, out[0].faces + out[0].face_count), (std::vector<int>{3, 1, 2, 5, 6}));
  EXPECT_EQ(out[1].object_id, 9);
  EXPECT_EQ(out[2].object_id, -1);
  EXPECT_EQ(out[3].object_id, 7);
  EXPECT_EQ(out[3].face_count, 16) << "the 17th face is dropped";
  EXPECT_EQ(out[3].faces[15], 115);
  // The same leaf twice adds nothing; the output holds at most its capacity.
  const int twice[] = {0, 0};
  // Object 4 takes the one place, so object 9 of the same leaf is dropped.
  g_bsp.CollectPolygonGroups(twice, 2, out, &n, 1);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(out[0].face_count, 3);
}

TEST_F(BspTreeTest, RegisterObjectIsAllOrNothing) {
  ASSERT_EQ(Load(SplitTree({1, 0, 0}, 0, {}, {})), 1);
  CollisionShape ball;
  ball.kind = kShapeSphere;
  ball.rotates = 1;
  ball.local_radius = 1.0f;
  SweptBody item(8, {&ball});
  item.position = {0.5f, 0, 0};  // straddles the plane: both leaves
  item.PlaceAll(0);
  Listed filler;
  for (int i = 0; i < BSPTree::kMaxStatic; ++i) ASSERT_EQ(g_bsp.AddStaticObject(1, &filler), 1);
  // Room has to be checked in both leaves before the first add; adding leaf by leaf would leave
  // the item in leaf 0 after leaf 1 refused it.
  EXPECT_EQ(g_bsp.RegisterObject(&item), 0);
  EXPECT_EQ(g_bsp.static_counts[0], 0) << "nothing added to the leaf that had room";
  EXPECT_EQ(g_bsp.static_counts[1], 32);

  // Now 3 away from the plane with radius 1, so the full leaf 1 is not touched and cannot refuse.
  item.position = {3, 0, 0};
  item.PlaceAll(0);
  EXPECT_EQ(g_bsp.RegisterObject(&item), 1);
  EXPECT_EQ(g_bsp.static_counts[0], 1);
  EXPECT_EQ(g_bsp.leaves[0].static_objects[0], &item);
  // Skipped, with 1: inactive, dormant, excluded, without a base sphere.
  for (const std::function<void(SweptBody&)>& edit : std::vector<std::function<void(SweptBody&)>>{
           [](SweptBody& o) { o.active = 0; }, [](SweptBody& o) { o.active = 2; },
           [](SweptBody& o) { o.bsp_excluded = 1; }, [](SweptBody& o) { o.DirectSetBaseCollision(nullptr); }}) {
    SweptBody other(8, {&ball});
    other.position = {3, 0, 0};
    other.PlaceAll(0);
    edit(other);
    // The position alone would put each body in leaf 0, so the unchanged count shows the skip. The
    // result 1 keeps a skip apart from a refusal for lack of room, which gives 0.
    EXPECT_EQ(g_bsp.RegisterObject(&other), 1);
    EXPECT_EQ(g_bsp.static_counts[0], 1);
  }
}

}  // namespace
