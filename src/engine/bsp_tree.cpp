// BSPTree: the loader, the sphere query, the leaf object lists and the
// collectors of the collision passes.
//
// File layout (little-endian): "BSP "; i32 P; P x {f32 nx, ny, nz, d; 8 bytes};
// i32 L; L x {i32 g; g x {i32 object id; i32 m; m x i32 face}}; i32 N;
// N x {i32 value; i32 front; i32 back; i32 leaf flag}.
// Every count is checked against the bytes left before anything is
// allocated, every node's indices against their tables, and the nodes
// reachable from the root for cycles (which also gives the depth that sizes
// the query's stack). Nodes shared by two parents are allowed.
#include "engine/bsp_tree.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "assets/binary_read.h"
#include "assets/collision_shape.h"
#include "engine/byte_cursor.h"
#include "engine/error_report.h"
#include "engine/file_reader.h"
#include "engine/task_object.h"
#include "engine/vector3.h"

BSPTree g_bsp;

namespace {

constexpr float kEps = kVecTolerance;
constexpr size_t kPlaneBytes = 24;
constexpr size_t kLeafMinBytes = 4;
constexpr size_t kGroupMinBytes = 8;
constexpr size_t kFaceBytes = 4;
constexpr size_t kNodeBytes = 16;

}  // namespace

BSPTree::BSPTree() { BSPTree::Clear(); }

void BSPTree::FreeTree() {
  plane_count = 0;
  planes.reset();
  leaf_count = 0;
  leaves.reset();
  static_counts.reset();
  dynamic_counts.reset();
  node_count = 0;
  nodes.reset();
  depth = 0;
  group_pool_.reset();
  face_pool_.reset();
  stack_.reset();
  stack_size_ = 0;
}

void BSPTree::Clear() {
  object_count = 0;
  for (TaskObject*& o : objects) o = nullptr;
  FreeTree();
}

void BSPTree::Release() { Clear(); }

// ---- loading ----

int BSPTree::LoadBSP(const char* path) {
  FreeTree();
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  if (!LoadFileBytes(path, bytes, size)) return 0;
  if (size < 4 || std::memcmp(bytes.get(), "BSP ", 4) != 0) {
    ShowError("BSPTree:LoadBSP/ファイルのタイプが違います。");
    return 0;
  }
  if (!ReadTree(bytes.get() + 4, size - 4, path) || !CheckNodes(path)) {
    FreeTree();
    return 0;
  }
  return 1;
}

int BSPTree::ReadTree(const uint8_t* data, size_t size, const char* path) {
  ByteCursor in(data, size);
  int32_t p;
  if (!in.ReadI32(p) || !in.Fits(p, kPlaneBytes)) return ReportBroken(path);
  planes.reset(new (std::nothrow) PlaneRecord[p > 0 ? p : 1]);
  if (!planes) {
    ShowError(kNoMemoryText);
    return 0;
  }
  plane_count = p;
  for (int i = 0; i < p; ++i) {
    PlaneRecord& r = planes[i];
    in.ReadF32(r.normal.x);
    in.ReadF32(r.normal.y);
    in.ReadF32(r.normal.z);
    in.ReadF32(r.d);
    in.Skip(8);
  }

  int32_t l;
  if (!in.ReadI32(l) || !in.Fits(l, kLeafMinBytes)) return ReportBroken(path);
  // A first walk over the leaves gives the numbers of groups and faces.
  int64_t total_groups = 0;
  int64_t total_faces = 0;
  {
    ByteCursor scan = in;
    for (int i = 0; i < l; ++i) {
      int32_t g;
      if (!scan.ReadI32(g) || !scan.Fits(g, kGroupMinBytes)) return ReportBroken(path);
      total_groups += g;
      for (int k = 0; k < g; ++k) {
        int32_t id, m;
        if (!scan.ReadI32(id) || !scan.ReadI32(m) || !scan.Fits(m, kFaceBytes)) return ReportBroken(path);
        scan.Skip(static_cast<size_t>(m) * kFaceBytes);
        total_faces += m;
      }
    }
  }
  leaves.reset(new (std::nothrow) Leaf[l > 0 ? l : 1]);
  static_counts.reset(new (std::nothrow) int[l > 0 ? l : 1]());
  dynamic_counts.reset(new (std::nothrow) int[l > 0 ? l : 1]());
  group_pool_.reset(new (std::nothrow) PolygonGroup[total_groups > 0 ? total_groups : 1]);
  face_pool_.reset(new (std::nothrow) int32_t[total_faces > 0 ? total_faces : 1]);
  if (!leaves || !static_counts || !dynamic_counts || !group_pool_ || !face_pool_) {
    ShowError(kNoMemoryText);
    return 0;
  }
  leaf_count = l;
  int64_t next_group = 0;
  int64_t next_face = 0;
  for (int i = 0; i < l; ++i) {
    Leaf& leaf = leaves[i];
    int32_t g;
    in.ReadI32(g);  // the walk above made sure every field is there
    leaf.group_count = g;
    leaf.groups = g > 0 ? &group_pool_[next_group] : nullptr;
    next_group += g;
    std::fill(std::begin(leaf.static_objects), std::end(leaf.static_objects), nullptr);
    std::fill(std::begin(leaf.dynamic_objects), std::end(leaf.dynamic_objects), nullptr);
    for (int k = 0; k < g; ++k) {
      PolygonGroup& group = leaf.groups[k];
      in.ReadI32(group.object_id);
      in.ReadI32(group.face_count);
      group.faces = &face_pool_[next_face];
      next_face += group.face_count;
      for (int f = 0; f < group.face_count; ++f) in.ReadI32(group.faces[f]);
    }
  }

  int32_t n;
  if (!in.ReadI32(n) || !in.Fits(n, kNodeBytes)) return ReportBroken(path);
  nodes.reset(new (std::nothrow) Node[n > 0 ? n : 1]);
  if (!nodes) {
    ShowError(kNoMemoryText);
    return 0;
  }
  node_count = n;
  for (int i = 0; i < n; ++i) {
    Node& node = nodes[i];
    in.ReadI32(node.value);
    in.ReadI32(node.front);
    in.ReadI32(node.back);
    in.ReadI32(node.leaf_flag);
  }
  return 1;
}

