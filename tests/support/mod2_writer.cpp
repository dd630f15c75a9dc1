/*
 * Turns layer specs into the bytes of a MOD2 file and supplies sample models plus a list of good
 * and broken files. Mod2Builder::Bytes serialises the layers through LayerBytes, which takes its
 * totals from IndexCount and GroupCount, and puts the offset table in front of the bodies. An
 * override replaces only the number written, not the data behind it, so a count can disagree with
 * what follows. Mod2Variants alters copies of one sample and notes for each whether it should
 * load.
 */
#include "support/mod2_writer.h"

#include <algorithm>

#include "support/le_bytes.h"

namespace testsupport {

namespace {

// Adds up the real fan sizes and ignores count overrides, so a polygon with a false count leaves
// this total unchanged. The cube's six fans of 4 give 24.
int32_t IndexCount(const Mod2LayerSpec& l) {
  int32_t n = 0;
  for (const Mod2MaterialSpec& m : l.materials)
    for (const Mod2PolygonSpec& p : m.polygons) n += static_cast<int32_t>(p.indices.size());
  return n;
}

// Groups are numbered from 0, so the count is the highest number used by a vertex or a joint set,
// plus one. Corners 0 to 7 give 8, gaps in the numbering still count, and a layer without vertices
// or sets gives 0.
int32_t GroupCount(const Mod2LayerSpec& l) {
  int32_t g = 0;
  for (const Mod2VertexSpec& v : l.vertices) g = std::max(g, v.group + 1);
  for (const auto* sets : {&l.child_sets, &l.parent_sets})
    for (const Mod2JointSetSpec& s : *sets)
      for (uint16_t x : s.groups) g = std::max(g, static_cast<int32_t>(x) + 1);
  return g;
}

// The rest floats follow the groups without a length of their own, so a well-formed set needs
// exactly three per group. An overridden count leaves both lists at their real length.
void WriteSets(LeBytes& b, const std::vector<Mod2JointSetSpec>& sets, std::optional<int32_t> count) {
  b.I32(count ? *count : static_cast<int32_t>(sets.size()));
  for (const Mod2JointSetSpec& s : sets) {
    b.I32(s.id).I32(s.count ? *s.count : static_cast<int32_t>(s.groups.size()));
    for (uint16_t g : s.groups) b.U16(g);
    for (float f : s.rest) b.F32(f);
  }
}

// The order of these writes is the layer's layout. LayerOffset and Bytes both measure a layer by
// the length of this result, so a field added here moves the later layers in both.
std::string LayerBytes(const Mod2LayerSpec& l) {
  LeBytes b;
  b.I32(l.material_count ? *l.material_count : static_cast<int32_t>(l.materials.size()));
  b.I32(l.index_count ? *l.index_count : IndexCount(l));
  b.I32(l.group_count ? *l.group_count : GroupCount(l));
  b.I32(l.light_mode);
  for (float f : l.centre) b.F32(f);
  b.F32(l.radius);
  WriteSets(b, l.child_sets, l.child_set_count);
  WriteSets(b, l.parent_sets, l.parent_set_count);
  b.I32(l.vertex_count ? *l.vertex_count : static_cast<int32_t>(l.vertices.size()));
  for (const Mod2VertexSpec& v : l.vertices)
    b.I32(v.group).F32(v.x).F32(v.y).F32(v.z).F32(v.nx).F32(v.ny).F32(v.nz).F32(v.u).F32(v.v).U32(v.colour);
  for (const Mod2MaterialSpec& m : l.materials) {
    // The name carries no length; the terminator byte after it is its only end mark.
    b.Raw(m.name);
    b.U8(static_cast<uint8_t>(m.terminator));
    b.U8(m.smooth).U8(m.two_sided).U32(m.colour);
    b.I32(m.polygon_count ? *m.polygon_count : static_cast<int32_t>(m.polygons.size()));
    for (const Mod2PolygonSpec& p : m.polygons) {
      int32_t lo = 0, hi = 0;
      // On an empty fan min_element returns the end iterator, which must not be dereferenced, so
      // an empty polygon keeps the range 0 to 0.
      if (!p.indices.empty()) {
        lo = *std::min_element(p.indices.begin(), p.indices.end());
        hi = *std::max_element(p.indices.begin(), p.indices.end());
      }
      // The fan 4, 5, 6, 7 is written as count 4, lowest 4, highest 7, then the four indices.
      b.I32(p.count ? *p.count : static_cast<int32_t>(p.indices.size()));
      b.I32(p.lowest ? *p.lowest : lo).I32(p.highest ? *p.highest : hi);
      for (int32_t i : p.indices) b.I32(i);
    }
  }
  return b.str();
}

}  // namespace

// Skips the magic, the 4-byte layer count, 4 bytes of offset per layer and the bodies before this
// one. With a 4-byte magic and two layers, layer 0 starts at 4 + 4 + 8 = 16. Offset overrides are
// ignored, so this is where the data really lies. The layer must not be above the number of
// layers.
size_t Mod2Builder::LayerOffset(int layer) const {
  size_t at = magic.size() + 4 + 4 * layers.size();
  for (int i = 0; i < layer; ++i) at += LayerBytes(layers[static_cast<size_t>(i)]).size();
  return at;
}

std::string Mod2Builder::Bytes() const {
  LeBytes b;
  b.Raw(magic);
  // Overriding this count does not resize the table below, which holds one offset for each layer
  // in the spec.
  b.I32(layer_count ? *layer_count : static_cast<int32_t>(layers.size()));
  std::string body;
  std::vector<int32_t> offsets;
  // Offsets count from the start of the file, so the first one already includes the table itself.
  const size_t first = magic.size() + 4 + 4 * layers.size();
  for (const Mod2LayerSpec& l : layers) {
    offsets.push_back(static_cast<int32_t>(first + body.size()));
    body += LayerBytes(l);
  }
  // Applied once all real offsets are known; at throws for a layer that the spec does not have.
  for (const auto& [layer, offset] : offset_overrides) offsets.at(static_cast<size_t>(layer)) = offset;
  for (int32_t o : offsets) b.I32(o);
  b.Raw(body);
  return b.str();
}

Mod2LayerSpec QuadLayer(float h, uint32_t colour, int32_t light_mode) {
  Mod2LayerSpec l;
  l.light_mode = light_mode;
  // The corners lie about 1.414 h from the centre, so 1.5 h encloses them.
  l.radius = h * 1.5f;
  // Bottom left, top left, top right, bottom right. SkinnedPairMod2 depends on this order when it
  // takes groups 1 and 2 as the top and 0 and 3 as the bottom.
  const float xy[4][2] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};
  for (int i = 0; i < 4; ++i) {
    Mod2VertexSpec v;
    v.group = i;
    v.x = xy[i][0];
    v.y = xy[i][1];
    v.u = xy[i][0] > 0 ? 1.0f : 0.0f;
    // The v coordinate runs downward: the upper corners get 0 and the lower ones 1.
    v.v = xy[i][1] > 0 ? 0.0f : 1.0f;
    v.colour = colour;
    l.vertices.push_back(v);
  }
  Mod2MaterialSpec m;
  m.polygons.push_back(Fan({0, 1, 2, 3}));
  l.materials.push_back(m);
  return l;
}

