/*
 * Fills a part's vertex and index arrays, changes them on the CPU and copies them whole into
 * device buffers for drawing. Create comes first, since it sizes the arrays that SetVertices,
 * AddToGroup and WriteIndices fill; AppendIndices then adds the triangle lists, and FinishIndices
 * creates the index buffer for the total reached. Later changes of position, light or colour touch
 * just the arrays and need an Upload, which by default only marks them for the next Bind. Bind
 * must precede DrawFan and DrawList, because these draw from whatever buffers are bound.
 */
#include "assets/mesh_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/common_data.h"
#include "engine/d3d_device.h"
#include "engine/error_report.h"

MeshDrawMode g_mesh_draw_mode;

namespace {

plat::Gpu* Device() { return g_d3d.device; }

// `prims` primitives of the bound buffers from index `start`, over the
// vertices lowest..highest; no device, or a failure (reported): 0.
int DrawIndexedRange(plat::Prim prim, int start, uint32_t prims, int highest, int lowest) {
  if (Device() == nullptr) return 0;
  // Both ends of the range count: lowest 4 and highest 9 give 6 vertices.
  const plat::Status s = Device()->DrawIndexed(prim, static_cast<uint32_t>(lowest),
                                               static_cast<uint32_t>(highest - lowest + 1),
                                               static_cast<uint32_t>(start), prims);
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, "DrawIndexedPrimitiveに失敗");
    return 0;
  }
  return 1;
}

// Copies `bytes` from `data` into the buffer between a Lock in `mode` and
// its Unlock; a failure of either is reported with its text, 0.
int CopyIntoBuffer(plat::BufferId buffer, plat::LockMode mode, const void* data, size_t bytes,
                   const char* lock_failed, const char* unlock_failed) {
  // Device() is not tested here: Send and FinishIndices return before this call when there is
  // none. The pointer p may be written only until the Unlock.
  void* p = nullptr;
  plat::Status s = Device()->LockBuffer(buffer, mode, p);
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, lock_failed);
    return 0;
  }
  std::memcpy(p, data, bytes);
  s = Device()->UnlockBuffer(buffer);
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, unlock_failed);
    return 0;
  }
  return 1;
}

// One lit channel: min(255, trunc(k c + (c >> 2))) for k >= 0. An endless k
// on a channel of 0 (a normal of endless length from a broken file) has no
// number; it lifts nothing.
int LitChannel(float k, int c) {
  // With k 0.5 a channel of 200 becomes 100 + 50 = 150; with k 1 a channel of 220 would reach 275
  // and is held at 255. The upper test comes before the cast because an endless or huge float has
  // no int value, and a result that is not a number fails both tests and gives 0.
  const float h = k * static_cast<float>(c) + static_cast<float>(c >> 2);
  if (h >= 255.0f) return 255;
  return h >= 0.0f ? static_cast<int>(h) : 0;
}

}  // namespace

void CMeshBuffer::Reset() {
  vertex_buffer = 0;
  index_buffer = 0;
  vertices.clear();
  indices.clear();
  normals.clear();
  base_colours.clear();
  vertex_count = 0;
  index_count = 0;
  group_members.clear();
  group_sizes.clear();
  group_count = 0;
  packed_first.clear();
  packed_members.clear();
  dynamic = 0;
  held_alpha = -1;
  changed = 0;
}