int BSPTree::CheckNodes(const char* path) {
  for (int i = 0; i < node_count; ++i) {
    const Node& node = nodes[i];
    if (node.leaf_flag) {
      if (node.value < 0 || node.value >= leaf_count) return ReportBroken(path);
    } else if (node.value < 0 || node.value >= plane_count || node.front < 0 || node.front >= node_count ||
               node.back < 0 || node.back >= node_count) {
      return ReportBroken(path);
    }
  }
  if (node_count == 0) {
    stack_size_ = 1;
    stack_.reset(new (std::nothrow) Pending[1]);
    return stack_ ? 1 : (ShowError(kNoMemoryText), 0);
  }
  // Depth-first from the root with colours: a grey child is a cycle. The
  // height of every finished node gives the depth.
  std::unique_ptr<uint8_t[]> colour(new (std::nothrow) uint8_t[node_count]());
  std::unique_ptr<int[]> height(new (std::nothrow) int[node_count]());
  std::unique_ptr<int[]> path_stack(new (std::nothrow) int[node_count]);
  if (!colour || !height || !path_stack) {
    ShowError(kNoMemoryText);
    return 0;
  }
  int top = 0;
  path_stack[top++] = 0;
  colour[0] = 1;
  while (top > 0) {
    const int at = path_stack[top - 1];
    const Node& node = nodes[at];
    if (node.leaf_flag) {
      height[at] = 0;
      colour[at] = 2;
      --top;
      continue;
    }
    bool descended = false;
    for (const int child : {node.front, node.back}) {
      if (colour[child] == 1) return ReportBroken(path);
      if (colour[child] == 0) {
        colour[child] = 1;
        path_stack[top++] = child;  // each node is pushed once: the stack holds node_count
        descended = true;
        break;
      }
    }
    if (descended) continue;
    height[at] = 1 + std::max(height[node.front], height[node.back]);
    colour[at] = 2;
    --top;
  }
  depth = height[0];
  // One pending sibling per level on the way down, and the node in hand.
  stack_size_ = depth + 2;
  stack_.reset(new (std::nothrow) Pending[stack_size_]);
  if (!stack_) {
    ShowError(kNoMemoryText);
    return 0;
  }
  return 1;
}

// ---- object table and leaf lists ----

void BSPTree::AddObject(TaskObject* object) {
  if (object_count >= kMaxObjects) return;
  objects[object_count++] = object;
}

TaskObject* BSPTree::GetObject(int i) const { return i >= 0 && i < object_count ? objects[i] : nullptr; }

int BSPTree::AddStaticObject(int leaf, TaskObject* object) {
  if (leaf < 0 || leaf >= leaf_count || static_counts[leaf] >= kMaxStatic) return 0;
  leaves[leaf].static_objects[static_counts[leaf]++] = object;
  return 1;
}

int BSPTree::AddDynamicObject(int leaf, TaskObject* object) {
  if (leaf < 0 || leaf >= leaf_count || dynamic_counts[leaf] >= kMaxDynamic) return 0;
  leaves[leaf].dynamic_objects[dynamic_counts[leaf]++] = object;
  return 1;
}

void BSPTree::ClearDynamicObjects() {
  for (int i = 0; i < leaf_count; ++i) dynamic_counts[i] = 0;
}

