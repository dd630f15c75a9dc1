#pragma once
// One MOD2 layer as a node of a part hierarchy: the mesh (vertices with
// normals, texture coordinates and colours in a CMeshBuffer, materials with
// their polygons), a bounding sphere, a light mode, and the joint sets
// through which the part's skin is stitched to its parent's. Every frame a
// part plays one part of an ANI animation in one of two slots, blends from
// the previous animation into a new one, builds its local and world
// matrices, moves its attached collision shapes, stitches its skin, relights
// its vertices when its light mode asks for it, and draws itself unless its
// bounding sphere lies outside the view frustum.
//
// The MOD2 file, little-endian: "MOD2", i32 layer count L, L absolute i32
// layer offsets. A layer: i32 material count M, index count I, vertex group
// count G, light mode; f32 sphere centre x, y, z and radius; i32 child joint
// set count and the sets; i32 parent joint set count and the sets (a set: i32
// id, i32 n, n u16 group indices, n f32[3] rest positions); i32 vertex count
// V and V vertices of 40 bytes; M material records.
//
// Light modes: 1 lit at load and relit every frame; 3 the file colours as
// stored; any other lit once at load. The vertex buffer is dynamic when the
// layer has a joint set or light mode 1.
//
// Ownership: a loaded part owns what it read; a copy owns only its material
// array and shares the mesh buffer, joint sets, polygons and textures (all
// reference counted, so nothing a copy uses is freed under it). Vertex
// colours, alpha and stitched positions live in the shared mesh buffer: a
// change through one copy shows in all. A part that never loaded a layer
// (or whose layer failed) is empty: it animates and places its children like
// any other and uploads and draws nothing.
#include <cstdint>
#include <memory>
#include <vector>

#include "assets/ani_data.h"
#include "assets/material.h"
#include "assets/mesh_buffer.h"
#include "engine/vector3.h"

class CollisionShape;
class CAniData;
class FileReader;

struct JointSet {
  int32_t id = 0;
  int32_t count = 0;            // joint vertices n
  std::vector<uint16_t> groups; // n vertex group indices (of the layer that holds the set)
  std::vector<Vec3> rest;       // n rest positions in that layer's space
};

struct JointSets {
  std::vector<JointSet> child_sets;   // matched by the children's parent sets
  std::vector<JointSet> parent_sets;  // stitched to the parent's child sets
  // Per parent set: the index of the parent's child set with the same id;
  // -1 when none (the set stays unstitched).
  std::vector<int32_t> partners;
};

// One of the two animation slots of a part.
struct AniSlot {
  std::shared_ptr<const AniTable> animation;  // played; none when empty
  int32_t part_index = 0;                     // part of that animation
  double clock = 0.0;                         // frames
  CAniCursor cursors[kAniChannelCount];
  uint8_t finished = 0;                       // ended without looping
  Mat4 base;                                  // the animation part's base matrix
};

class CModelPart {
 public:
  CModelPart() { Reset(); }
  ~CModelPart() = default;
  CModelPart(const CModelPart&) = delete;
  CModelPart& operator=(const CModelPart&) = delete;

  // Every member to its empty state; references to shared data are let go.
  void Reset();

  // ---- loading and copying (model_part_load.cpp) ----
  // Loads one layer; whatever the part held before is released first.
  // 1: done. 0: reported ("%sが見つかりません。", "%sは古いMODファイルです。",
  // "%sはMOD2ファイルではありません。", "読み込むレイヤー番号が総数より多いです。",
  // a device or material message, or "%sが壊れています。" for a file that ends
  // early or whose counts, offsets or indices do not fit it) and the part
  // left empty. Unless the light mode is 3 the vertices are lit once with
  // the identity world and the lights current now.
  int LoadMod2(const char* path, int layer);
  // The layer step of LoadMod2 on the open reader (the caller closes it).
  int ReadLayer(FileReader& reader, int layer);
  // Turns this part into a copy of `other` (released first): its own
  // materials (sharing polygons and textures), matrices, bounds, light mode,
  // flags and animation (restarted); shared mesh buffer and joint sets; the
  // child list and parent as the other's until relinked. A copy starts with
  // no attached shapes.
  void CopyFrom(const CModelPart& other);
  // Lets go of everything (shared data stays while others use it), then Reset.
  void Release();

