// The broad phases of the mesh tests give the results of a full scan: a
// placed mesh sorts its faces into an x-z grid; an unplaced copy of it has
// the same world data and no grid, so it scans every face.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "engine/vector3.h"
#include "support/colf_writer.h"
#include "support/collision_objects.h"
#include "support/temp_dir.h"

namespace {

using namespace testsupport;

// A height field of n x n cells with a wall standing on its middle row.
ColSpec Hills(int n) {
  std::vector<Vec3> v;
  for (int z = 0; z <= n; ++z) {
    for (int x = 0; x <= n; ++x) {
      v.push_back({x - n / 2.0f, 0.6f * std::sin(x * 0.9f) * std::cos(z * 0.7f), z - n / 2.0f});
    }
  }
  auto at = [n](int x, int z) { return z * (n + 1) + x; };
  std::vector<std::vector<int>> loops;
  for (int z = 0; z < n; ++z) {
    for (int x = 0; x < n; ++x) {
      loops.push_back({at(x, z), at(x + 1, z + 1), at(x + 1, z)});
      loops.push_back({at(x, z), at(x, z + 1), at(x + 1, z + 1)});
    }
  }
  const int w = static_cast<int>(v.size());
  v.push_back({-2, -1, 0.25f});
  v.push_back({2, -1, 0.25f});
  v.push_back({2, 3, 0.25f});
  v.push_back({-2, 3, 0.25f});
  loops.push_back({w, w + 1, w + 2, w + 3});
  return ColMesh(1000, 1, v, loops);
}

bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class BroadPhaseTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(LoadColSpec(mesh, Hills(12), "hills.col"), 1);
    ASSERT_GE(mesh.face_count, 64);
  }
  // Compares the placed mesh (grid) with an unplaced copy (scan).
  void Compare() {
    ASSERT_TRUE(mesh.probe_grid && mesh.probe_grid->usable);
    CollisionShape scan;
    scan.Copy(mesh);
    ASSERT_FALSE(scan.probe_grid);
    int lines = 0, touches = 0;
    for (float x = -7.0f; x <= 7.0f; x += 0.25f) {
      for (float z = -7.0f; z <= 7.0f; z += 0.375f) {
        const Vec3 s = {x, 5, z}, e = {x, -5, z};
        ColFace pa = {}, pb = {};
        float ha = 0, hb = 0;
        const int a = mesh.CheckLineHit(s, e, &pa, &ha);
        const int b = scan.CheckLineHit(s, e, &pb, &hb);
        ASSERT_EQ(a, b) << x << " " << z;
        lines += a;
        if (a) {
          EXPECT_TRUE(Same(ha, hb) && Same(pa.normal.y, pb.normal.y) && Same(pa.d, pb.d)) << x << " " << z;
        }
        for (const float r : {0.2f, 0.9f}) {
          CollisionShape ball;
          ball.kind = kShapeSphere;
          ball.rotates = 1;
          ball.local_radius = r;
          PlaceShape(ball, {x, 0.8f, z}, 0);
          PlaceShape(ball, {x + 0.1f, 0.3f, z}, 0);
          float ta = 0, tb = 0;
          Vec3 na = {}, nb = {};
          const int ha_hit = mesh.CheckHit(ball, &ta, &na, nullptr, nullptr);
          const int hb_hit = scan.CheckHit(ball, &tb, &nb, nullptr, nullptr);
          ASSERT_EQ(ha_hit, hb_hit) << x << " " << z << " " << r;
          touches += ha_hit;
          if (ha_hit) {
            EXPECT_TRUE(Same(ta, tb) && Same(na.x, nb.x) && Same(na.y, nb.y)) << x << " " << z;
          }
        }
      }
    }
    // Enough of both to mean something.
    EXPECT_GT(lines, 500);
    EXPECT_GT(touches, 500);
  }

  CollisionShape mesh;
};

TEST_F(BroadPhaseTest, TheGridAnswersAsAScan) {
  PlaceShape(mesh, {0.5f, 0, -0.25f}, 0, 0.4f);
  Compare();
  // Placed again, turned further: the grid follows.
  PlaceShape(mesh, {-0.3f, 0.2f, 0.1f}, 0, 1.3f);
  Compare();
}

TEST_F(BroadPhaseTest, ProbesOnVerticesAndEdgesAnswerAsAScan) {
  PlaceShape(mesh, {0, 0, 0}, 0);
  CollisionShape scan;
  scan.Copy(mesh);
  for (int x = -6; x <= 6; ++x) {
    for (int z = -6; z <= 6; ++z) {
      for (const float dx : {0.0f, 0.5f}) {
        const Vec3 s = {x + dx, 5, static_cast<float>(z)}, e = {x + dx, -5, static_cast<float>(z)};
        float ha = 0, hb = 0;
        ColFace pa = {}, pb = {};
        ASSERT_EQ(mesh.CheckLineHit(s, e, &pa, &ha), scan.CheckLineHit(s, e, &pb, &hb)) << x << " " << z;
        EXPECT_TRUE(Same(ha, hb));
      }
    }
  }
}

}  // namespace
