// TaskObject: the collision passes and the resolution of their hits.
//
// The stage pass sweeps the object's volumes against the level faces of the
// BSP leaves its base sphere touches and, for the player, against the
// objects listed in those leaves; the object pass sweeps them against every
// object of one task list. Each pass collects hit records sorted by time,
// then hands them to OnHit one by one. A handler that moves the object
// (ReapplyMatrix or ApplyMatrix set `moved`) makes the resolution rebuild the
// list from the new placement and start over, within a limit of responses.
// The work lists live on the pass's stack; nothing is allocated.
#include <cmath>
#include <limits>

#include "assets/collision_shape.h"
#include "engine/bsp_tree.h"
#include "engine/sorted_insert.h"
#include "engine/task_object.h"
#include "engine/vector3.h"

namespace {

constexpr float kStuck = CollisionShape::kStuckTime;
constexpr int kMaxResponses = 8;  // the ninth moving response ends the resolution

bool HasVolumes(const TaskObject& o) { return o.volumes && o.volume_count > 0; }

}  // namespace

// ---- the hit list ----

void TaskObject::InsertHit(const HitRecord& hit) {
  HitRecord record = hit;
  // A time that is no number would make the order meaningless: it goes last.
  if (std::isnan(record.time)) record.time = std::numeric_limits<float>::infinity();
  const int at = SortedInsertIndex(hit_count, record.time, [this](int i) { return hits[i].time; });
  if (hit_count < kMaxHits) {
    InsertAtIndex(hits, hit_count, at, record);
    return;
  }
  // Full: the latest of the nine goes.
  if (at >= kMaxHits) return;
  int kept = kMaxHits - 1;
  InsertAtIndex(hits, kept, at, record);
}

void TaskObject::FindLeaves() {
  leaf_count = 0;
  if (!HasVolumes(*this) || !base_sphere) return;
  g_bsp.GetLeaves(volumes[0].world_centre, base_sphere->world_radius, leaves, &leaf_count);
}

int TaskObject::CheckFaceList(const int* faces, int count, const CollisionShape& own, int* face, float* time,
                              Vec3* normal, float* plane_d) const {
  if (!HasVolumes(*this)) return 0;
  return volumes[0].CheckFaceListHit(faces, count, own, face, time, normal, plane_d);
}

int TaskObject::RetestHit(int index, float* time, Vec3* normal, float* plane_d, const Vec3* hint) {
  const HitRecord& r = hits[index];
  const TaskObject* o = r.other;
  if (!o || !HasVolumes(*o) || r.other_volume < 0 || r.other_volume >= o->volume_count) return 0;
  if (!HasVolumes(*this) || r.own_volume < 0 || r.own_volume >= volume_count) return 0;
  return o->volumes[r.other_volume].CheckHit(volumes[r.own_volume], time, normal, plane_d, hint);
}

// ---- the stage pass ----

void TaskObject::CheckStageHit() {
  // An object without a base sphere has no leaves and no broad phase: it
  // takes no part.
  if (volume_count <= 0 || !collides || !volumes || !base_sphere) return;
  StageWork work;
  FindLeaves();
  g_bsp.CollectPolygonGroups(leaves, leaf_count, work.groups, &work.group_count, kMaxStageGroups);
  if (task_type == 3) g_bsp.CollectObjects(leaves, leaf_count, work.objects, &work.object_count, kMaxStageObjects);
  CollectStageHits(work);
  ResolveStageHits(work);
}

void TaskObject::CollectVolumeHits(TaskObject* o) {
  for (int i = 0; i < volume_count; ++i) {
    for (;;) {
      HitRecord r;
      int j = 0;
      if (!o->NextVolumeHit(volumes[i], &j, &r.time, &r.hit_normal, &r.plane_d)) break;
      r.own_volume = i;
      r.other = o;
      r.other_volume = j;
      InsertHit(r);
    }
  }
}