int CMeshBuffer::Create(int v, int i, int g, uint8_t dyn) {
  // The old contents go first, so even a call refused for a negative count leaves the mesh empty.
  Release();
  if (v < 0 || i < 0 || g < 0) return 0;
  dynamic = dyn;
  if (v > 0) {
    // Preset so that a missing device takes the same reported path as a failed creation.
    plat::Status s = plat::Status::InvalidCall;
    if (Device() != nullptr)
      s = Device()->CreateVertexBuffer(static_cast<uint32_t>(v) * sizeof(MeshVertex),
                                       dyn ? plat::BufferUse::Dynamic : plat::BufferUse::Static, vertex_buffer);
    if (s != plat::Status::Ok) {
      // Cleared so that the Release below does not hand back an id from a failed call.
      vertex_buffer = 0;
      ShowErrorHr(s, "CreateVertexBufferに失敗");
      Release();
      return 0;
    }
  }
  vertex_count = v;
  index_count = i;
  group_count = g;
  vertices.assign(static_cast<size_t>(v), MeshVertex{});
  normals.assign(static_cast<size_t>(v), Vec3{0.0f, 0.0f, 0.0f});
  base_colours.assign(static_cast<size_t>(v), 0u);
  indices.assign(static_cast<size_t>(i), 0);
  // Each group owns a fixed run of kGroupSlots places, group g from g * 32 on, so group 3 begins
  // at 96. The -1 marks a free slot; group_sizes tells how many are in use.
  group_members.assign(static_cast<size_t>(g) * kGroupSlots, -1);
  group_sizes.assign(static_cast<size_t>(g), 0);
  return 1;
}

void CMeshBuffer::Release() {
  // Without a device the ids can only be forgotten. Reset must come last, since it wipes the ids
  // needed here.
  if (Device() != nullptr) {
    if (vertex_buffer != 0) Device()->ReleaseBuffer(vertex_buffer);
    if (index_buffer != 0) Device()->ReleaseBuffer(index_buffer);
  }
  Reset();
}

int CMeshBuffer::SetVertices(int start, int count, const Mod2Vertex* in) {
  if (start < 0 || count < 0 || start + count > vertex_count) return 0;
  for (int i = 0; i < count; ++i) {
    const Mod2Vertex& f = in[i];
    MeshVertex& d = vertices[static_cast<size_t>(start + i)];
    d.x = f.position.x;
    d.y = f.position.y;
    d.z = f.position.z;
    d.colour = f.colour;
    d.u = f.u;
    d.v = f.v;
    // Kept apart from the device vertices because lighting overwrites their colour; LightAll and
    // RestoreColour go back to these copies.
    normals[static_cast<size_t>(start + i)] = f.normal;
    base_colours[static_cast<size_t>(start + i)] = f.colour;
  }
  // File colours bring their own alphas, so no single value can be vouched for any longer.
  held_alpha = -1;
  return Upload(0);
}

int CMeshBuffer::AddToGroup(int v, const Mod2Vertex& vertex) {
  const int g = vertex.group;
  if (g < 0 || g >= group_count || v < 0 || v >= vertex_count) return 0;
  int32_t& size = group_sizes[static_cast<size_t>(g)];
  if (size >= kGroupSlots) {
    ShowErrorHr(0, "同一座標頂点ボックスに登録できる最大数を超えました。");
    return 0;
  }
  // The sixth vertex of group 2 finds size 5 and goes to place 2 * 32 + 5 = 69.
  group_members[static_cast<size_t>(g) * kGroupSlots + static_cast<size_t>(size)] = v;
  ++size;
  // An empty packed_first marks the packed lists as out of date; the next SetGroupPosition builds
  // them again.
  packed_first.clear();
  return 1;
}

// Joins the used slots of all groups without gaps. Group sizes 2, 0 and 3 give packed_first 0, 2,
// 2, 5: the extra last entry lets the final group find its end like the others, and an empty group
// gets an empty range.
void CMeshBuffer::PackGroups() {
  packed_first.assign(static_cast<size_t>(group_count) + 1, 0);
  packed_members.clear();
  for (int32_t g = 0; g < group_count; ++g) {
    packed_first[static_cast<size_t>(g)] = static_cast<int32_t>(packed_members.size());
    const size_t slot = static_cast<size_t>(g) * kGroupSlots;
    packed_members.insert(packed_members.end(), group_members.begin() + static_cast<std::ptrdiff_t>(slot),
                          group_members.begin() + static_cast<std::ptrdiff_t>(slot) + group_sizes[static_cast<size_t>(g)]);
  }
  packed_first[static_cast<size_t>(group_count)] = static_cast<int32_t>(packed_members.size());
}

