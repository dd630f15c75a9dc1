#pragma once
// Writer of MOD2 model files for fixtures and fuzz seeds. Plain C++ (no test
// framework). A spec lists layers with their light mode, sphere, joint sets,
// vertices and materials (polygons as index fans); the writer computes the
// index count I, each polygon's lowest and highest index, the group count G
// and the offset table, and every computed field can be overridden for a
// broken variant.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ani_writer.h"  // NamedFile

namespace testsupport {

struct Mod2VertexSpec {
  int32_t group = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float nx = 0.0f, ny = 0.0f, nz = -1.0f;  // normal
  float u = 0.0f, v = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;           // ARGB
};

struct Mod2PolygonSpec {
  std::vector<int32_t> indices;
  std::optional<int32_t> count, lowest, highest;  // overrides
};

// A polygon with the given fan indices (nothing overridden).
inline Mod2PolygonSpec Fan(std::vector<int32_t> indices) {
  Mod2PolygonSpec p;
  p.indices = std::move(indices);
  return p;
}

struct Mod2MaterialSpec {
  std::string name;             // texture name ("" none); written as given
  uint8_t smooth = 1, two_sided = 0;
  uint32_t colour = 0xFFFFFFFFu;
  std::vector<Mod2PolygonSpec> polygons;
  char terminator = '\n';       // '\n' or '\0'
  std::optional<int32_t> polygon_count;
};

struct Mod2JointSetSpec {
  int32_t id = 0;
  std::vector<uint16_t> groups;
  std::vector<float> rest;      // x, y, z per joint vertex
  std::optional<int32_t> count;
};

inline Mod2JointSetSpec JointSet(int32_t id, std::vector<uint16_t> groups, std::vector<float> rest) {
  Mod2JointSetSpec s;
  s.id = id;
  s.groups = std::move(groups);
  s.rest = std::move(rest);
  return s;
}

struct Mod2LayerSpec {
  int32_t light_mode = 3;
  float centre[3] = {0.0f, 0.0f, 0.0f};
  float radius = 1.0f;
  std::vector<Mod2JointSetSpec> child_sets, parent_sets;
  std::vector<Mod2VertexSpec> vertices;
  std::vector<Mod2MaterialSpec> materials;
  std::optional<int32_t> material_count, index_count, group_count, vertex_count;
  std::optional<int32_t> child_set_count, parent_set_count;
};

struct Mod2Builder {
  std::string magic = "MOD2";
  std::vector<Mod2LayerSpec> layers;
  std::optional<int32_t> layer_count;
  std::vector<std::pair<int, int32_t>> offset_overrides;  // (layer, offset)

  std::string Bytes() const;
  // Where layer i starts in Bytes(), and where its vertex count field sits.
  size_t LayerOffset(int layer) const;
};

// A file of the one layer.
inline Mod2Builder OneLayer(Mod2LayerSpec layer) {
  Mod2Builder b;
  b.layers.push_back(std::move(layer));
  return b;
}

// Ready-made solids (each vertex its own group unless said).
// A square of side 2 half in the plane z = 0 facing -z, one fan 0,1,2,3 of
// one untextured material.
Mod2LayerSpec QuadLayer(float half = 1.0f, uint32_t colour = 0xFFFFFFFFu, int32_t light_mode = 3);
// A cube of side 2 half: 24 vertices (8 groups, one per corner), six quads
// split over two materials (three faces each).
Mod2LayerSpec CubeLayer(float half = 1.0f, uint32_t colour = 0xFFFFFFFFu, int32_t light_mode = 3);
// Two layers of a skinned pair: layer 0 (the parent) a quad with a child
// joint set id 7 of its top corners (groups 1 and 2) at rest (-1, 0.8, 0) and
// (1, 0.8, 0); layer 1 (the child) a quad with a parent joint set id 7 of its
// bottom corners (groups 0 and 3) at rest (-1, 0, 0) and (1, 0, 0).
Mod2Builder SkinnedPairMod2();

// The valid file and each broken or odd variant, for layer 0 (the cuts are
// separate: every prefix of the valid file must fail).
std::vector<NamedFile> Mod2Variants();
Mod2Builder SampleMod2();

}  // namespace testsupport
