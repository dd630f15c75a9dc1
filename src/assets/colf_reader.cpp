// The COLF reader: CollisionShape::LoadCol and the debug line groups.
//
// Layout (little-endian): "COLF", i32 code, i32 V (line vertices in all
// groups), i32 G; when V > 0, G groups {i32 n; n x 3 f32}; u8 rotates;
// i32 kind; a sphere {3 f32 centre; f32 radius} or a mesh {i32 F; F faces
// {f32 nx, ny, nz, d; i32 m; m x {i32 edge; i8 end; 3 pad}}; i32 NV;
// NV x 3 f32; i32 E; E x {i32 v0; i32 v1; i32; i32}}. With V = 0 the G,
// rotates and kind fields are read and ignored and a rotating sphere follows.
//
// The whole file is read into memory and checked before anything is
// allocated from its counts: every count must be >= 0 and its records must
// fit in the bytes left, every index must name an existing edge or vertex.
// The debug lines stay in memory (nothing draws them), so a shape loads
// without a device.
#include <cmath>
#include <cstring>
#include <new>

#include "assets/binary_read.h"
#include "assets/collision_shape.h"
#include "engine/byte_cursor.h"
#include "engine/error_report.h"
#include "engine/file_reader.h"
#include "engine/vector3.h"

namespace {

constexpr uint32_t kLineColour = 0x80FFFF80;
constexpr size_t kGroupMinBytes = 4;  // i32 n
constexpr size_t kPointBytes = 12;    // 3 f32
constexpr size_t kFaceMinBytes = 20;  // plane and m
constexpr size_t kRefBytes = 8;       // i32 edge, i8 end, 3 pad
constexpr size_t kEdgeBytes = 16;     // four i32

int ReadVec3(ByteCursor& in, Vec3& v) { return in.ReadF32(v.x) && in.ReadF32(v.y) && in.ReadF32(v.z); }

}  // namespace

int ColLineGroup::Load(ByteCursor& in, int& running, ColLineVertex* buffer, int capacity) {
  Clear();
  int32_t n;
  if (!in.ReadI32(n) || n < 0 || n > capacity - running || !in.Fits(n, kPointBytes)) return 0;
  vertex_count = n;
  first_vertex = running;
  short_strip = n <= 2 ? 1 : 0;
  for (int i = 0; i < n; ++i) {
    ColLineVertex& v = buffer[running + i];
    ReadVec3(in, v.position);  // fits: checked above
    v.colour = kLineColour;
    v.u = 0.0f;
    v.v = 0.0f;
  }
  running += n;
  return 1;
}

int CollisionShape::ReadSphere(ByteCursor& in) {
  Vec3 centre;
  float radius;
  if (!ReadVec3(in, centre) || !in.ReadF32(radius)) return 0;
  kind = kShapeSphere;
  local_centre = centre;
  world_centre = centre;  // until the first placement
  local_radius = radius;
  world_radius = radius;
  shortest_edge = radius * 0.5f;
  return 1;
}