void CMeshBuffer::SetGroupPosition(int group, const Vec3& p) {
  if (group < 0 || group >= group_count) return;
  if (packed_first.empty()) PackGroups();
  const int32_t end = packed_first[static_cast<size_t>(group) + 1];
  for (int32_t i = packed_first[static_cast<size_t>(group)]; i < end; ++i) {
    MeshVertex& d = vertices[static_cast<size_t>(packed_members[static_cast<size_t>(i)])];
    d.x = p.x;
    d.y = p.y;
    d.z = p.z;
  }
}

int CMeshBuffer::WriteIndices(int start, int count, const int32_t* in) {
  // The sum is taken in 64 bits so that a large start and count cannot wrap past the test. The
  // limit is index_count, not the array's size, so the fans cannot overwrite appended triangle
  // lists.
  if (start < 0 || count < 0 || static_cast<int64_t>(start) + count > index_count) return 0;
  for (int i = 0; i < count; ++i)
    indices[static_cast<size_t>(start + i)] = static_cast<uint16_t>(static_cast<uint32_t>(in[i]) & 0xFFFFu);
  return 1;
}

int CMeshBuffer::AppendIndices(const std::vector<uint16_t>& list) {
  // With 12 fan indices the first list starts at place 12. index_count stays at the fans' number.
  // Lists must be appended before FinishIndices, which does not enlarge a buffer it has already
  // created.
  const int first = static_cast<int>(indices.size());
  indices.insert(indices.end(), list.begin(), list.end());
  return first;
}

int CMeshBuffer::FinishIndices() {
  if (indices.empty()) return 1;
  plat::Status s = plat::Status::InvalidCall;
  // A buffer made by an earlier call is kept and just filled again. Without a device s stays
  // InvalidCall, so that case is reported here and never reaches the copy.
  if (index_buffer == 0 || Device() == nullptr) {
    if (Device() != nullptr) s = Device()->CreateIndexBuffer16(static_cast<uint32_t>(indices.size()), index_buffer);
    if (s != plat::Status::Ok) {
      index_buffer = 0;
      ShowErrorHr(s, "CreatendexBufferに失敗");
      return 0;
    }
  }
  return CopyIntoBuffer(index_buffer, plat::LockMode::Keep, indices.data(), indices.size() * sizeof(uint16_t),
                        "インデックスバッファのLockに失敗", "インデックスバッファのUnlockに失敗");
}

int CMeshBuffer::Send(plat::LockMode mode) {
  if (vertex_buffer == 0) return 1;
  if (Device() == nullptr) return 0;
  if (!CopyIntoBuffer(vertex_buffer, mode, vertices.data(), vertices.size() * sizeof(MeshVertex),
                      "頂点バッファのLockに失敗", "頂点バッファのUnlockに失敗")) {
    return 0;
  }
  // Cleared only after a successful copy, so after a failed one a pending change is tried again at
  // the next Bind.
  changed = 0;
  return 1;
}

int CMeshBuffer::Upload(uint8_t stitching) {
  if (vertex_buffer == 0) return 1;
  // In the deferred mode several changes between two draws cost one copy, and the stitching flag
  // plays no part, as Bind picks the lock mode itself.
  if (!g_mesh_draw_mode.eager_uploads) {
    changed = 1;
    return 1;
  }
  return Send(dynamic && !stitching ? plat::LockMode::Discard : plat::LockMode::Keep);
}

int CMeshBuffer::Bind() {
  if (vertex_buffer == 0 || index_buffer == 0) return 1;
  if (Device() == nullptr) return 0;
  // The whole buffer is rewritten, so a dynamic one may drop its old storage.
  if (changed && !Send(dynamic ? plat::LockMode::Discard : plat::LockMode::Keep)) return 0;
  plat::Status s = Device()->BindVertexBuffer(vertex_buffer, sizeof(MeshVertex));
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, "SetStreamSourceに失敗");
    return 0;
  }
  s = Device()->BindIndexBuffer(index_buffer);
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, "SetIndicesに失敗");
    return 0;
  }
  return 1;
}

