/*
 * Describes collision volumes as editable specs and encodes them field by field. ColMesh turns
 * vertex loops into faces, shared edges and planes, and the ready solids and floors are built on
 * it, while ColSphere fills its spec directly. EncodeCol takes counts from the lists unless one is
 * forced, and a forced count leaves the data itself alone. The named breaks are edits to a spec
 * before it is encoded.
 */
#include "support/colf_writer.h"

#include <cmath>
#include <map>
#include <utility>

namespace testsupport {

namespace {

plat::Vec3 Sub(plat::Vec3 a, plat::Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

plat::Vec3 Cross(plat::Vec3 a, plat::Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(plat::Vec3 a, plat::Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero vector is returned as it is, which avoids dividing by zero when the first three corners
// lie on one line.
plat::Vec3 Unit(plat::Vec3 v) {
  const float len = std::sqrt(Dot(v, v));
  return len > 0.0f ? plat::Vec3{v.x / len, v.y / len, v.z / len} : v;
}

int32_t LineTotal(const ColSpec& s) {
  if (s.line_total) return *s.line_total;
  size_t n = 0;
  for (const auto& g : s.line_groups) n += g.size();
  return static_cast<int32_t>(n);
}

// Bytes before the body: 16 for magic, code, V and G, then 4 per group and 12 per point, then 5
// for the rotate flag and kind. UnitBox has one group of 8 points, so its face count is at 16 +
// 100 + 5 = 121. This must follow EncodeCol's layout and assumes a magic of 4 bytes.
size_t HeaderBytes(const ColSpec& s) {
  size_t n = 4 + 4 + 4 + 4;
  for (const auto& g : s.line_groups) n += 4 + 12 * g.size();
  return n + 1 + 4;
}

}  // namespace

Bytes EncodeCol(const ColSpec& s) {
  Bytes b;
  b.tag(s.magic).i32(s.code);
  const int32_t v = LineTotal(s);
  b.i32(v).i32(s.group_count ? *s.group_count : static_cast<int32_t>(s.line_groups.size()));
  for (const auto& g : s.line_groups) {
    b.i32(static_cast<int32_t>(g.size()));
    for (const auto& p : g) b.f32(p.x).f32(p.y).f32(p.z);
  }
  b.u8(s.rotates).i32(s.kind);
  // The total as written decides, forced or not, so V = 0 gives a sphere body even for kind 2. A
  // forced -1 is not zero and keeps the mesh body. Kinds other than 1 and 2 get no body when V is
  // not 0.
  if (v == 0 || s.kind == 1) {
    b.f32(s.centre.x).f32(s.centre.y).f32(s.centre.z).f32(s.radius);
  } else if (s.kind == 2) {
    b.i32(s.face_count ? *s.face_count : static_cast<int32_t>(s.faces.size()));
    for (const ColFaceSpec& f : s.faces) {
      b.f32(f.normal.x).f32(f.normal.y).f32(f.normal.z).f32(f.d);
      b.i32(f.ref_count ? *f.ref_count : static_cast<int32_t>(f.refs.size()));
      // Each reference takes 8 bytes: the edge, one byte for the end, and 3 of padding.
      for (const ColRefSpec& r : f.refs) b.i32(r.edge).i8(r.end).pad(3);
    }
    b.i32(s.vertex_count ? *s.vertex_count : static_cast<int32_t>(s.vertices.size()));
    for (const auto& p : s.vertices) b.f32(p.x).f32(p.y).f32(p.z);
    b.i32(s.edge_count ? *s.edge_count : static_cast<int32_t>(s.edges.size()));
    for (const ColEdgeSpec& e : s.edges) b.i32(e.v0).i32(e.v1).i32(0).i32(0);
  }
  return b;
}

size_t ColFaceCountOffset(const ColSpec& spec) { return HeaderBytes(spec); }

ColSpec ColSphere(int32_t code, plat::Vec3 centre, float radius, std::vector<std::vector<plat::Vec3>> line_groups,
                  uint8_t rotates) {
  ColSpec s;
  s.code = code;
  s.centre = centre;
  s.radius = radius;
  s.line_groups = std::move(line_groups);
  s.rotates = rotates;
  s.kind = 1;
  return s;
}

ColSpec ColMesh(int32_t code, uint8_t rotates, std::vector<plat::Vec3> vertices,
                const std::vector<std::vector<int>>& loops) {
  ColSpec s;
  s.code = code;
  s.rotates = rotates;
  s.kind = 2;
  std::map<std::pair<int, int>, int> edge_of;
  for (const auto& loop : loops) {
    ColFaceSpec face;
    const size_t n = loop.size();
    for (size_t k = 0; k < n; ++k) {
      const int a = loop[k];
      const int b = loop[(k + 1) % n];
      // The sorted pair makes both directions of an edge share one key, so neighbouring faces
      // refer to the same edge.
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto it = edge_of.find(key);
      if (it == edge_of.end()) {
        it = edge_of.emplace(key, static_cast<int>(s.edges.size())).first;
        s.edges.push_back({a, b});
      }
      const ColEdgeSpec& e = s.edges[it->second];
      // The end is 0 if the edge starts at the loop's vertex a, else 1. In ColBox the bottom loop
      // stores edge 0 as 0 to 1; the -z loop later walks from 1 to 0, finds that edge and gets end
      // 1.
      face.refs.push_back({it->second, static_cast<int8_t>(e.v0 == a ? 0 : 1)});
    }
    // A loop of fewer than three vertices keeps the zero normal and d.
    if (n >= 3) {
      const plat::Vec3 c0 = vertices[loop[0]], c1 = vertices[loop[1]], c2 = vertices[loop[2]];
      face.normal = Unit(Cross(Sub(c1, c0), Sub(c2, c1)));
      // Makes dot(normal, p) + d zero on the face; the top of UnitBox, at y 1, gets normal (0, 1,
      // 0) and d = -1.
      face.d = -Dot(face.normal, c0);
    }
    s.faces.push_back(face);
  }
  // Copies the vertices, so it must come before the move below empties them.
  s.line_groups.push_back(vertices);
  s.vertices = std::move(vertices);
  return s;
}

// Each component of lo must be below that of hi; swapping one pair mirrors the corners and turns
// the normals inward.
ColSpec ColBox(int32_t code, uint8_t rotates, plat::Vec3 lo, plat::Vec3 hi) {
  // Corner i has x from bit 0, y from bit 1, z from bit 2.
  std::vector<plat::Vec3> v;
  for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
  // Loops counter-clockwise seen from outside (right-handed cross product).
  const std::vector<std::vector<int>> loops = {
      {0, 1, 5, 4},  // bottom, -y
      {2, 6, 7, 3},  // top, +y
      {0, 4, 6, 2},  // -x
      {1, 3, 7, 5},  // +x
      {0, 2, 3, 1},  // -z
      {4, 5, 7, 6},  // +z
  };
  return ColMesh(code, rotates, v, loops);
}

ColSpec UnitBox(int32_t code, uint8_t rotates) { return ColBox(code, rotates, {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}); }

ColSpec Tetrahedron(int32_t code, uint8_t rotates) {
  // The last loop is the slanted face, whose normal points along (1, 1, 1), away from the origin
  // corner.
  return ColMesh(code, rotates, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                 {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}});
}

ColSpec FloorSlab(int32_t code, uint8_t rotates) { return ColBox(code, rotates, {-2, -0.2f, -2}, {2, 0, 2}); }

ColSpec BigSlab(int32_t code, uint8_t rotates) { return ColBox(code, rotates, {-5, -1, -5}, {5, 0, 5}); }

ColSpec ThinPlate(int32_t code, uint8_t rotates) { return ColBox(code, rotates, {-5, -0.005f, -5}, {5, 0.005f, 5}); }

// The seam is one edge used by both triangles, so the mesh has five edges rather than six.
ColSpec TwoTriangleQuad(int32_t code) {
  return ColMesh(code, 0, {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}, {{0, 2, 1}, {0, 3, 2}});
}

ColSpec GridFloor(int32_t code, int nx, int nz, float cell, float x0, float z0) {
  std::vector<plat::Vec3> v;
  for (int z = 0; z <= nz; ++z) {
    for (int x = 0; x <= nx; ++x) v.push_back({x0 + x * cell, 0.0f, z0 + z * cell});
  }
  // Rows hold nx + 1 vertices, one more than the cells: with nx = 2, at(1, 1) is 4.
  auto at = [nx](int x, int z) { return z * (nx + 1) + x; };
  std::vector<std::vector<int>> loops;
  for (int z = 0; z < nz; ++z) {
    for (int x = 0; x < nx; ++x) {
      loops.push_back({at(x, z), at(x + 1, z + 1), at(x + 1, z)});
      loops.push_back({at(x, z), at(x, z + 1), at(x + 1, z + 1)});
    }
  }
  ColSpec s = ColMesh(code, 0, v, loops);
  // The group must keep at least one point, since V = 0 would make EncodeCol write a sphere body
  // instead of the mesh.
  s.line_groups = {{v.front(), v.back()}};  // a short line section keeps the file small
  return s;
}

// The indices and numbers fit UnitBox as ColMesh builds it, with 6 faces, 12 edges and 8 vertices.
// E is therefore forced to 13, one more than the data holds, and V to 7 against a group of 8
// points.
const std::vector<ColBreak>& ColBoxBreaks() {
  static const std::vector<ColBreak> breaks = {
      {"an edge reference equal to E",
       [](ColSpec& s) { s.faces[2].refs[1].edge = static_cast<int32_t>(s.edges.size()); }},
      {"a negative edge reference", [](ColSpec& s) { s.faces[0].refs[0].edge = -1; }},
      {"an end of 2", [](ColSpec& s) { s.faces[1].refs[3].end = 2; }},
      {"an edge vertex equal to NV", [](ColSpec& s) { s.edges[4].v1 = static_cast<int32_t>(s.vertices.size()); }},
      {"NV 0",
       [](ColSpec& s) {
         // Edges and references go too, so nothing is left pointing at a missing vertex. The line
         // group stays, which keeps V at 8 and the mesh body in the file.
         s.vertices.clear();
         s.edges.clear();
         for (auto& f : s.faces) f.refs.clear();
       }},
      {"F 0x7fffffff", [](ColSpec& s) { s.face_count = 0x7fffffff; }},
      {"a negative F", [](ColSpec& s) { s.face_count = -1; }},
      {"a negative m", [](ColSpec& s) { s.faces[0].ref_count = -4; }},
      {"m past the file", [](ColSpec& s) { s.faces[5].ref_count = 1000; }},
      {"a negative NV", [](ColSpec& s) { s.vertex_count = -8; }},
      {"E past the file", [](ColSpec& s) { s.edge_count = 13; }},
      {"groups summing to V + 1", [](ColSpec& s) { s.line_total = 7; }},
      {"a negative V", [](ColSpec& s) { s.line_total = -1; }},
      {"G past the file", [](ColSpec& s) { s.group_count = 0x40000000; }},
  };
  return breaks;
}

}  // namespace testsupport