Mod2LayerSpec CubeLayer(float h, uint32_t colour, int32_t light_mode) {
  Mod2LayerSpec l;
  l.light_mode = light_mode;
  // The corners lie about 1.732 h from the centre, so 1.8 h encloses them.
  l.radius = h * 1.8f;
  // Face normal and its four corners, clockwise seen from outside.
  struct Face {
    float n[3];
    int corners[4];
  };
  const Face faces[6] = {{{0, 0, -1}, {0, 2, 3, 1}}, {{0, 0, 1}, {5, 7, 6, 4}}, {{-1, 0, 0}, {4, 6, 2, 0}},
                         {{1, 0, 0}, {1, 3, 7, 5}},  {{0, 1, 0}, {2, 6, 7, 3}}, {{0, -1, 0}, {4, 0, 1, 5}}};
  Mod2MaterialSpec a, b;
  b.name = "";
  for (int f = 0; f < 6; ++f) {
    // Fan indices count through the whole layer and do not restart per face: face 2 uses vertices
    // 8 to 11.
    const int base = static_cast<int>(l.vertices.size());
    for (int k = 0; k < 4; ++k) {
      // The three low bits of a corner number choose the signs of x, y and z. Corner 5, binary
      // 101, is (h, -h, h).
      const int c = faces[f].corners[k];
      Mod2VertexSpec v;
      // Three faces meet at a corner, and their vertices share its group while each keeps the
      // normal of its own face.
      v.group = c;
      v.x = (c & 1) ? h : -h;
      v.y = (c & 2) ? h : -h;
      v.z = (c & 4) ? h : -h;
      v.nx = faces[f].n[0];
      v.ny = faces[f].n[1];
      v.nz = faces[f].n[2];
      v.u = (k == 1 || k == 2) ? 1.0f : 0.0f;
      v.v = (k >= 2) ? 1.0f : 0.0f;
      v.colour = colour;
      l.vertices.push_back(v);
    }
    (f < 3 ? a : b).polygons.push_back(Fan({base, base + 1, base + 2, base + 3}));
  }
  // The first material keeps the default 1, so the cube has both values. This must come before the
  // list below copies the materials.
  b.smooth = 0;
  l.materials = {a, b};
  return l;
}