void TaskObject::CollectStageHits(StageWork& work) {
  hit_count = 0;
  if (!HasVolumes(*this) || !base_sphere) return;
  for (int g = 0; g < work.group_count; ++g) {
    const BSPTree::GroupEntry& group = work.groups[g];
    if (group.object_id < 0) continue;  // struck out
    TaskObject* const o = g_bsp.GetObject(group.object_id);
    if (!o || !HasVolumes(*o) || !o->IsActive() || !o->CheckHitBase(base_sphere)) continue;
    for (int i = 0; i < volume_count; ++i) {
      HitRecord r;
      if (!o->CheckFaceList(group.faces, group.face_count, volumes[i], &r.face, &r.time, &r.hit_normal, &r.plane_d)) {
        continue;
      }
      r.own_volume = i;
      r.other = o;
      r.other_volume = 0;
      r.group = g;
      InsertHit(r);
    }
  }
  for (int k = 0; k < work.object_count; ++k) {
    TaskObject* const o = work.objects[k];
    if (!o->IsActive() || !o->CheckHitBase(base_sphere)) continue;
    CollectVolumeHits(o);
  }
}

void TaskObject::RebuildStageHits(StageWork& work) {
  hit_count = 0;
  if (volume_count <= 0 || !collides) return;
  CollectStageHits(work);
}

void TaskObject::ResolveStageHits(StageWork& work) {
  if (hit_count == 0) return;
  int handled = 0;
  int i = 0;
  while (i < hit_count) {
    moved = 0;
    if (hits[i].other) OnHit(i);
    if (!moved) {
      ++i;
      continue;
    }
    const HitRecord r = hits[i];
    if (r.time != kStuck) AddContact(r.hit_normal, r.other);
    const bool own_group = r.group >= 0 && r.group < work.group_count;
    if (own_group && r.face >= 0) {
      // Every entry of that face, so a group listing it twice cannot offer it again.
      BSPTree::GroupEntry& group = work.groups[r.group];
      for (int f = 0; f < group.face_count; ++f) {
        if (group.faces[f] == r.face) group.faces[f] = -1;
      }
    }
    RebuildStageHits(work);
    if (own_group) work.groups[r.group].object_id = -1;
    if (++handled > kMaxResponses) {
      UndoMove();
      break;
    }
    i = 0;
  }
  hit_count = 0;
  ClearContacts();
}

// ---- the object pass ----

int TaskObject::CheckObjectHit(TaskObject* list_head) {
  if (volume_count <= 0 || !collides || !list_head || !volumes || !base_sphere) return 1;
  CollectObjectHits(list_head, false);
  ResolveObjectHits(list_head);
  return 1;
}

void TaskObject::CollectObjectHits(TaskObject* list_head, bool skip_contacts) {
  hit_count = 0;
  if (!HasVolumes(*this) || !base_sphere) return;
  for (TaskObject* o = list_head; o; o = o->next) {
    if (o == this || !o->IsActive()) continue;
    if (skip_contacts && IsContactObject(o)) continue;
    if (!o->CheckHitBase(base_sphere)) continue;
    CollectVolumeHits(o);
  }
}

void TaskObject::RebuildObjectHits(TaskObject* list_head) {
  hit_count = 0;
  if (volume_count <= 0 || !collides || !list_head) return;
  CollectObjectHits(list_head, true);
}

void TaskObject::ResolveObjectHits(TaskObject* list_head) {
  if (hit_count == 0) return;
  const TaskObject* last = nullptr;
  int handled = 0;
  int i = 0;
  while (i < hit_count) {
    moved = 0;
    if (hits[i].other && hits[i].other != last) OnHit(i);
    if (!moved) {
      ++i;
      continue;
    }
    if (hits[i].time != kStuck) AddContact(hits[i].hit_normal, hits[i].other);
    for (int k = 0; k < retest_limit;) {
      float t = kStuck;
      Vec3 n = {0.0f, 0.0f, 0.0f};
      float d = 0.0f;
      const Vec3 hint = hits[i].hit_normal;
      if (!RetestHit(i, &t, &n, &d, &hint)) break;
      if (t == kStuck) {
        k = retest_limit;  // no time: no second response
      } else {
        hits[i].time = t;
        hits[i].hit_normal = n;
        hits[i].plane_d = d;
        OnHit(i);
      }
      ++k;
      if (k >= retest_limit) {
        // Out of retests: still overlapping means the response failed.
        if (RetestHit(i, nullptr, nullptr, nullptr, nullptr)) UndoMove();
        break;
      }
    }
    last = hits[i].other;
    RebuildObjectHits(list_head);
    if (++handled > kMaxResponses) break;
    i = 0;
  }
  hit_count = 0;
  ClearContacts();
}
