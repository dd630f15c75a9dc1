/*
 * Builds stage trees in memory and encodes them as bytes. The small builder calls append a plane,
 * leaf or node and return its index, which later calls use as a reference, so indices must stay
 * stable while a tree grows. The tree makers that need the root at node 0 push an empty node first
 * and fill it once its children exist. KdTree does the same at each split of a mesh, and the
 * broken variants edit the fixed indices of SampleTree.
 */
#include "support/bsp_writer.h"

#include <algorithm>
#include <limits>

namespace testsupport {

int BspBuilder::plane(plat::Vec3 n, float d) {
  planes.push_back({n, d});
  return static_cast<int>(planes.size()) - 1;
}

int BspBuilder::leaf(std::vector<BspGroupSpec> groups) {
  leaves.push_back({std::move(groups), {}});
  return static_cast<int>(leaves.size()) - 1;
}

int BspBuilder::inner(int plane_index, int front, int back) {
  nodes.push_back({plane_index, front, back, 0});
  return static_cast<int>(nodes.size()) - 1;
}

int BspBuilder::leafNode(int leaf_index) {
  nodes.push_back({leaf_index, 0, 0, 1});
  return static_cast<int>(nodes.size()) - 1;
}

// Works on a copy of the nodes, so the builder can be encoded again with another root. With root
// 2, references to 2 become 0 and references to 0 become 2, then the two nodes trade places. A
// root at or past the node count leaves the order as it is.
Bytes BspBuilder::Encode(int root) const {
  std::vector<BspNodeSpec> order = nodes;
  if (root != 0 && root < static_cast<int>(order.size())) {
    auto swap_ref = [root](int32_t i) { return i == root ? 0 : i == 0 ? root : i; };
    for (BspNodeSpec& n : order) {
      // A leaf node's front and back are unused zeros; without this skip they would be rewritten
      // to the root's old index.
      if (n.leaf_flag) continue;
      n.front = swap_ref(n.front);
      n.back = swap_ref(n.back);
    }
    std::swap(order[0], order[root]);
  }
  Bytes b;
  b.tag(magic);
  b.i32(plane_count ? *plane_count : static_cast<int32_t>(planes.size()));
  for (const BspPlaneSpec& p : planes) b.f32(p.normal.x).f32(p.normal.y).f32(p.normal.z).f32(p.d).pad(8);
  b.i32(leaf_count ? *leaf_count : static_cast<int32_t>(leaves.size()));
  for (const BspLeafSpec& l : leaves) {
    b.i32(l.group_count ? *l.group_count : static_cast<int32_t>(l.groups.size()));
    for (const BspGroupSpec& g : l.groups) {
      b.i32(g.object_id).i32(g.face_count ? *g.face_count : static_cast<int32_t>(g.faces.size()));
      for (int32_t f : g.faces) b.i32(f);
    }
  }
  b.i32(node_count ? *node_count : static_cast<int32_t>(order.size()));
  for (const BspNodeSpec& n : order) b.i32(n.value).i32(n.front).i32(n.back).i32(n.leaf_flag);
  return b;
}

BspBuilder OneLeafTree(std::vector<BspGroupSpec> groups) {
  BspBuilder b;
  b.leafNode(b.leaf(std::move(groups)));
  return b;
}

BspBuilder SplitTree(plat::Vec3 n, float d, std::vector<BspGroupSpec> front, std::vector<BspGroupSpec> back) {
  BspBuilder b;
  const int p = b.plane(n, d);
  b.nodes.push_back({});  // the root, filled below
  const int f = b.leafNode(b.leaf(std::move(front)));
  const int k = b.leafNode(b.leaf(std::move(back)));
  b.nodes[0] = {p, f, k, 0};
  return b;
}

namespace {

struct Box {
  float x0, z0, x1, z1;
};

// State shared by one recursive build. It holds references, so the builder, boxes and callback
// must outlive it; KdTree keeps them all alive for the whole call.
struct KdBuild {
  BspBuilder& out;
  const std::vector<Box>& boxes;
  int max_faces;
  const std::function<int(int)>& group_id;

  // Groups the faces by id in first-seen order. Entry i of ids belongs to entry i of groups, so a
  // position found in one indexes the other. With no faces the leaf simply has no groups.
  int Leaf(const std::vector<int>& faces) {
    std::vector<BspGroupSpec> groups;
    std::vector<int> ids;
    for (int f : faces) {
      const int id = group_id(f);
      auto it = std::find(ids.begin(), ids.end(), id);
      size_t g;
      if (it == ids.end()) {
        ids.push_back(id);
        groups.push_back({id, {}, {}});
        g = groups.size() - 1;
      } else {
        g = static_cast<size_t>(it - ids.begin());
      }
      groups[g].faces.push_back(f);
    }
    // At most 16 faces a group: longer ones become several groups of one id.
    std::vector<BspGroupSpec> split;
    for (const BspGroupSpec& g : groups) {
      // A group of 35 faces becomes parts of 16, 16 and 3, all with the same object id.
      for (size_t i = 0; i < g.faces.size(); i += 16) {
        BspGroupSpec part{g.object_id, {}, {}};
        part.faces.assign(g.faces.begin() + i, g.faces.begin() + std::min(g.faces.size(), i + 16));
        split.push_back(part);
      }
    }
    return out.leafNode(out.leaf(split));
  }

