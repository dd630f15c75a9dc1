// Loading a MOD2 layer, copying and releasing a part, links and joint sets.
#include <cstdio>
#include <cstring>

#include "assets/binary_read.h"
#include "assets/collision_shape.h"
#include "assets/model_part.h"
#include "engine/error_report.h"
#include "engine/file_reader.h"

namespace {

constexpr int64_t kVertexBytes = 40;
constexpr int64_t kJointSetHeaderBytes = 8;   // id, n
constexpr int64_t kJointVertexBytes = 2 + 12; // group index, rest position
// A material without a name or polygons: terminator, two flags, colour, count.
constexpr int64_t kSmallestMaterialBytes = 1 + 1 + 1 + 4 + 4;
constexpr int64_t kIndexBytes = 4;

int ReadVec3(FileReader& r, Vec3& v) { return ReadF32(r, &v.x) && ReadF32(r, &v.y) && ReadF32(r, &v.z); }

// Joint sets of one kind; every group index must name a group of the layer.
int ReadJointSets(FileReader& r, int32_t groups, std::vector<JointSet>& out) {
  int32_t count;
  // The count is tested against the rest of the file before the resize, so a damaged count cannot
  // ask for a huge allocation.
  if (!ReadI32(r, &count) || !CountFits(r, count, kJointSetHeaderBytes)) return 0;
  out.resize(static_cast<size_t>(count));
  for (JointSet& s : out) {
    if (!ReadI32(r, &s.id) || !ReadI32(r, &s.count) || !CountFits(r, s.count, kJointVertexBytes)) return 0;
    s.groups.resize(static_cast<size_t>(s.count));
    s.rest.resize(static_cast<size_t>(s.count));
    // The file stores all group indices of a set first and then all its rest positions, so the two
    // loops cannot be merged.
    for (uint16_t& g : s.groups)
      if (!ReadU16(r, &g) || g >= groups) return 0;
    for (Vec3& p : s.rest)
      if (!ReadVec3(r, p)) return 0;
  }
  return 1;
}

// The field order is the file's: 4 bytes of group, 12 of position, 12 of normal, 4 each for u, v
// and colour, together the 40 of kVertexBytes.
int ReadVertex(FileReader& r, Mod2Vertex& v) {
  return ReadI32(r, &v.group) && ReadVec3(r, v.position) && ReadVec3(r, v.normal) && ReadF32(r, &v.u) &&
         ReadF32(r, &v.v) && ReadU32(r, &v.colour);
}

void ReportPath(const char* format, const char* path) {
  char text[320];
  // A message longer than the buffer is cut off, not written past its end.
  std::snprintf(text, sizeof text, format, path);
  ShowError(text);
}

}  // namespace

// The constructor relies on this for the plain members, which have no initialisers, so a new
// member must be set here too. Attached shapes are only forgotten, since the caller owns them.
void CModelPart::Reset() {
  owner = 1;
  loaded = 0;
  plat::MatIdentity(world);
  plat::MatIdentity(local);
  materials.reset();
  material_count = 0;
  mesh.reset();
  children.clear();
  parent = nullptr;
  light_mode = 0;
  dynamic = 0;
  last_alpha = -1;
  centre = Vec3{0.0f, 0.0f, 0.0f};
  file_radius = 0.0f;
  radius = 0.0f;
  shapes = nullptr;
  shape_count = 0;
  joints.reset();
  animation_on = 0;
  current_slot = 0;
  for (AniSlot& s : slots) {
    s.animation.reset();
    s.part_index = 0;
    s.clock = 0.0;
    for (int c = 0; c < kAniChannelCount; ++c) {
      s.cursors[c] = CAniCursor{};
      // The rest value gives a slot that has played nothing neutral channel values.
      s.cursors[c].value = AniRestValue(c);
    }
    s.finished = 0;
    plat::MatIdentity(s.base);
  }
  blend_frames = 0;
  speed = 1.0;
  reverse = 0;
  billboard = 0;
}

void CModelPart::Release() { Reset(); }

