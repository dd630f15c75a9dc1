#pragma once
// The one binary space partition tree of the loaded stage, read from a
// "BSP " file. It answers which leaves a sphere touches; each leaf carries
// polygon groups (which faces of which level object lie in it) for the
// stage collision pass, a static list of up to 32 objects (items, jump pads,
// retry points, filled once after loading) and a dynamic list of up to 16
// (walking enemies, refilled every frame). The tree also holds the object
// table of up to 1000 stage objects the polygon groups name by index; the
// stage's object factory fills it before the file is read. Main thread only;
// no query allocates.
#include <cstdint>
#include <memory>

#include "platform/matrix.h"

class TaskObject;

class BSPTree {
 public:
  static constexpr int kMaxObjects = 1000;
  static constexpr int kMaxStatic = 32;
  static constexpr int kMaxDynamic = 16;
  static constexpr int kMaxLeavesOut = 32;   // leaves one query delivers
  static constexpr int kMaxGroupFaces = 16;  // faces of one merged polygon group

  struct PlaneRecord {  // 24 bytes in the file: normal, d, 8 bytes not used
    plat::Vec3 normal;
    float d;
  };
  struct Node {         // 16 bytes in the file
    int32_t value;      // inner node: plane index; leaf node: leaf index
    int32_t front;      // child on the positive side of the plane
    int32_t back;       // child on the negative side
    int32_t leaf_flag;  // nonzero: a leaf node
  };
  struct PolygonGroup {
    int32_t object_id;  // index into the object table
    int32_t face_count;
    int32_t* faces;  // faces of that object's first volume
  };
  struct Leaf {
    int group_count;
    PolygonGroup* groups;
    TaskObject* static_objects[kMaxStatic];
    TaskObject* dynamic_objects[kMaxDynamic];
  };
  // One entry of the polygon groups collected over several leaves.
  struct GroupEntry {
    int object_id;  // -1: struck out by the collision pass
    int face_count;
    int faces[kMaxGroupFaces];  // -1: struck out
  };

  BSPTree();
  virtual ~BSPTree() = default;
  BSPTree(const BSPTree&) = delete;
  BSPTree& operator=(const BSPTree&) = delete;

  // No planes, leaves or nodes; an empty object table.
  virtual void Clear();
  // Reads planes, leaves and nodes; the object table is left as it is.
  // 0 on failure with the tree holding no planes, leaves or nodes: a missing
  // file (the reader's message), a wrong magic
  // ("BSPTree:LoadBSP/ファイルのタイプが違います。") or a broken file (counts
  // that do not fit, an index outside its table, a cycle of nodes:
  // "<path>が壊れています。").
  int LoadBSP(const char* path);
  // Frees everything and empties the object table (the objects belong to the
  // task manager).
  void Release();

  void AddObject(TaskObject* object);  // ignored once 1000 are stored
  TaskObject* GetObject(int i) const;  // none outside [0, object_count)
  // The leaves a sphere touches, in the order reached, repeats included, at
  // most 32.
  void GetLeaves(const plat::Vec3& centre, float radius, int* out, int* count) const;
  int AddStaticObject(int leaf, TaskObject* object);   // 0 when its 32 places are taken
  int AddDynamicObject(int leaf, TaskObject* object);  // 0 when its 16 places are taken
  void ClearDynamicObjects();
  // The distinct objects with a nonzero `active` in the static, then the
  // dynamic lists of the leaves; at most `capacity`.
  void CollectObjects(const int* leaf_list, int count, TaskObject** out, int* out_count, int capacity) const;
  // The polygon groups of the leaves merged by object id in first-seen
  // order; a merge appends the faces the entry did not hold before it, up to
  // 16 per entry; at most `capacity` entries.
  void CollectPolygonGroups(const int* leaf_list, int count, GroupEntry* out, int* out_count, int capacity) const;
  // Puts an object whose `active` is 1, with volumes and a base sphere and
  // not excluded, into the static list of every leaf its sphere touches
  // (centre of volume 0, radius of the base sphere). 0, adding nothing, when
  // a leaf has no room for it; 1 otherwise (also for an object it skips).
  int RegisterObject(TaskObject* object);

  int object_count;
  TaskObject* objects[kMaxObjects];
  int plane_count;
  std::unique_ptr<PlaneRecord[]> planes;
  int leaf_count;
  std::unique_ptr<Leaf[]> leaves;
  std::unique_ptr<int[]> static_counts;   // one per leaf
  std::unique_ptr<int[]> dynamic_counts;  // one per leaf
  int node_count;
  std::unique_ptr<Node[]> nodes;  // node 0 is the root
  int depth;                      // inner nodes on the longest path from the root

 private:
  struct Pending {
    int node;
    plat::Vec3 centre;
  };
  void FreeTree();
  int ReadTree(const uint8_t* data, size_t size, const char* path);
  int CheckNodes(const char* path);

  std::unique_ptr<PolygonGroup[]> group_pool_;  // every leaf's groups
  std::unique_ptr<int32_t[]> face_pool_;        // every group's faces
  std::unique_ptr<Pending[]> stack_;            // the query's work stack, sized at load
  int stack_size_;
};

// The program's one stage tree.
extern BSPTree g_bsp;
