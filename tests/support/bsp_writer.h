#pragma once
// Writer of "BSP " stage trees for fixtures, benchmarks and fuzz seeds. Every
// count can be forced and every node edited, so each broken variant is one
// named change of a valid tree. Plain C++.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/matrix.h"
#include "support/bytes_writer.h"
#include "support/colf_writer.h"

namespace testsupport {

struct BspGroupSpec {
  int32_t object_id = 0;
  std::vector<int32_t> faces;
  std::optional<int32_t> face_count;  // forced m
};

struct BspLeafSpec {
  std::vector<BspGroupSpec> groups;
  std::optional<int32_t> group_count;  // forced g
};

struct BspNodeSpec {
  int32_t value = 0;
  int32_t front = 0;
  int32_t back = 0;
  int32_t leaf_flag = 0;
};

struct BspPlaneSpec {
  plat::Vec3 normal = {0, 1, 0};
  float d = 0.0f;
};

class BspBuilder {
 public:
  int plane(plat::Vec3 n, float d);                 // index of the new plane
  int leaf(std::vector<BspGroupSpec> groups);       // index of the new leaf
  int inner(int plane_index, int front, int back);  // index of the new node
  int leafNode(int leaf_index);                     // index of the new node
  // Node 0 is the root: the node `root` and node 0 trade places (and every
  // reference to them) when root is not 0.
  Bytes Encode(int root = 0) const;

  std::string magic = "BSP ";
  std::vector<BspPlaneSpec> planes;
  std::vector<BspLeafSpec> leaves;
  std::vector<BspNodeSpec> nodes;
  std::optional<int32_t> plane_count, leaf_count, node_count;  // forced P, L, N
};

// One leaf holding the groups.
BspBuilder OneLeafTree(std::vector<BspGroupSpec> groups);
// A root split by the plane (n, d): node 1 the front leaf (leaf 0), node 2
// the back leaf (leaf 1).
BspBuilder SplitTree(plat::Vec3 n, float d, std::vector<BspGroupSpec> front, std::vector<BspGroupSpec> back);
// A kd tree over a mesh lying in x-z: regions split in half along their
// longer side until a leaf holds at most `max_leaf_faces` faces (faces
// crossing a split go to both sides). A leaf's faces are grouped by
// group_id(face), in face order, at most 16 per group.
BspBuilder KdTree(const ColSpec& mesh, int max_leaf_faces, const std::function<int(int face)>& group_id);

// Three leaves: x > 0 is leaf 0 (node 1); x < 0 splits by z (node 4) into
// leaf 1 (z > 0, node 2) and leaf 2 (node 3). Groups: leaf 0 {0: 1, 2},
// leaf 1 {0: 2, 3}, leaf 2 {1: 7}.
BspBuilder SampleTree();

// Named broken variants of SampleTree(): each changes one thing the loader
// must refuse (the magic with its own message, the rest as a broken file).
struct BspBreak {
  const char* name;
  std::function<void(BspBuilder&)> edit;
  bool wrong_magic;
};
const std::vector<BspBreak>& SampleTreeBreaks();

}  // namespace testsupport
