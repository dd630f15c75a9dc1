#pragma once
// The abstract base of every 3D object the task manager runs: scenery and
// shadows, the player and its ghost, the broom, enemies, items, jump pads,
// retry points, effects and the camera. It carries what the task manager and
// the collision passes need: the task type and list links, position and
// rotation, a state number, activity and drawing flags, the collision volumes
// with their base sphere, the hit list of the swept passes, the contact list
// of the resolution in progress, the BSP leaves touched and a vertical ground
// probe that places the shadow.
//
// Construction: a virtual call in a constructor never reaches the derived
// class, so every constructor calls its own class's Clear, every derived
// Clear starts with its base's, and destructors free what Release frees
// without virtual calls.
#include <cstdint>

#include "engine/bsp_tree.h"
#include "platform/matrix.h"

class CollisionShape;
class Task;
class TaskObject;

// One entry of the hit list, sorted by time of impact.
struct HitRecord {
  float time = 10000.0f;           // time of the hit within the sweep; 10000.0: the test gave none
  int own_volume = 0;              // index of this object's volume
  TaskObject* other = nullptr;     // the other object (a stage hit: the stage object owning the faces)
  int other_volume = 0;            // index of the other object's volume; 0 for stage faces
  plat::Vec3 hit_normal = {0.0f, 0.0f, 0.0f};  // contact normal (or a push-out vector); zero when none
  float plane_d = 0.0f;            // d of the contact plane normal . p + d = 0; 0 when none
  int group = -1;                  // polygon group of a stage hit in the pass's list; -1 for object hits
  int face = -1;                   // face of a stage hit; -1 for object hits and hits without one face
};

class TaskObject {
 public:
  static constexpr int kMaxHits = 8;
  static constexpr int kMaxContacts = 8;
  static constexpr int kMaxLeaves = 32;

  TaskObject();
  virtual ~TaskObject();
  TaskObject(const TaskObject&) = delete;
  TaskObject& operator=(const TaskObject&) = delete;

  // Virtual operations, in the order the derived classes know them.
  virtual void Clear();    // resets the members to their values after Clear
  virtual void Release();  // frees owned volumes and the base sphere, then Clear
  // Takes over the source's placement, flags and probe settings; its volumes
  // and base sphere become new copies owned by this object. `active` stays.
  virtual void Copy(const TaskObject& source);
  virtual void CheckStageHit();  // the stage collision pass
  virtual void Relight() {}
  // 1 when the base sphere exists and overlaps `volume`. Derived classes
  // override it to refuse hits.
  virtual int CheckHitBase(const CollisionShape* volume);
  virtual void OnHit(int hit_index) { (void)hit_index; }
  virtual void UndoMove() {}
  virtual void ReapplyMatrix() { SetMoved(); }  // placed again in the same sweep
  virtual void ApplyMatrix() { SetMoved(); }    // placed, starting a new sweep
  virtual void SetPoint(float x, float y, float z);
  virtual void SetPoint(const plat::Vec3& p);
  virtual void SetRotation(float x, float y, float z);
  virtual void SetRotation(const plat::Vec3& r);
  virtual int Move() = 0;  // one frame of behaviour; 0 aborts the task manager's update
  virtual int Draw() = 0;  // draws the object; 0 aborts the frame's drawing
  virtual void SetState(int n) { state = n; }
  virtual void UpdatePose();
  // Codes of the broadcasts: 1000 back home, 2001 remember visibility,
  // 2000 restore it.
  virtual void OnMessage(int code) { (void)code; }
  virtual void RefreshBillboard() {}
  // Places and queues the shadow. pass 1: first placement at the stage
  // start; pass 0: every frame. 0 ends the shadow walk of the list.
  virtual int DrawShadow(int pass) {
    (void)pass;
    return 1;
  }
  // 1 while the camera follows its camera path (it then skips the stage pass).
  virtual int IsDemoMode() { return 0; }
  // The camera's queries of the snowfall: the eye's movement since the last
  // frame in view coordinates (none here), and 1 while it replays a
  // recording (never here).
  virtual void GetEyeMotion(plat::Vec3& out) { out = plat::Vec3{0.0f, 0.0f, 0.0f}; }
  virtual int IsReplayMode() { return 0; }