// ---- queries ----

void BSPTree::GetLeaves(const Vec3& centre, float radius, int* out, int* count) const {
  *count = 0;
  if (node_count <= 0 || !stack_) return;
  // Depth first, the child to visit second pushed first; the query ends once
  // 32 leaves are out (more would be dropped anyway).
  int top = 0;
  stack_[top++] = {0, centre};
  while (top > 0) {
    const Pending at = stack_[--top];
    const Node& node = nodes[at.node];
    if (node.leaf_flag) {
      out[(*count)++] = node.value;
      if (*count >= kMaxLeavesOut) return;
      continue;
    }
    const PlaneRecord& plane = planes[node.value];
    const double e = static_cast<double>(plane.normal.x) * at.centre.x +
                     static_cast<double>(plane.normal.y) * at.centre.y +
                     static_cast<double>(plane.normal.z) * at.centre.z + plane.d;
    const double r = radius;
    if (top + 2 > stack_size_) return;  // cannot happen with the depth found at load
    if (e - r > kEps) {
      stack_[top++] = {node.front, at.centre};
    } else if (e + r < -kEps) {
      stack_[top++] = {node.back, at.centre};
    } else {
      // Straddling: the side of the centre first, then the other side with
      // the centre moved by r across the plane.
      Vec3 step;
      Vec3Scale(step, plane.normal, radius);
      Vec3 moved;
      if (e > 0.0) {
        Vec3Sub(moved, at.centre, step);
        stack_[top++] = {node.back, moved};
        stack_[top++] = {node.front, at.centre};
      } else {
        Vec3Add(moved, at.centre, step);
        stack_[top++] = {node.front, moved};
        stack_[top++] = {node.back, at.centre};
      }
    }
  }
}

void BSPTree::CollectObjects(const int* leaf_list, int count, TaskObject** out, int* out_count, int capacity) const {
  *out_count = 0;
  auto take = [&](TaskObject* o) {
    if (!o || !o->active || *out_count >= capacity) return;
    if (std::find(out, out + *out_count, o) != out + *out_count) return;
    out[(*out_count)++] = o;
  };
  for (int i = 0; i < count; ++i) {
    const int l = leaf_list[i];
    if (l < 0 || l >= leaf_count) continue;
    for (int k = 0; k < static_counts[l]; ++k) take(leaves[l].static_objects[k]);
  }
  for (int i = 0; i < count; ++i) {
    const int l = leaf_list[i];
    if (l < 0 || l >= leaf_count) continue;
    for (int k = 0; k < dynamic_counts[l]; ++k) take(leaves[l].dynamic_objects[k]);
  }
}

void BSPTree::CollectPolygonGroups(const int* leaf_list, int count, GroupEntry* out, int* out_count,
                                   int capacity) const {
  *out_count = 0;
  for (int i = 0; i < count; ++i) {
    const int l = leaf_list[i];
    if (l < 0 || l >= leaf_count) continue;
    const Leaf& leaf = leaves[l];
    for (int k = 0; k < leaf.group_count; ++k) {
      const PolygonGroup& group = leaf.groups[k];
      GroupEntry* entry = nullptr;
      for (int e = 0; e < *out_count; ++e) {
        if (out[e].object_id == group.object_id) {
          entry = &out[e];
          break;
        }
      }
      if (entry) {
        const int before = entry->face_count;
        for (int f = 0; f < group.face_count && entry->face_count < kMaxGroupFaces; ++f) {
          const int face = group.faces[f];
          if (std::find(entry->faces, entry->faces + before, face) == entry->faces + before) {
            entry->faces[entry->face_count++] = face;
          }
        }
      } else if (*out_count < capacity) {
        GroupEntry& fresh = out[(*out_count)++];
        fresh.object_id = group.object_id;
        fresh.face_count = std::min(group.face_count, kMaxGroupFaces);
        std::copy(group.faces, group.faces + fresh.face_count, fresh.faces);
      }
    }
  }
}

int BSPTree::RegisterObject(TaskObject* object) {
  if (!object || object->active != 1 || object->volume_count <= 0 || !object->volumes || !object->base_sphere ||
      object->bsp_excluded) {
    return 1;
  }
  int found[kMaxLeavesOut];
  int n = 0;
  GetLeaves(object->volumes[0].world_centre, object->base_sphere->world_radius, found, &n);
  // All or nothing: a leaf reached twice needs two places.
  for (int i = 0; i < n; ++i) {
    const int need = static_cast<int>(std::count(found, found + n, found[i]));
    if (static_counts[found[i]] + need > kMaxStatic) return 0;
  }
  for (int i = 0; i < n; ++i) AddStaticObject(found[i], object);
  return 1;
}