int CMeshBuffer::DrawFan(int start, int n, int highest, int lowest) {
  // An n of 5 gives 3 triangles. The subtraction is unsigned, so n must not be below 2: 1 would
  // give 4294967295.
  return DrawIndexedRange(plat::Prim::TriangleFan, start, static_cast<uint32_t>(static_cast<uint16_t>(n)) - 2u,
                          highest, lowest);
}

int CMeshBuffer::DrawList(int start, int triangles, int highest, int lowest) {
  return DrawIndexedRange(plat::Prim::Triangles, start, static_cast<uint32_t>(triangles), highest, lowest);
}

// The lights that can lift a colour: a direction within the tolerance of
// zero is skipped, and so is an intensity of 0 (its k is 0, so it gives
// c >> 2, below the c >> 1 every channel keeps anyway).
struct CMeshBuffer::ActiveLights {
  int count = 0;
  Vec3 direction[CommonData::kLightCount];
  float intensity[CommonData::kLightCount];

  // Packs the usable lights to the front, so the lighting loops run to count without testing each
  // light again. Entries from count on are not filled.
  ActiveLights() {
    for (int i = 0; i < CommonData::kLightCount; ++i) {
      Vec3 d;
      g_common.GetLightDirection(d, i);
      const float power = g_common.GetLightIntensity(i);
      if (Vec3IsZero(d) || power == 0.0f) continue;
      direction[count] = d;
      intensity[count] = power;
      ++count;
    }
  }
};

void CMeshBuffer::LightVertex(int v, const Mat4& m, const ActiveLights& lights) {
  MeshVertex& d = vertices[static_cast<size_t>(v)];
  const Vec3& n = normals[static_cast<size_t>(v)];
  const double nx = n.x, ny = n.y, nz = n.z;
  // The normal turned by the upper 3x3 (row vector), not renormalised.
  const double rx = static_cast<float>(nx * m.m[0][0] + ny * m.m[1][0] + nz * m.m[2][0]);
  // The turned normal is rounded to float before the dot product is taken in double. LightAll
  // rounds at the same places; a change to one must be made in the other, or their colours may
  // differ.
  const double ry = static_cast<float>(nx * m.m[0][1] + ny * m.m[1][1] + nz * m.m[2][1]);
  const double rz = static_cast<float>(nx * m.m[0][2] + ny * m.m[1][2] + nz * m.m[2][2]);
  // A lit channel grows with k (every step of it is monotonic), so the
  // brightest light is the one with the largest k.
  float k = 0.0f;
  for (int i = 0; i < lights.count; ++i) {
    const Vec3& l = lights.direction[i];
    // Vec3Dot: the sum in double, rounded to float.
    const float dot = static_cast<float>(rx * l.x + ry * l.y + rz * l.z);
    const float ki = dot * lights.intensity[i];
    if (ki > k) k = ki;  // behind the surface (or not a number) lifts nothing
  }
  const uint32_t c = d.colour;
  const int r0 = static_cast<int>(c >> 16 & 0xFF);
  const int g0 = static_cast<int>(c >> 8 & 0xFF);
  const int b0 = static_cast<int>(c & 0xFF);
  // Half of each channel is the floor: k 0.125 on 200 gives 25 + 50 = 75, so 100 is kept.
  int r = r0 >> 1, g = g0 >> 1, b = b0 >> 1;
  if (k > 0.0f) {
    r = std::max(r, LitChannel(k, r0));
    g = std::max(g, LitChannel(k, g0));
    b = std::max(b, LitChannel(k, b0));
  }
  d.colour = (c & 0xFF000000u) | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
             static_cast<uint32_t>(b);
}

void CMeshBuffer::Light(int v, const Mat4& m) {
  if (v < 0 || v >= vertex_count) return;
  // Lighting starts from the present colour, so repeated calls add up: an unlit channel of 200
  // falls to 100, then to 50. RestoreColour in between prevents this.
  LightVertex(v, m, ActiveLights{});
  held_alpha = -1;
}

