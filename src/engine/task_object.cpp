/*
 * Manages the state common to 3D task objects: the lifetime of their collision volumes, the
 * contact list, the view depth used for sorting, and the ground probe for shadows. The flag
 * is_col_auto_delete decides ownership: when set, installed volumes are copied or adopted and
 * later freed here; when clear, they are borrowed and merely forgotten. Replacing a volume hands
 * the old sweep to its successor before the old one is freed, so that order must hold in every
 * setter. Release, Copy and the destructor share DropVolumes, which has to run while the ownership
 * flag still describes the current volumes.
 */
#include "engine/task_object.h"

#include <cstring>

#include "assets/collision_shape.h"
#include "engine/d3d_device.h"
#include "engine/error_report.h"
#include "engine/vector3.h"

namespace {

// The new volume continues the old one's sweep: when the old one was placed
// at least once, the new one starts where the old sweep started and is
// placed where the old one stands now, keeping that start. A fresh copy has
// its first-placement flag set, which would otherwise throw the carried
// start away at its next placement. A never-placed old volume leaves the new
// one as it is.
void CarrySweep(CollisionShape& to, const CollisionShape& from) {
  if (from.first_placement) return;
  const Mat4 current = from.current_matrix;
  to.previous_matrix = from.previous_matrix;
  to.first_placement = 0;
  to.SetMatrix(&current, 1, nullptr);
}

constexpr const char* kDirectOnlyOwned = "DirectSetCollisionはis_col_auto_delete=1で使ってください。";
constexpr const char* kBaseNotSphere = "球でない当たり判定が、基準に登録されようとしました。";

}  // namespace

TaskObject::TaskObject() { TaskObject::Clear(); }

TaskObject::~TaskObject() { DropVolumes(); }

// Forgets the volumes without freeing them and zeroes the ownership flag, so owned volumes must go
// through DropVolumes first, as Release does.
void TaskObject::Clear() {
  task_type = 0;
  prev = nullptr;
  next = nullptr;
  registered = 0;
  moved = 0;
  bsp_excluded = 0;
  rotation = {0.0f, 0.0f, 0.0f};
  owns_resources = 1;
  translucent = 0;
  is_col_auto_delete = 0;
  active = 1;
  alpha_mode = 0;
  state = 0;
  collides = 0;
  volume_count = 0;
  volume_cursor = 0;
  volumes = nullptr;
  base_sphere = nullptr;
  hit_count = 0;
  std::memset(static_cast<void*>(hits), 0, sizeof hits);
  retest_limit = 0;
  casts_shadow = 0;
  probe_every_frame = 0;
  probe_length = 10.0f;
  ground_tilt = {0.0f, 0.0f, 0.0f};
  ground_offset = 0.0f;
  contact_count = 0;
  std::memset(static_cast<void*>(contact_normals), 0, sizeof contact_normals);
  owner_keeps = 0;
  task_list_ = 0;
}

// Reads is_col_auto_delete but does not change it, so the object keeps its ownership mode for
// volumes installed later.
void TaskObject::DropVolumes() {
  if (is_col_auto_delete) {
    if (base_sphere) {
      base_sphere->Release();
      delete base_sphere;
    }
    if (volumes) {
      for (int i = 0; i < volume_count; ++i) volumes[i].Release();
      delete[] volumes;
    }
  }
  base_sphere = nullptr;
  volumes = nullptr;
  volume_count = 0;
}

void TaskObject::Release() {
  DropVolumes();
  Clear();
}