Mod2Builder SkinnedPairMod2() {
  Mod2Builder f;
  Mod2LayerSpec parent = QuadLayer(1.0f, 0xFF808080u, 3);
  parent.child_sets.push_back(JointSet(7, {1, 2}, {-1.0f, 0.8f, 0.0f, 1.0f, 0.8f, 0.0f}));
  Mod2LayerSpec child = QuadLayer(1.0f, 0xFF404040u, 3);
  child.parent_sets.push_back(JointSet(7, {0, 3}, {-1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}));
  f.layers = {parent, child};
  return f;
}

// Mod2Variants depends on the sizes of layer 0: 24 vertices, 24 indices, 8 groups, two materials
// of three fans, and one joint set of each kind. Changing them moves the limits that its cases sit
// on.
Mod2Builder SampleMod2() {
  Mod2Builder f;
  Mod2LayerSpec l = CubeLayer(1.0f, 0xFFC08040u, 0);
  l.child_sets.push_back(JointSet(3, {0, 1}, {0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f}));
  l.parent_sets.push_back(JointSet(5, {6, 7}, {0.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f}));
  f.layers = {l, QuadLayer(0.5f, 0xFF00FF00u, 1)};
  return f;
}

std::vector<NamedFile> Mod2Variants() {
  std::vector<NamedFile> out;
  auto add = [&out](const char* name, const Mod2Builder& f, bool loads) { out.push_back({name, f.Bytes(), loads}); };
  const Mod2Builder valid = SampleMod2();
  add("valid", valid, true);
  {
    Mod2Builder f = valid;
    f.magic = "MODF";
    add("old_magic_MODF", f, false);
  }
  {
    Mod2Builder f = valid;
    f.magic = "XXXX";
    add("magic_XXXX", f, false);
  }
  {
    Mod2Builder f = valid;
    f.layer_count = 0;
    add("layer_count_0", f, false);
  }
  {
    Mod2Builder f = valid;
    f.offset_overrides = {{0, 1 << 30}};
    add("offset_past_the_end", f, false);
  }
  {
    Mod2Builder f = valid;
    f.offset_overrides = {{0, -8}};
    add("offset_negative", f, false);
  }
  {
    Mod2Builder f = valid;
    f.layers[0].vertices[5].group = 8;  // G is 8
    // Pinned, because GroupCount would see group 8 and write 9, which would make the vertex valid
    // again.
    f.layers[0].group_count = 8;
    add("vertex_group_G", f, false);
  }
  {
    Mod2Builder f = valid;
    f.layers[0].child_sets[0].groups[1] = 8;
    // Pinned for the same reason: GroupCount looks at joint sets too.
    f.layers[0].group_count = 8;
    add("joint_set_group_G", f, false);
  }
  {
    Mod2Builder f = valid;
    f.layers[0].index_count = 23;  // the fans hold 24
    add("fans_past_I", f, false);
  }
  {
    Mod2Builder f = valid;
    // This fan was 20 to 23, and its computed highest index now becomes 24 as well.
    f.layers[0].materials[1].polygons[2].indices[1] = 24;  // V is 24
    add("index_V", f, false);
  }
  {
    Mod2Builder f = valid;
    f.layers[0].materials[0].polygons[0].indices[2] = 24 + 65536;  // 16 bits: still V
    add("index_V_above_16_bits", f, false);
  }
  {
    Mod2Builder f = valid;
    f.layers[0].materials[0].polygons[1].count = -1;
    add("polygon_count_negative", f, false);
  }
  {
    Mod2Builder f = valid;
    f.layers[0].materials[0].polygon_count = 0x10000000;
    add("polygon_records_beyond_data", f, false);
  }
  {
    Mod2Builder f = valid;
    // A vertex record takes 40 bytes, so the byte total for this count does not fit in 32 bits.
    f.layers[0].vertex_count = 0x7FFFFFF0;
    add("vertex_count_beyond_data", f, false);
  }
  {
    Mod2Builder f = valid;
    f.layers[0].material_count = -1;
    add("material_count_negative", f, false);
  }
  {
    Mod2Builder f = valid;
    f.layers[0].group_count = 0x7FFFFFFF;
    add("group_count_beyond_data", f, false);
  }
  {
    Mod2Builder f = valid;
    f.layers[0].parent_sets[0].count = 1000000;
    add("joint_vertices_beyond_data", f, false);
  }
  {
    Mod2Builder f = valid;
    f.layers[0].materials[0].name = std::string(300, 'n');
    add("name_over_255_bytes", f, false);
  }
  {
    Mod2Builder f = valid;
    f.layers[0].materials[1].name = "model/common_data/unknown.bmp";
    add("unknown_common_name", f, false);
  }
  {
    Mod2Builder f = valid;
    f.layers[0].materials[0].name = "tex.bmp\r";
    add("cr_in_name", f, false);
  }
  {
    Mod2Builder f = valid;
    // IndexCount includes these two, so the index total in the file is 26 although the fan is
    // dropped.
    f.layers[0].materials[0].polygons.push_back(Fan({0, 1}));  // n = 2: dropped
    f.layers[0].materials[0].polygons[0].lowest = 5;
    f.layers[0].materials[0].polygons[0].highest = 1;  // highest < lowest: recomputed
    add("two_index_polygon_and_swapped_range", f, true);
  }
  {
    Mod2Builder f = valid;
    f.layers[0].materials[0].terminator = '\0';
    add("name_ended_by_nul", f, true);
  }
  {
    // The 33rd vertex of a group is reported and left out; the layer loads.
    Mod2Builder f = valid;
    // No group count is pinned here, so it rises to 9 and group 8 itself is valid. No fan uses the
    // new vertices.
    for (int i = 0; i < 33; ++i) {
      Mod2VertexSpec v;
      v.group = 8;  // a group of its own (the cube's are 0..7)
      f.layers[0].vertices.push_back(v);
    }
    // Pushed directly because add has no parameter for the fourth value.
    out.push_back({"33_vertices_in_one_group", f.Bytes(), true, 1});
  }
  return out;
}

}  // namespace testsupport