  // Returns the index of the subtree's top node. A region from x 0 to 8 and z 0 to 4 is cut along
  // x at 4, the front taking x 4 to 8; equal sides are cut along x. The depth limit ends the
  // recursion where many faces overlap and no cut brings the count down.
  int Node(const Box& region, const std::vector<int>& faces, int depth) {
    if (static_cast<int>(faces.size()) <= max_faces || depth > 30) return Leaf(faces);
    const bool along_x = region.x1 - region.x0 >= region.z1 - region.z0;
    const float mid = along_x ? (region.x0 + region.x1) * 0.5f : (region.z0 + region.z1) * 0.5f;
    std::vector<int> front, back;
    for (int f : faces) {
      const float lo = along_x ? boxes[f].x0 : boxes[f].z0;
      const float hi = along_x ? boxes[f].x1 : boxes[f].z1;
      // The comparisons are strict, so a face that merely ends at the cut goes to one side, while
      // one that crosses it goes to both.
      if (hi > mid) front.push_back(f);
      if (lo < mid) back.push_back(f);
    }
    // If one side would keep the full list, the cut gains nothing, so the region becomes a leaf
    // here.
    if (front.size() == faces.size() || back.size() == faces.size()) return Leaf(faces);
    // The slot is taken before the recursion so that the parent comes before its children and the
    // first call lands on node 0. It is kept as an index because later push_back calls can move
    // the nodes.
    const int me = static_cast<int>(out.nodes.size());
    out.nodes.push_back({});
    // With d = -mid the plane value is x - mid (or z - mid), positive on the front side.
    const int p = along_x ? out.plane({1, 0, 0}, -mid) : out.plane({0, 0, 1}, -mid);
    Box f_region = region, b_region = region;
    if (along_x) {
      f_region.x0 = mid;
      b_region.x1 = mid;
    } else {
      f_region.z0 = mid;
      b_region.z1 = mid;
    }
    const int f_node = Node(f_region, front, depth + 1);
    const int b_node = Node(b_region, back, depth + 1);
    out.nodes[me] = {p, f_node, b_node, 0};
    return me;
  }
};

}  // namespace

BspBuilder KdTree(const ColSpec& mesh, int max_leaf_faces, const std::function<int(int face)>& group_id) {
  std::vector<Box> boxes;
  const float inf = std::numeric_limits<float>::infinity();
  // Starts inside out, so the first face's box replaces every bound.
  Box all = {inf, inf, -inf, -inf};
  std::vector<int> faces;
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    Box b = {inf, inf, -inf, -inf};
    for (const ColRefSpec& r : mesh.faces[f].refs) {
      const ColEdgeSpec& e = mesh.edges[r.edge];
      // The reference's end picks which vertex of the edge is the face's corner; y plays no part
      // in the boxes.
      const plat::Vec3& v = mesh.vertices[r.end ? e.v1 : e.v0];
      b.x0 = std::min(b.x0, v.x);
      b.z0 = std::min(b.z0, v.z);
      b.x1 = std::max(b.x1, v.x);
      b.z1 = std::max(b.z1, v.z);
    }
    all = {std::min(all.x0, b.x0), std::min(all.z0, b.z0), std::max(all.x1, b.x1), std::max(all.z1, b.z1)};
    boxes.push_back(b);
    faces.push_back(static_cast<int>(f));
  }
  BspBuilder out;
  KdBuild build{out, boxes, max_leaf_faces, group_id};
  build.Node(all, faces, 0);
  return out;
}

// The order of the calls fixes the indices: five nodes, three leaves and two planes.
// SampleTreeBreaks relies on these numbers, so both must change together.
BspBuilder SampleTree() {
  BspBuilder b;
  const int px = b.plane({1, 0, 0}, 0);
  const int pz = b.plane({0, 0, 1}, 0);
  b.nodes.push_back({});
  const int front = b.leafNode(b.leaf({{0, {1, 2}, {}}}));
  const int left = b.leafNode(b.leaf({{0, {2, 3}, {}}}));
  const int right = b.leafNode(b.leaf({{1, {7}, {}}}));
  const int back = b.inner(pz, left, right);
  b.nodes[0] = {px, front, back, 0};
  return b;
}

// The edits use the first index past each table, such as front 5 with five nodes. The cycle entry
// points node 4 back at the root, which already leads to node 4. The list is built on the first
// call and shared afterwards.
const std::vector<BspBreak>& SampleTreeBreaks() {
  static const std::vector<BspBreak> breaks = {
      {"wrong magic", [](BspBuilder& b) { b.magic = "BSP2"; }, true},
      {"front = N", [](BspBuilder& b) { b.nodes[0].front = 5; }, false},
      {"back < 0", [](BspBuilder& b) { b.nodes[4].back = -1; }, false},
      {"a self-loop", [](BspBuilder& b) { b.nodes[4].front = 4; }, false},
      {"a two-node cycle", [](BspBuilder& b) { b.nodes[4].back = 0; }, false},
      {"leaf = L", [](BspBuilder& b) { b.nodes[1].value = 3; }, false},
      {"plane = P", [](BspBuilder& b) { b.nodes[4].value = 2; }, false},
      {"a leaf count past the file", [](BspBuilder& b) { b.leaf_count = 1000; }, false},
      {"a face count past the file", [](BspBuilder& b) { b.leaves[0].groups[0].face_count = 1 << 28; }, false},
      {"a negative group count", [](BspBuilder& b) { b.leaves[1].group_count = -1; }, false},
      {"a negative plane count", [](BspBuilder& b) { b.plane_count = -3; }, false},
      {"a node count past the file", [](BspBuilder& b) { b.node_count = 6; }, false},
  };
  return breaks;
}

}  // namespace testsupport