  void AddChild(CModelPart* child);
  void SetParent(CModelPart* p) { parent = p; }
  CModelPart* GetParent() const { return parent; }
  void DropChildren() { children.clear(); }
  // For each parent joint set, the parent's child set with the same id; none:
  // "親側に対応する番号のスキニング頂点セットがありません。" (code 0) and -1.
  void ResolveJointSets();
  int FindChildJointSet(int id) const;  // index, or -1
  // The collision shapes placed with this part (owned by the caller).
  void AttachShapes(int count, CollisionShape* shapes);
  // radius = file radius x the largest of the three factors.
  void SetBoundScale(float sx, float sy, float sz);
  // Lights every vertex once with the current world matrix, then uploads.
  int LightVertices();

  // ---- animation and matrices (model_part_anim.cpp) ----
  // Plays part `part_index` of the animation (none: animation off, nothing
  // else changes). While the shown slot holds an animation a nonzero blend
  // moves to the other slot and blends into the new one over `blend` frames;
  // otherwise the new one replaces it at once. Speed 1, forward.
  void SetAnimation(const CAniData* animation, int part_index, int blend);
  void SetAnimation(const std::shared_ptr<const AniTable>& animation, int part_index, int blend);
  // One frame: the end tests, the cursors, the local and world matrices;
  // then the children with this part's world, then the attached shapes
  // (advancing their previous matrix).
  void Animate(const Mat4* parent_matrix);
  void Restart();      // the shown slot to its start keys and start frame; TXA back to frame 0
  void RewindToEnd();  // the shown slot to its end keys and end frame
  void SetSpeed(double s) { speed = s; }
  void SetReverse(uint8_t on);
  // Local and world matrices from the current values, without advancing time.
  void UpdatePose(const Mat4* parent_matrix);
  void BuildLocalMatrix();
  // Stitches the skin to the parent's: each joint vertex goes to the middle
  // of its rest position under the local matrix and the partner's, computed
  // from the rest positions every frame. Uploads both buffers. 0: an upload
  // failed (reported).
  int StitchJoints();
  void SetWorldMatrix(const Mat4* m);          // world = local x m; descendants and shapes advance
  void SetWorldMatrixKeepPrev(const Mat4* m);  // the same; shapes keep their previous matrix
  // world = R x m (or x the current world) with R the camera's orientation.
  void Billboard(const Mat4* m);
  void BillboardRotate(float x, float y, float z);

  // ---- lighting and drawing (model_part_draw.cpp) ----
  int Relight();                        // light mode 1 only: file colours, lit with the world, uploaded
  int SetVertexColour(uint32_t argb);   // every vertex, uploaded
  int SetAlpha(int alpha);              // every vertex's alpha, uploaded unless the buffer holds it already
  // Culls the bounding sphere against the five frustum planes (1, no device
  // call, when outside); else sets the world transform, binds the mesh and
  // draws the materials in order. Children are not drawn here. 0: a device
  // call failed (reported).
  int Draw();

  // ---- loaded data ----
  uint8_t owner;             // 1: loaded here; 0: a copy
  uint8_t loaded;            // 1: holds a layer (0: empty)
  Mat4 world;                // part space to world
  Mat4 local;                // part space to the parent's space
  std::unique_ptr<CMaterial[]> materials;
  int32_t material_count;
  std::shared_ptr<CMeshBuffer> mesh;
  std::vector<CModelPart*> children;
  CModelPart* parent;
  int32_t light_mode;
  uint8_t dynamic;           // the vertex buffer is rewritten at run time
  int32_t last_alpha;        // the alpha last set through SetAlpha; -1 none
  Vec3 centre;               // bounding sphere, part space
  float file_radius;
  float radius;              // file radius x SetBoundScale
  CollisionShape* shapes;    // attached collision shapes
  int32_t shape_count;
  std::shared_ptr<JointSets> joints;  // none without joint sets

  // ---- animation ----
  uint8_t animation_on;
  int32_t current_slot;      // 0 or 1: the slot shown
  AniSlot slots[2];
  int32_t blend_frames;      // length of the running blend; 0 when none
  double speed;              // animation frames per frame
  uint8_t reverse;           // the shown slot plays backward
  uint8_t billboard;         // the local matrix leaves out the three rotations

 private:
  void RestartSlot(int slot);
  void StepSlot(int slot, bool backward);
  void MoveShapes(uint8_t keep_previous);
  // world := local x parent_matrix, or local itself without a parent.
  void ComposeWorld(const Mat4* parent_matrix);
};

// The local matrix from nine channel values: base x Scaling(c6, c7, c8) x
// RotationZ(c5) x RotationX(c4) x RotationY(c3) x Translation(c0, c1, c2);
// without the three rotations for a billboard.
Mat4& BuildPartMatrix(Mat4& out, const Mat4& base, const float (&c)[kAniChannelCount], uint8_t billboard);