int CollisionShape::ReadMesh(ByteCursor& in, const char* path) {
  int32_t faces;
  if (!in.ReadI32(faces) || !in.Fits(faces, kFaceMinBytes)) return ReportBroken(path);
  // A first walk over the faces gives the number of edge references.
  int64_t total_refs = 0;
  {
    ByteCursor scan = in;
    for (int f = 0; f < faces; ++f) {
      int32_t m;
      if (!scan.Skip(16) || !scan.ReadI32(m) || !scan.Fits(m, kRefBytes)) return ReportBroken(path);
      scan.Skip(static_cast<size_t>(m) * kRefBytes);
      total_refs += m;
    }
  }
  if (!geometry) geometry.reset(new (std::nothrow) ColGeometry);
  if (!geometry) {
    ShowError(kNoMemoryText);
    return 0;
  }
  ColGeometry& g = *geometry;
  g.faces.reset(new (std::nothrow) ColFace[faces > 0 ? faces : 1]);
  g.first_ref.reset(new (std::nothrow) int32_t[faces + 1]);
  g.refs.reset(new (std::nothrow) ColEdgeRef[total_refs > 0 ? total_refs : 1]);
  if (!g.faces || !g.first_ref || !g.refs) {
    ShowError(kNoMemoryText);
    return 0;
  }
  g.face_count = faces;
  int32_t next_ref = 0;
  for (int f = 0; f < faces; ++f) {
    ColFace& face = g.faces[f];
    ReadVec3(in, face.normal);  // the walk above made sure these bytes are there
    in.ReadF32(face.d);
    in.ReadI32(face.ref_count);
    g.first_ref[f] = next_ref;
    for (int k = 0; k < face.ref_count; ++k) {
      ColEdgeRef& r = g.refs[next_ref++];
      in.ReadI32(r.edge);
      in.ReadI8(r.end);
      in.Skip(3);
    }
  }
  g.first_ref[faces] = next_ref;

  int32_t vertices;
  if (!in.ReadI32(vertices) || vertices < 1 || !in.Fits(vertices, kPointBytes)) return ReportBroken(path);
  g.vertices.reset(new (std::nothrow) Vec3[vertices]);
  if (!g.vertices) {
    ShowError(kNoMemoryText);
    return 0;
  }
  g.vertex_count = vertices;
  for (int i = 0; i < vertices; ++i) ReadVec3(in, g.vertices[i]);

  int32_t edges;
  if (!in.ReadI32(edges) || !in.Fits(edges, kEdgeBytes)) return ReportBroken(path);
  g.edges.reset(new (std::nothrow) ColEdge[edges > 0 ? edges : 1]);
  g.face_marks.reset(new (std::nothrow) uint8_t[faces > 0 ? faces : 1]());
  if (!g.edges || !g.face_marks) {
    ShowError(kNoMemoryText);
    return 0;
  }
  g.edge_count = edges;
  for (int i = 0; i < edges; ++i) {
    ColEdge& e = g.edges[i];
    in.ReadI32(e.v0);
    in.ReadI32(e.v1);
    in.Skip(8);
    if (e.v0 < 0 || e.v0 >= vertices || e.v1 < 0 || e.v1 >= vertices) return ReportBroken(path);
  }
  for (int32_t i = 0; i < next_ref; ++i) {
    const ColEdgeRef& r = g.refs[i];
    if (r.edge < 0 || r.edge >= edges || (r.end != 0 && r.end != 1)) return ReportBroken(path);
  }

  kind = kShapeMesh;
  face_count = faces;
  vertex_count = vertices;
  edge_count = edges;
  if (!AllocateWorldData()) {
    ShowError(kNoMemoryText);
    return 0;
  }
  std::memcpy(world_planes.get(), g.faces.get(), sizeof(ColFace) * static_cast<size_t>(faces));
  std::memcpy(world_vertices.get(), g.vertices.get(), sizeof(Vec3) * static_cast<size_t>(vertices));
  ComputeFaceBoxes();

  double sx = 0.0, sy = 0.0, sz = 0.0;
  for (int i = 0; i < vertices; ++i) {
    sx += g.vertices[i].x;
    sy += g.vertices[i].y;
    sz += g.vertices[i].z;
  }
  local_centre = {static_cast<float>(sx / vertices), static_cast<float>(sy / vertices),
                  static_cast<float>(sz / vertices)};
  world_centre = local_centre;
  float shortest = 100000.0f;
  for (int i = 0; i < edges; ++i) {
    const float len = std::sqrt(Vec3DistanceSq(g.vertices[g.edges[i].v0], g.vertices[g.edges[i].v1]));
    if (len < shortest) shortest = len;
  }
  shortest_edge = shortest;
  float farthest = 0.0f;
  for (int i = 0; i < vertices; ++i) {
    const float d = Vec3DistanceSq(g.vertices[i], local_centre);
    if (d > farthest) farthest = d;
  }
  local_radius = std::sqrt(farthest);
  world_radius = local_radius;
  return 1;
}

int CollisionShape::LoadCol(const char* path) {
  Release();
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  if (!LoadFileBytes(path, bytes, size)) return 0;
  ByteCursor in(bytes.get(), size);

  char magic[4];
  if (!in.ReadBytes(magic, sizeof magic) || std::memcmp(magic, "COLF", 4) != 0) return 0;  // silently
  int32_t code, line_vertices, groups;
  if (!in.ReadI32(code) || !in.ReadI32(line_vertices) || !in.ReadI32(groups) || line_vertices < 0) {
    return ReportBroken(path);
  }
  attribute_code = code;

  if (line_vertices == 0) {
    // No line section: the rotate flag and kind are ignored, a sphere follows.
    uint8_t ignored_rotates;
    int32_t ignored_kind;
    if (!in.ReadU8(ignored_rotates) || !in.ReadI32(ignored_kind) || !ReadSphere(in)) {
      Clear();
      return ReportBroken(path);
    }
    attribute_code = code;
    rotates = 1;
    no_debug_lines = 1;
    return 1;
  }

  if (!in.Fits(groups, kGroupMinBytes) || !in.Fits(line_vertices, kPointBytes)) {
    Clear();
    return ReportBroken(path);
  }
  geometry.reset(new (std::nothrow) ColGeometry);
  if (geometry) {
    geometry->line_vertices.reset(new (std::nothrow) ColLineVertex[line_vertices]);
    geometry->line_groups.reset(new (std::nothrow) ColLineGroup[groups > 0 ? groups : 1]);
  }
  if (!geometry || !geometry->line_vertices || !geometry->line_groups) {
    Clear();
    ShowError(kNoMemoryText);
    return 0;
  }
  geometry->line_vertex_count = line_vertices;
  geometry->line_group_count = groups;
  int running = 0;
  for (int i = 0; i < groups; ++i) {
    if (!geometry->line_groups[i].Load(in, running, geometry->line_vertices.get(), line_vertices)) {
      Clear();
      return ReportBroken(path);
    }
  }

  uint8_t rotate_flag;
  int32_t file_kind;
  if (!in.ReadU8(rotate_flag) || !in.ReadI32(file_kind)) {
    Clear();
    return ReportBroken(path);
  }
  rotates = rotate_flag ? 1 : 0;
  int ok;
  if (file_kind == kShapeSphere) {
    ok = ReadSphere(in) ? 1 : ReportBroken(path);
  } else if (file_kind == kShapeMesh) {
    ok = ReadMesh(in, path);
  } else {
    ShowError("未定義の形状です。");
    ok = 0;
  }
  if (!ok) {
    Clear();
    return 0;
  }
  return 1;
}