// The source must be a different object, since the target's volumes are dropped before the
// source's are read. The contact list, the leaf list and owner_keeps stay the target's own.
void TaskObject::Copy(const TaskObject& source) {
  // Volumes the target owned would be lost under the copies: free them first
  // (borrowed ones are only dropped).
  DropVolumes();
  owns_resources = 0;
  registered = 0;
  moved = 0;
  prev = nullptr;
  next = nullptr;
  task_type = source.task_type;
  position = source.position;
  rotation = source.rotation;
  collides = source.collides;
  retest_limit = source.retest_limit;
  translucent = source.translucent;
  alpha_mode = source.alpha_mode;
  state = source.state;
  bsp_excluded = source.bsp_excluded;
  casts_shadow = source.casts_shadow;
  probe_every_frame = source.probe_every_frame;
  probe_length = source.probe_length;
  ground_tilt = source.ground_tilt;
  ground_offset = source.ground_offset;
  // A search position and hit records belong to the source's own passes, so the copy starts
  // without them.
  volume_cursor = 0;
  hit_count = 0;
  if (source.base_sphere) {
    base_sphere = new CollisionShape;
    base_sphere->Copy(*source.base_sphere);
  }
  if (source.volumes && source.volume_count > 0) {
    volume_count = source.volume_count;
    volumes = new CollisionShape[volume_count];
    for (int i = 0; i < volume_count; ++i) volumes[i].Copy(source.volumes[i]);
  }
  // Set last and whatever the source's mode: the volumes above were allocated here, even when the
  // source only borrows its own.
  is_col_auto_delete = 1;
}

int TaskObject::CheckHitBase(const CollisionShape* volume) {
  if (!base_sphere || !volume) return 0;
  return base_sphere->CheckHit(*volume, nullptr, nullptr, nullptr, nullptr);
}

void TaskObject::SetPoint(float x, float y, float z) {
  (void)x;
  (void)y;
  (void)z;
  ShowError("TaskObject::SetPointは無効です。");
}

// The qualified call stays in this class, so a derived class that overrides just the three-float
// form still gets the error through this overload.
void TaskObject::SetPoint(const Vec3& p) { TaskObject::SetPoint(p.x, p.y, p.z); }

void TaskObject::SetRotation(float x, float y, float z) {
  (void)x;
  (void)y;
  (void)z;
  ShowError("TaskObject::SetRotationは無効です。");
}

void TaskObject::SetRotation(const Vec3& r) { TaskObject::SetRotation(r.x, r.y, r.z); }

void TaskObject::UpdatePose() { ShowError("TaskObjectではこのメソッドは使えません。"); }

// The flag is stored before SetState runs, so an override already sees the new value. Values other
// than 1 leave the state alone.
void TaskObject::SetActive(uint8_t a) {
  active = a;
  if (a == 1 && state != 0) SetState(0);
}

// The dot product of (x, y, z, 1) with the third column of the view matrix. With an unrotated view
// and m[3][2] = 5, a position at z = 10 gets depth 15. The sum is formed in double and narrowed
// once.
void TaskObject::CalcViewDepth() {
  const Mat4& v = g_d3d.camera_view;
  view_depth = static_cast<float>(static_cast<double>(position.x) * v.m[0][2] +
                                  static_cast<double>(position.y) * v.m[1][2] +
                                  static_cast<double>(position.z) * v.m[2][2] + v.m[3][2]);
}

void TaskObject::SetCollision(int n, CollisionShape* shapes) {
  CollisionShape* const old = volumes;
  const int old_count = volume_count;
  const bool owned = is_col_auto_delete != 0;
  if (n <= 0 || !shapes) {
    volumes = nullptr;
    volume_count = 0;
  } else if (owned) {
    // The copies are made while the old array still exists, so `shapes` may be the installed array
    // itself.
    volumes = new CollisionShape[n];
    volume_count = n;
    for (int i = 0; i < n; ++i) volumes[i].Copy(shapes[i]);
  } else {
    volumes = shapes;
    volume_count = n;
  }
  if (old && volumes) {
    // Pairs by index: going from 3 volumes to 2, volumes 0 and 1 carry on and the sweep of volume
    // 2 ends. The address test skips a borrowed array that is installed again.
    for (int i = 0; i < volume_count && i < old_count; ++i) {
      if (&volumes[i] != &old[i]) CarrySweep(volumes[i], old[i]);
    }
  }
  // Comes after the carrying loop, which still reads the old volumes.
  if (owned && old && old != volumes) {
    for (int i = 0; i < old_count; ++i) old[i].Release();
    delete[] old;
  }
  // Both follow or ignore the object's rotation alike. Without a volume or a
  // base sphere there is nothing to align.
  if (base_sphere && volumes) base_sphere->rotates = volumes[0].rotates;
}