int CModelPart::LoadMod2(const char* path, int layer) {
  Release();
  FileReader r;
  if (!r.OpenBinary(path)) return 0;
  char magic[4];
  if (!r.Read(magic, sizeof magic)) return ReportBroken(r.path);
  if (std::memcmp(magic, "MOD2", 4) != 0) {
    ReportPath(std::memcmp(magic, "MODF", 4) == 0 ? "%sは古いMODファイルです。" : "%sはMOD2ファイルではありません。", r.path);
    return 0;
  }
  if (!ReadLayer(r, layer)) return 0;
  r.Close();
  // Lit with the identity world of the reset and the lights current now.
  if (light_mode != 3 && !LightVertices()) {
    Release();
    return 0;
  }
  return 1;
}

// The reader must stand just behind the four magic bytes, because the layer count is read from
// there and the seek to the offset entry is relative.
int CModelPart::ReadLayer(FileReader& r, int layer) {
  int32_t layers;
  if (!ReadI32(r, &layers)) return ReportBroken(r.path);
  if (layer < 0 || layer >= layers) {
    ShowError("読み込むレイヤー番号が総数より多いです。");
    return 0;
  }
  // Offsets are absolute; this layer's is `layer` entries further on.
  if (!CountFits(r, static_cast<int64_t>(layer) + 1, 4)) return ReportBroken(r.path);
  // The offset table starts at byte 8, after magic and layer count, so the entry of layer 2 is at
  // 8 + 2 x 4 = 16.
  r.Seek(static_cast<long>(layer) * 4, SEEK_CUR);
  int32_t offset;
  if (!ReadI32(r, &offset) || offset < 0 || offset > r.stream->Size()) return ReportBroken(r.path);
  r.Seek(offset, SEEK_SET);

  // Released only now: a wrong layer number or offset, when this is called directly, leaves the
  // part as it was.
  Release();
  // For damaged data only. Where the mesh or a material fails, the part is just released, as those
  // report their own errors.
  auto fail = [this, &r]() {
    Release();
    return ReportBroken(r.path);
  };
  int32_t m, i, g;
  if (!ReadI32(r, &m) || !ReadI32(r, &i) || !ReadI32(r, &g) || !ReadI32(r, &light_mode) ||
      !ReadVec3(r, centre) || !ReadF32(r, &file_radius))
    return fail();
  radius = file_radius;
  // Counts are checked against what the file can still hold before anything
  // is made for them. Groups have no record of their own: each must at least
  // be named by a vertex, which takes more than a byte.
  if (!CountFits(r, m, kSmallestMaterialBytes) || !CountFits(r, i, kIndexBytes) || !CountFits(r, g, 1)) return fail();
  auto sets = std::make_shared<JointSets>();
  if (!ReadJointSets(r, g, sets->child_sets) || !ReadJointSets(r, g, sets->parent_sets)) return fail();
  // Until ResolveJointSets runs, -1 makes StitchJoints skip each set.
  sets->partners.assign(sets->parent_sets.size(), -1);
  // Worked out before the move below, after which the pointer is empty.
  const bool any_sets = !sets->child_sets.empty() || !sets->parent_sets.empty();
  if (any_sets) joints = std::move(sets);
  dynamic = any_sets || light_mode == 1 ? 1 : 0;

  int32_t v;
  if (!ReadI32(r, &v) || !CountFits(r, v, kVertexBytes)) return fail();
  mesh = std::make_shared<CMeshBuffer>();
  if (!mesh->Create(v, i, g, dynamic)) {
    Release();
    return 0;
  }
  std::vector<Mod2Vertex> file_vertices(static_cast<size_t>(v));
  // The group is checked here because AddToGroup files each vertex under it later.
  for (Mod2Vertex& fv : file_vertices)
    if (!ReadVertex(r, fv) || fv.group < 0 || fv.group >= g) return fail();
  if (!mesh->SetVertices(0, v, file_vertices.data())) {
    Release();
    return 0;
  }
  // A full group has been reported; its vertex stays out and loading goes on.
  for (int32_t k = 0; k < v; ++k) mesh->AddToGroup(k, file_vertices[static_cast<size_t>(k)]);

  materials = std::make_unique<CMaterial[]>(static_cast<size_t>(m));
  material_count = m;
  // One index position is handed from material to material through the shared index buffer.
  int position = 0;
  for (int32_t k = 0; k < m; ++k) {
    if (!materials[static_cast<size_t>(k)].Read(r, mesh.get(), i, &position)) {
      Release();
      return 0;
    }
  }
  if (!mesh->FinishIndices()) {
    Release();
    return 0;
  }
  owner = 1;
  // Set last, so a failure on the way leaves the part marked empty.
  loaded = 1;
  return 1;
}

