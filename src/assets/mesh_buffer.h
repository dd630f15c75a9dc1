#pragma once
// The geometry of one model part on the device: a vertex buffer of coloured,
// textured 24-byte vertices and a 16-bit index buffer, with CPU copies of
// both (the CPU copy is the truth: every change is made there and sent
// whole), the vertex normals and file colours that lighting starts from, and
// the groups of vertices that share one position, which joint stitching
// moves together. Vertex colours are lit on the CPU from the eight lights of
// g_common. Copies of a part share one mesh buffer.
#include <cstdint>
#include <vector>

#include "engine/vector3.h"
#include "platform/gpu.h"

// One vertex as the MOD2 file holds it (40 bytes there).
struct Mod2Vertex {
  int32_t group;     // vertex group index
  Vec3 position;
  Vec3 normal;
  float u, v;
  uint32_t colour;   // ARGB
};

// One device vertex (layout PosColorUv): uploaded byte for byte.
struct MeshVertex {
  float x, y, z;
  uint32_t colour;   // ARGB in a little-endian u32: bytes B, G, R, A
  float u, v;
};
static_assert(sizeof(MeshVertex) == 24, "the device's 24-byte vertex");

// How model meshes reach the device. The defaults are the fast paths; the
// literal ones stay as the reference the fast ones are checked against.
struct MeshDrawMode {
  // 1: one indexed fan draw per polygon. 0: one indexed triangle list per
  // material, built at load from its fans (same triangles, order, winding
  // and flat-shading vertex).
  uint8_t per_polygon_fans = 0;
  // 1: every Upload sends the buffer at once. 0: Upload marks the buffer
  // changed and Bind sends it once before it is drawn, so the device holds
  // the same bytes at every draw.
  uint8_t eager_uploads = 0;
};
extern MeshDrawMode g_mesh_draw_mode;

class CMeshBuffer {
 public:
  static constexpr int kGroupSlots = 32;  // vertices in one group at most

  CMeshBuffer() { Reset(); }
  ~CMeshBuffer() { Release(); }
  CMeshBuffer(const CMeshBuffer&) = delete;
  CMeshBuffer& operator=(const CMeshBuffer&) = delete;

  void Reset();  // no buffers, no arrays, counts 0 (frees nothing)

  // V vertices, I indices (the fans of the file), G groups. The vertex buffer
  // is dynamic (rewritten at run time) or static. 1: done. 0: reported
  // ("CreateVertexBufferに失敗" with the result) and nothing kept. The index
  // buffer is created by FinishIndices once the triangle lists are known.
  int Create(int vertex_count, int index_count, int group_count, uint8_t dynamic);
  // Releases both device buffers and frees the arrays, then Reset.
  void Release();

  // Position, colour and texture coordinates into the vertex copy, the
  // normal into the normals, the colour into the base colours; then Upload.
  int SetVertices(int start, int count, const Mod2Vertex* vertices);
  // Puts vertex v into the group its file vertex names. A full group:
  // "同一座標頂点ボックスに登録できる最大数を超えました。" (code 0) and 0, the
  // vertex stays out. A group outside 0..G-1 (refused by the loader before)
  // gives 0 without a report.
  int AddToGroup(int v, const Mod2Vertex& vertex);
  // Every vertex of the group takes the position (CPU copy only).
  void SetGroupPosition(int group, const Vec3& position);
  // The low 16 bits of each index at places start.. of the CPU copy. 0 when
  // the places run past the index count.
  int WriteIndices(int start, int count, const int32_t* indices);
  // Appends a triangle list after the fans; its first place.
  int AppendIndices(const std::vector<uint16_t>& list);
  // Creates the index buffer for every index written and appended, and sends
  // it. 0: "CreatendexBufferに失敗" or "インデックスバッファのLockに失敗" reported.
  int FinishIndices();

  // Sends the vertex copy: at once with the eager mode, else at the next
  // Bind. A dynamic buffer is sent with the discard hint except from joint
  // stitching. 0: "頂点バッファのLockに失敗" reported.
  int Upload(uint8_t stitching);
  // Sends a changed vertex copy, then binds both buffers (stream 0, stride
  // 24). 0: reported ("SetStreamSourceに失敗", "SetIndicesに失敗"). A buffer
  // without vertices or indices binds nothing and returns 1.
  int Bind();
  // DrawIndexedPrimitive of a fan: minimum index lowest, highest - lowest + 1
  // vertices, from place `start`, n - 2 triangles with n taken as 16 bits.
  // 0: "DrawIndexedPrimitiveに失敗" reported.
  int DrawFan(int start, int n, int highest, int lowest);
  // The same for `triangles` independent triangles from place `start`.
  int DrawList(int start, int triangles, int highest, int lowest);

  // Lights vertex v from its current colour with the matrix: each channel c
  // becomes max(c >> 1, max over the lights of min(255, trunc(k c + (c >> 2))))
  // with k = max(0, (normal x upper 3x3 of m) . L x I), the normal not
  // renormalised; lights with a direction within 0.0005 of zero are skipped;
  // alpha kept. No upload.
  void Light(int v, const Mat4& m);
  // Every vertex lit as by Light (after RestoreColour when `restore`), with
  // the lights read once for the whole buffer. No upload.
  void LightAll(const Mat4& m, uint8_t restore);
  void RestoreColour(int v);              // the file colour back (no upload)
  void SetColour(int v, uint32_t argb);   // no upload
  void SetAlpha(uint8_t alpha);           // every vertex; no upload
  int GetVertexCount() const { return vertex_count; }

  plat::BufferId vertex_buffer;  // 0: none
  plat::BufferId index_buffer;
  std::vector<MeshVertex> vertices;    // CPU copy
  std::vector<uint16_t> indices;       // CPU copy: the fans, then the materials' triangle lists
  std::vector<Vec3> normals;           // part space
  std::vector<uint32_t> base_colours;  // file colours (ARGB)
  int32_t vertex_count;                // V
  int32_t index_count;                 // I: places of the fans
  std::vector<int32_t> group_members;  // G x 32 vertex slots
  std::vector<int32_t> group_sizes;    // G counts
  int32_t group_count;                 // G
  // The groups packed for stitching: group g's vertices are
  // packed_members[packed_first[g] .. packed_first[g + 1]). Made from the
  // slots at the first SetGroupPosition after a change.
  std::vector<int32_t> packed_first, packed_members;
  uint8_t dynamic;                     // rewritten at run time
  // The alpha every vertex holds after SetAlpha; -1 once any other colour
  // change made the alphas unknown. Kept here, with the colours, so copies
  // of a part that share this buffer agree on it.
  int32_t held_alpha;
  uint8_t changed;                     // the vertex copy differs from the device (deferred uploads)

 private:
  struct ActiveLights;
  int Send(plat::LockMode mode);
  void PackGroups();
  void LightVertex(int v, const Mat4& m, const ActiveLights& lights);
};