  void SetMoved() { moved = 1; }
  uint8_t IsActive() const { return active; }
  // A 1 on an object whose state is not 0 also calls SetState(0).
  void SetActive(uint8_t a);
  // view_depth := the view-space depth of `position` under the camera view.
  void CalcViewDepth();

  void SetColAutoDelete(uint8_t on) { is_col_auto_delete = on; }
  // Installs `n` volumes: copies of `shapes` (owned) with is_col_auto_delete
  // set, else `shapes` itself (borrowed). Volume i continues the sweep of the
  // old volume i. The base sphere then rotates like volume 0. n <= 0
  // installs no volumes.
  void SetCollision(int n, CollisionShape* shapes);
  // Installs the base sphere: a copy (owned) or `shape` itself (borrowed),
  // continuing the old base sphere's sweep. A non-sphere is reported and
  // installed all the same.
  void SetBaseCollision(CollisionShape* shape);
  // Adopt volumes the caller allocated (new[] / new), owned from then on.
  // Only with is_col_auto_delete set; otherwise reported and ignored.
  void DirectSetCollision(int n, CollisionShape* shapes);
  void DirectSetBaseCollision(CollisionShape* shape);

  int GetCollisionKind(int i) const;  // 1 sphere, 2 mesh; 0 without such a volume
  int IsCollisionValid() const { return 1; }
  int GetHitAttribute(const HitRecord& hit) const;     // code of the other object's volume
  int GetOwnHitAttribute(const HitRecord& hit) const;  // code of the own volume
  // v - n (n . v): v projected onto the plane of the unit normal n.
  plat::Vec3 GetShaeiVect(const plat::Vec3& n, const plat::Vec3& v) const;

  void AddContact(const plat::Vec3& normal, TaskObject* object);  // a ninth is dropped
  void ClearContacts() { contact_count = 0; }
  int IsContactObject(const TaskObject* object) const;
  // Copies, in list order, every contact normal n with n . v < 0.0005 to
  // `out` (room for kMaxContacts) and returns how many.
  int GetContactNormals(const plat::Vec3& v, plat::Vec3* out) const;

  // Tests this object's volumes from volume_cursor on against `own` (each
  // as the first volume of CheckHit). At a hit: its index in `other_index`,
  // the cursor past it, non-zero. None left: the cursor back at 0, 0.
  int NextVolumeHit(const CollisionShape& own, int* other_index, float* time, plat::Vec3* normal,
                    float* plane_d);

  // ---- collision passes and hit resolution (task_object_hits.cpp) ----
  static constexpr int kMaxStageGroups = 127;   // polygon groups of one stage pass
  static constexpr int kMaxStageObjects = 128;  // leaf objects of one stage pass (the player's)

  // The work lists of one stage pass, kept on its stack for its resolution.
  struct StageWork {
    BSPTree::GroupEntry groups[kMaxStageGroups];
    int group_count = 0;
    TaskObject* objects[kMaxStageObjects];
    int object_count = 0;
  };

  // The object pass against a task list (head: its first object) and its
  // resolution. Nothing without volumes, collisions, a base sphere or a list.
  // The result is always 1.
  int CheckObjectHit(TaskObject* list_head);
  // Inserts a record into the hit list, ascending by time. A time that is no
  // number counts as +inf; into a full list the 8 earliest stay.
  void InsertHit(const HitRecord& hit);
  // leaf_count := 0, then the BSP leaves touched by the base sphere's radius
  // around volume 0's world centre.
  void FindLeaves();
  // The face-list test of this (stage) object's volume 0 against `own`.
  int CheckFaceList(const int* faces, int count, const CollisionShape& own, int* face, float* time,
                    plat::Vec3* normal, float* plane_d) const;
  // The resolutions, each handing the records to OnHit in order and starting
  // over after every response that moved the object.
  void ResolveStageHits(StageWork& work);
  void RebuildStageHits(StageWork& work);
  void ResolveObjectHits(TaskObject* list_head);
  void RebuildObjectHits(TaskObject* list_head);
  // The pair of record `index` tested again, the record's normal as hint.
  int RetestHit(int index, float* time, plat::Vec3* normal, float* plane_d, const plat::Vec3* hint);