void CModelPart::CopyFrom(const CModelPart& o) {
  // Releasing first would wipe the source if a part were copied onto itself.
  if (&o == this) return;
  Release();
  owner = 0;
  loaded = o.loaded;
  material_count = o.material_count;
  if (material_count > 0) {
    materials = std::make_unique<CMaterial[]>(static_cast<size_t>(material_count));
    for (int32_t k = 0; k < material_count; ++k) materials[static_cast<size_t>(k)].CopyFrom(o.materials[static_cast<size_t>(k)]);
  }
  world = o.world;
  local = o.local;
  mesh = o.mesh;
  // These still point into the source's hierarchy; animating the copy before relinking would move
  // the source's children.
  children = o.children;
  parent = o.parent;
  light_mode = o.light_mode;
  centre = o.centre;
  file_radius = o.file_radius;
  radius = o.radius;
  dynamic = o.dynamic;
  last_alpha = o.last_alpha;
  animation_on = o.animation_on;
  current_slot = o.current_slot;
  billboard = o.billboard;
  // The source's collision volumes stay the source's: a copy gets its own.
  const AniSlot& shown = o.slots[o.current_slot];
  // Comes after the materials, slot number and billboard flag, which the Restart inside it uses.
  // The slots are empty after the release, so nothing is blended, and the local matrix is rebuilt
  // at the start frame.
  if (shown.animation) SetAnimation(shown.animation, shown.part_index, 0);
  joints = o.joints;
}

// Links one way only: the child's parent pointer is set separately by SetParent. The child is not
// owned, and adding it twice would animate it twice a frame.
void CModelPart::AddChild(CModelPart* child) {
  if (child != nullptr) children.push_back(child);
}

int CModelPart::FindChildJointSet(int id) const {
  if (!joints) return -1;
  // With duplicate ids the first set wins.
  for (size_t k = 0; k < joints->child_sets.size(); ++k)
    if (joints->child_sets[k].id == id) return static_cast<int>(k);
  return -1;
}

// Call it after SetParent and once the parent is loaded. The partners lie in the joint sets shared
// between copies, so the result holds for all of them.
void CModelPart::ResolveJointSets() {
  if (!joints || joints->parent_sets.empty()) return;
  for (size_t k = 0; k < joints->parent_sets.size(); ++k) {
    const int partner = parent != nullptr ? parent->FindChildJointSet(joints->parent_sets[k].id) : -1;
    if (partner < 0) ShowErrorHr(0, "親側に対応する番号のスキニング頂点セットがありません。");
    joints->partners[k] = partner;
  }
}

void CModelPart::AttachShapes(int count, CollisionShape* s) {
  shapes = count > 0 ? s : nullptr;
  shape_count = count > 0 && s != nullptr ? count : 0;
}

// Starts from the file radius each time, so repeated calls do not multiply: file radius 2 with
// factors 1, 3 and 2 gives 6, however often it is set.
void CModelPart::SetBoundScale(float sx, float sy, float sz) {
  float m = sx;
  if (sy > m) m = sy;
  if (sz > m) m = sz;
  radius = file_radius * m;
}

int CModelPart::LightVertices() {
  // An empty part counts as success, so LoadMod2 can call this only after ReadLayer has set the
  // loaded flag.
  if (!loaded || !mesh) return 1;
  mesh->LightAll(world, 0);
  return mesh->Upload(0);
}
