#pragma once
// Writer of COLF collision volumes for fixtures, benchmarks and fuzz seeds.
// It encodes the layout on its own, field by field, from a spec that can
// break one thing at a time (every count can be forced, every reference and
// edge edited). Plain C++ (no test framework).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/matrix.h"
#include "support/bytes_writer.h"

namespace testsupport {

struct ColRefSpec {
  int32_t edge = 0;
  int8_t end = 0;
};

struct ColFaceSpec {
  plat::Vec3 normal = {0, 0, 0};
  float d = 0.0f;
  std::vector<ColRefSpec> refs;
  std::optional<int32_t> ref_count;  // forced m (default refs.size())
};

struct ColEdgeSpec {
  int32_t v0 = 0;
  int32_t v1 = 0;
};

struct ColSpec {
  std::string magic = "COLF";
  int32_t code = 1000;
  std::vector<std::vector<plat::Vec3>> line_groups;  // V = their total; none: V = 0 (no line section)
  std::optional<int32_t> line_total;                 // forced V
  std::optional<int32_t> group_count;                // forced G
  uint8_t rotates = 1;
  int32_t kind = 1;  // the kind field as written
  // sphere body (written when V = 0 or kind 1)
  plat::Vec3 centre = {0, 0, 0};
  float radius = 1.0f;
  // mesh body (written for kind 2 with V > 0)
  std::vector<ColFaceSpec> faces;
  std::optional<int32_t> face_count;  // forced F
  std::vector<plat::Vec3> vertices;
  std::optional<int32_t> vertex_count;  // forced NV
  std::vector<ColEdgeSpec> edges;
  std::optional<int32_t> edge_count;  // forced E
};

Bytes EncodeCol(const ColSpec& spec);

// Offsets of the count fields in the spec's encoding (for overwrite_i32).
size_t ColFaceCountOffset(const ColSpec& spec);

// A sphere. Without line groups the file has V = 0, and the rotate flag and
// kind field are written as given but mean nothing; with groups the file has
// a line section and its kind field is 1.
ColSpec ColSphere(int32_t code, plat::Vec3 centre, float radius, std::vector<std::vector<plat::Vec3>> line_groups = {},
                  uint8_t rotates = 1);

// A convex mesh from vertices and faces given as vertex loops (wound so that
// (c1 - c0) x (c2 - c1) points out of the volume). One edge per unordered
// pair of neighbouring vertices, in first-seen order and direction; each
// reference's end is the loop's vertex; each face's plane from its first
// three vertices. One line group (the vertices) so the file has V > 0.
ColSpec ColMesh(int32_t code, uint8_t rotates, std::vector<plat::Vec3> vertices,
                const std::vector<std::vector<int>>& loops);

// Ready solids.
ColSpec ColBox(int32_t code, uint8_t rotates, plat::Vec3 lo, plat::Vec3 hi);
ColSpec UnitBox(int32_t code = 0, uint8_t rotates = 1);         // (-0.5, 0, -0.5) to (0.5, 1, 0.5)
ColSpec Tetrahedron(int32_t code = 1000, uint8_t rotates = 1);  // corners (0,0,0), (1,0,0), (0,0,1), (0,1,0)
ColSpec FloorSlab(int32_t code = 1000, uint8_t rotates = 0);    // 4 x 4, 0.2 thick, top at y 0
ColSpec BigSlab(int32_t code = 1000, uint8_t rotates = 0);      // 10 x 10, 1 thick, top at y 0
ColSpec ThinPlate(int32_t code = 1000, uint8_t rotates = 0);    // 10 x 10, 0.01 thick, centred on y 0
// Two triangles (-1, 0, -1) (1, 0, -1) (1, 0, 1) and (-1, 0, -1) (1, 0, 1)
// (-1, 0, 1), facing up, sharing the seam from (-1, 0, -1) to (1, 0, 1).
ColSpec TwoTriangleQuad(int32_t code = 1000);
// A floor of nx x nz square cells of size `cell` from (x0, 0, z0), two
// triangles per cell (faces 2 c and 2 c + 1 for cell c = z * nx + x), up.
ColSpec GridFloor(int32_t code, int nx, int nz, float cell, float x0, float z0);

// Named broken variants of UnitBox(): each changes one thing the reader
// must refuse as a broken file.
struct ColBreak {
  const char* name;
  std::function<void(ColSpec&)> edit;
};
const std::vector<ColBreak>& ColBoxBreaks();

}  // namespace testsupport