void CMeshBuffer::LightAll(const Mat4& m, uint8_t restore) {
  // The arithmetic of LightVertex, in passes over blocks of vertices so that
  // the vertices of a block are worked on side by side.
  const ActiveLights lights;
  constexpr int kBlock = 64;
  float rx[kBlock], ry[kBlock], rz[kBlock];
  float k[kBlock];
  const double m00 = m.m[0][0], m01 = m.m[0][1], m02 = m.m[0][2];
  const double m10 = m.m[1][0], m11 = m.m[1][1], m12 = m.m[1][2];
  const double m20 = m.m[2][0], m21 = m.m[2][1], m22 = m.m[2][2];
  for (int32_t first = 0; first < vertex_count; first += kBlock) {
    // The last block may be short: 150 vertices are worked in blocks of 64, 64 and 22.
    const int n = std::min<int32_t>(kBlock, vertex_count - first);
    const Vec3* normal = &normals[static_cast<size_t>(first)];
    for (int i = 0; i < n; ++i) {
      const double x = normal[i].x, y = normal[i].y, z = normal[i].z;
      rx[i] = static_cast<float>(x * m00 + y * m10 + z * m20);
      ry[i] = static_cast<float>(x * m01 + y * m11 + z * m21);
      rz[i] = static_cast<float>(x * m02 + y * m12 + z * m22);
      k[i] = 0.0f;
    }
    for (int l = 0; l < lights.count; ++l) {
      const double lx = lights.direction[l].x, ly = lights.direction[l].y, lz = lights.direction[l].z;
      const float power = lights.intensity[l];
      for (int i = 0; i < n; ++i) {
        const float ki = static_cast<float>(static_cast<double>(rx[i]) * lx + static_cast<double>(ry[i]) * ly +
                                            static_cast<double>(rz[i]) * lz) *
                         power;
        // Written so that a ki that is not a number fails the comparison and leaves k alone, as in
        // LightVertex.
        k[i] = ki > k[i] ? ki : k[i];
      }
    }
    MeshVertex* d = &vertices[static_cast<size_t>(first)];
    const uint32_t* base = &base_colours[static_cast<size_t>(first)];
    for (int i = 0; i < n; ++i) {
      // With restore the result does not depend on earlier lighting. The alpha comes from the file
      // colour too, so a wanted SetAlpha has to follow this call; without restore the present
      // alpha stays.
      const uint32_t c = restore ? base[i] : d[i].colour;
      const int r0 = static_cast<int>(c >> 16 & 0xFF);
      const int g0 = static_cast<int>(c >> 8 & 0xFF);
      const int b0 = static_cast<int>(c & 0xFF);
      // k is 0 for an unlit vertex: c >> 2 then, below the c >> 1 kept.
      const int r = std::max(r0 >> 1, LitChannel(k[i], r0));
      const int g = std::max(g0 >> 1, LitChannel(k[i], g0));
      const int b = std::max(b0 >> 1, LitChannel(k[i], b0));
      d[i].colour = (c & 0xFF000000u) | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
                    static_cast<uint32_t>(b);
    }
  }
  held_alpha = -1;
}

void CMeshBuffer::RestoreColour(int v) {
  if (v < 0 || v >= vertex_count) return;
  // The file's alpha returns along with its colour, which undoes an earlier SetAlpha for this
  // vertex.
  vertices[static_cast<size_t>(v)].colour = base_colours[static_cast<size_t>(v)];
  held_alpha = -1;
}

void CMeshBuffer::SetColour(int v, uint32_t argb) {
  if (v < 0 || v >= vertex_count) return;
  // The base colour is left alone, so RestoreColour can still undo this.
  vertices[static_cast<size_t>(v)].colour = argb;
  held_alpha = -1;
}

void CMeshBuffer::SetAlpha(uint8_t alpha) {
  // Only the top byte changes: 0xFF102030 with alpha 128 becomes 0x80102030, so lit colours
  // survive. The base colours keep the file's alpha.
  for (MeshVertex& d : vertices) d.colour = (d.colour & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
  held_alpha = alpha;
}