void TaskObject::SetBaseCollision(CollisionShape* shape) {
  if (shape && shape->kind != kShapeSphere) ShowError(kBaseNotSphere);
  CollisionShape* const old = base_sphere;
  if (is_col_auto_delete) {
    CollisionShape* fresh = nullptr;
    if (shape) {
      fresh = new CollisionShape;
      // Copied before the old sphere is deleted, so passing the current base sphere is allowed.
      fresh->Copy(*shape);
      if (old) CarrySweep(*fresh, *old);
    }
    if (old) {
      old->Release();
      delete old;
    }
    base_sphere = fresh;
  } else {
    if (shape && old && shape != old) CarrySweep(*shape, *old);
    base_sphere = shape;
  }
}

// When refused, the array stays the caller's to free. Unlike SetCollision, this leaves the base
// sphere's rotates flag as it is.
void TaskObject::DirectSetCollision(int n, CollisionShape* shapes) {
  if (!is_col_auto_delete) {
    ShowError(kDirectOnlyOwned);
    return;
  }
  CollisionShape* const old = volumes;
  const int old_count = volume_count;
  if (n <= 0 || !shapes) {
    // Handed over, but nothing to install: the array is ours to free.
    if (shapes && shapes != old) delete[] shapes;
    volumes = nullptr;
    volume_count = 0;
  } else {
    volumes = shapes;
    volume_count = n;
    if (old) {
      for (int i = 0; i < n && i < old_count; ++i) {
        if (&volumes[i] != &old[i]) CarrySweep(volumes[i], old[i]);
      }
    }
  }
  // Installing the held array again skips this and only changes the count. Handing it in with n <=
  // 0 frees it here, once.
  if (old && old != volumes) {
    for (int i = 0; i < old_count; ++i) old[i].Release();
    delete[] old;
  }
}

void TaskObject::DirectSetBaseCollision(CollisionShape* shape) {
  if (!is_col_auto_delete) {
    ShowError(kDirectOnlyOwned);
    return;
  }
  if (shape && shape->kind != kShapeSphere) ShowError(kBaseNotSphere);
  CollisionShape* const old = base_sphere;
  if (old && old != shape) {
    if (shape) CarrySweep(*shape, *old);
    old->Release();
    delete old;
  }
  base_sphere = shape;
}

int TaskObject::GetCollisionKind(int i) const {
  if (!volumes || i < 0 || i >= volume_count) return 0;
  return volumes[i].kind;
}

// The record holds an index, not a pointer, so it is checked against the volumes the other object
// has now. Stage hits carry index 0 and yield the code of the stage object's first volume.
int TaskObject::GetHitAttribute(const HitRecord& hit) const {
  const TaskObject* o = hit.other;
  if (!o || !o->volumes || hit.other_volume < 0 || hit.other_volume >= o->volume_count) return 0;
  return o->volumes[hit.other_volume].attribute_code;
}

int TaskObject::GetOwnHitAttribute(const HitRecord& hit) const {
  if (!volumes || hit.own_volume < 0 || hit.own_volume >= volume_count) return 0;
  return volumes[hit.own_volume].attribute_code;
}

Vec3 TaskObject::GetShaeiVect(const Vec3& n, const Vec3& v) const {
  Vec3 out = {0.0f, 0.0f, 0.0f};
  if (!volumes) {
    ShowError("col=NULLなのにGetShaeiVectが呼ばれました。");
    return out;
  }
  Vec3 along;
  // For n = (0, 1, 0) and v = (3, -2, 1) the dot product is -2, `along` is (0, -2, 0) and the
  // result is (3, 0, 1).
  Vec3Scale(along, n, Vec3Dot(n, v));
  return Vec3Sub(out, v, along);
}