  // The ground probe against the scenery list: a segment from 0.2 above
  // `position` down by probe_length; sets ground_tilt and ground_offset
  // (100.0 when no ground was found).
  void CheckShadowGround(TaskObject* scenery_head);
  void UpdateShadowGround(TaskObject* scenery_head);  // the probe, only with probe_every_frame

  uint8_t task_type;             // task list 1..8; 0 = none
  TaskObject* prev;              // links of the task manager's list (or its shadow queue)
  TaskObject* next;
  uint8_t registered;            // set by the task manager while the object is listed
  uint8_t moved;                 // set by SetMoved; hit resolution reads it after every OnHit
  uint8_t bsp_excluded;          // never put into BSP leaf object lists
  plat::Vec3 position = {0.0f, 0.0f, 0.0f};  // world position; set by the derived class's Clear
  plat::Vec3 rotation;           // radians about x, y, z
  uint8_t owns_resources;        // 1: loaded its own resources; 0: a copy sharing its source's
  uint8_t translucent;           // drawn in the translucent pass
  uint8_t is_col_auto_delete;    // owns its volumes: copies what it is handed, frees them in Release
  uint8_t active;                // 0 off, 1 on, 2 dormant (moves, is neither drawn nor collided)
  uint8_t alpha_mode;            // blend mode of the translucent pass
  int state;                     // state number
  float view_depth = 0.0f;       // view-space depth of position (CalcViewDepth); not reset
  uint8_t collides;              // takes part in collision passes
  int volume_count;              // entries of volumes
  int volume_cursor;             // position of NextVolumeHit
  CollisionShape* volumes;       // collision volumes; owned with is_col_auto_delete
  CollisionShape* base_sphere;   // base sphere; owned like the volumes
  int hit_count;                 // records in hits
  HitRecord hits[kMaxHits];      // ascending by time
  int retest_limit;              // retests after an OnHit (the player: 1)
  uint8_t casts_shadow;          // has a shadow: probed and asked to DrawShadow
  uint8_t probe_every_frame;     // the ground probe runs every frame, not only at the stage start
  float probe_length;            // units below the probe start
  plat::Vec3 ground_tilt;        // angles tilting the up axis onto the ground normal
  float ground_offset;           // ground height relative to the probe start; 100.0: none found
  uint8_t contact_count;         // entries of the contact list
  plat::Vec3 contact_normals[kMaxContacts];
  TaskObject* contact_objects[kMaxContacts] = {};  // only the first contact_count count; not reset
  int leaves[kMaxLeaves] = {};   // BSP leaves touched (the stage pass fills them); not reset
  int leaf_count = 0;            // entries of leaves; not reset
  uint8_t owner_keeps;           // the owner keeps it: Task::Release never deletes it

 private:
  friend class Task;
  // Frees the owned volumes and base sphere (only drops borrowed ones) and
  // forgets both. Not virtual: the destructor uses it too.
  void DropVolumes();

  uint8_t task_list_ = 0;        // the list the task manager linked it into (its type at SetTask)
  // The task manager's chain of objects the BSP leaves refused (it deletes
  // them at its Release); not reset by Clear.
  TaskObject* bsp_refused_next_ = nullptr;

  // Steps 3 and 4 of the stage pass over the work lists; the object pass.
  void CollectStageHits(StageWork& work);
  void CollectObjectHits(TaskObject* list_head, bool skip_contacts);
  // Every hit of each own volume against the volumes of `o`, in the order
  // NextVolumeHit walks them, into the hit list.
  void CollectVolumeHits(TaskObject* o);
};