// Normals and objects are parallel arrays under one count; repeated contacts are not merged.
void TaskObject::AddContact(const Vec3& normal, TaskObject* object) {
  if (contact_count >= kMaxContacts) return;
  contact_normals[contact_count] = normal;
  contact_objects[contact_count] = object;
  ++contact_count;
}

int TaskObject::IsContactObject(const TaskObject* object) const {
  for (int i = 0; i < contact_count; ++i) {
    if (contact_objects[i] == object) return 1;
  }
  return 0;
}

int TaskObject::GetContactNormals(const Vec3& v, Vec3* out) const {
  int found = 0;
  for (int i = 0; i < contact_count; ++i) {
    // Keeps surfaces that v runs into or along. For v = (0, -1, 0), a floor normal (0, 1, 0) gives
    // -1 and a wall normal (1, 0, 0) gives 0, both kept; a ceiling normal (0, -1, 0) gives 1 and
    // is left out.
    if (Vec3Dot(contact_normals[i], v) < kVecTolerance) out[found++] = contact_normals[i];
  }
  return found;
}

// Call repeatedly until it returns 0; stopping earlier leaves the cursor mid-list for the next
// search. With hits on volumes 0 and 2 of 3, the calls return index 0 (cursor 1), index 2 (cursor
// 3), then 0 with the cursor reset.
int TaskObject::NextVolumeHit(const CollisionShape& own, int* other_index, float* time, Vec3* normal,
                              float* plane_d) {
  for (int i = volume_cursor; volumes && i < volume_count; ++i) {
    if (volumes[i].CheckHit(own, time, normal, plane_d, nullptr)) {
      if (other_index) *other_index = i;
      volume_cursor = i + 1;
      return 1;
    }
  }
  volume_cursor = 0;
  return 0;
}

void TaskObject::CheckShadowGround(TaskObject* scenery_head) {
  // Starting slightly above the position keeps ground level with it inside the segment.
  const Vec3 start = {position.x, position.y + 0.2f, position.z};
  const Vec3 end = {start.x, start.y - probe_length, start.z};
  // One unit below the probe's end, so any height on the segment beats it: with length 10 it
  // starts at -11, and ground 3 below the position counts as -3.2.
  float best = -probe_length - 1.0f;
  bool found = false;
  ColFace best_plane = {{0.0f, 1.0f, 0.0f}, 0.0f, 0};
  // Only an object with volumes of its own looks for ground.
  for (TaskObject* o = volumes && volume_count > 0 ? scenery_head : nullptr; o; o = o->next) {
    if (o == this || !o->base_sphere || !o->volumes) continue;
    // A miss skips the whole object, so volumes reaching outside their base sphere can go
    // unnoticed here.
    if (!o->base_sphere->CheckLineSphere(start, end)) continue;
    for (int j = 0; j < o->volume_count; ++j) {
      ColFace plane = {{0.0f, 0.0f, 0.0f}, 0.0f, 0};
      float height = 0.0f;
      if (!o->volumes[j].CheckLineHit(start, end, &plane, &height)) continue;
      if (height > best) {  // strictly higher: on equal heights the first stays
        best = height;
        best_plane = plane;
        found = true;
      }
    }
  }
  if (found) {
    NormalToTiltAngles(best_plane.normal, ground_tilt);
    ground_offset = best;
  } else {
    // Heights on the downward probe are not positive, so 100.0 cannot be mistaken for found
    // ground.
    ground_tilt = {0.0f, 0.0f, 0.0f};
    ground_offset = 100.0f;
  }
}

// With the flag at 0, the tilt and offset of the last probe stay in force.
void TaskObject::UpdateShadowGround(TaskObject* scenery_head) {
  if (probe_every_frame) CheckShadowGround(scenery_head);
}
