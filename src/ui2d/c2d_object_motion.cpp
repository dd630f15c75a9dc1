/*
 * Drives a textured quad from an animated matrix, with an optional alpha fade and an afterimage
 * trail, and builds a black-framed picture on top of that. Each Update moves the ring cursor,
 * steps the fade, plays the animation and writes the resulting corners and alpha into the cursor's
 * record. Draw then reads those records back, so with a trail on, an Update with the motion
 * running must come before the first Draw.
 */
#include "ui2d/c2d_object_motion.h"

#include <cstring>

#include "engine/d3d_device.h"
#include "engine/file_reader.h"
#include "engine/task.h"

// ---- C2DObjectMotion ----

C2DObjectMotion::C2DObjectMotion() { C2DObjectMotion::Clear(); }

C2DObjectMotion::~C2DObjectMotion() { MemFree(trail); }

// Resets this class's own fields and forgets the trail pointer without freeing it; Release calls
// FreeTrail beforehand for that reason.
void C2DObjectMotion::Clear() {
  alpha = 255.0f;
  fade_flags = 0;
  fade_speed = 0.0f;
  fade_min = 0;
  fade_max = 255;
  motion = nullptr;
  motion_on = 0;
  trail = nullptr;
  trail_cursor = 0;
  trail_images = trail_gap = 0;
  trail_on = 0;
  alpha_scale = 1.0f;
  trail_countdown = 0;
  trail_ending = 0;
  remove_when_finished = 0;
}

// The trail_on flag may stay set, because TrailActive also tests the pointer.
void C2DObjectMotion::FreeTrail() {
  MemFree(trail);
  trail = nullptr;
}

void C2DObjectMotion::Release() {
  part.Release();
  FreeTrail();
  C2DObject::Release();
  C2DObjectMotion::Clear();
}

void C2DObjectMotion::SetAlpha(int a) {
  alpha = static_cast<float>(a);
  C2DObject::SetAlpha(a);
}

void C2DObjectMotion::SetFade(bool on, bool loop, bool pingpong, float speed) {
  fade_flags = static_cast<uint8_t>((on ? 1 : 0) | (loop ? 2 : 0) | (pingpong ? 4 : 0));
  fade_speed = speed;
}

int C2DObjectMotion::SetMotion(const CAniData* animation) {
  motion = animation;
  if (animation == nullptr) {
    motion_on = 0;
    return 1;
  }
  part.SetAnimation(animation, 0, 0);
  motion_on = 1;
  return 1;
}

void C2DObjectMotion::EnableMotion(bool on) {
  // The flag is set before the restart, since RestartMotion returns at once while it is 0.
  motion_on = on ? 1 : 0;
  if (on) RestartMotion();
}

void C2DObjectMotion::RestartMotion() {
  if (!motion_on) return;
  part.Restart();
  // The pose must be rebuilt before PlaceCorners reads the part's world matrix. The base's Update
  // is called by name so that no fade, trail or animation step happens here.
  part.UpdatePose(nullptr);
  PlaceCorners(false);
  C2DObject::Update();
}

bool C2DObjectMotion::IsMotionFinished() const { return part.slots[part.current_slot].finished != 0; }

void C2DObjectMotion::SetTrail(int n, int k) {
  FreeTrail();
  trail_images = n;
  trail_gap = k;
  trail_cursor = 0;
  trail_on = 0;
  if (n > 0 && k > 0) {
    const size_t bytes = sizeof(TrailRecord) * static_cast<size_t>(n) * static_cast<size_t>(k);
    trail = static_cast<TrailRecord*>(MemAlloc(bytes));
    if (trail != nullptr) {
      // Zeroed records have all corners at one point, so trail images not yet recorded cover no
      // area.
      std::memset(trail, 0, bytes);
      trail_on = 1;
    }
  }
}

void C2DObjectMotion::EnableTrail(bool on) {
  // Without records (no SetTrail, or n x k = 0) the trail stays off.
  trail_on = on && trail != nullptr && TrailSize() > 0 ? 1 : 0;
  if (trail_on) {
    trail_cursor = 0;
    trail_ending = 0;
    std::memset(trail, 0, sizeof(TrailRecord) * static_cast<size_t>(TrailSize()));
  }
}

void C2DObjectMotion::PlaceCorners(bool record) {
  // Half sizes in layout units, 10 pixels each: a width of 64 gives 3.2. An identity matrix puts
  // corner 0 exactly at the position, because the offsets added below cancel the centring.
  const float hw = draw_width * 0.05f, hh = draw_height * 0.05f;
  const Vec3 points[4] = {{-hw, hh, 0.0f}, {hw, hh, 0.0f}, {hw, -hh, 0.0f}, {-hw, -hh, 0.0f}};
  TrailRecord* r = record && TrailActive() ? &trail[trail_cursor] : nullptr;
  for (int i = 0; i < 4; ++i) {
    Vec3 p;
    Vec3TransformCoord(p, points[i], part.world);
    vertices[i].x = position_x + hw + p.x;
    vertices[i].y = position_y - hh + p.y;
    if (r != nullptr) {
      r->corners[i][0] = vertices[i].x;
      r->corners[i][1] = vertices[i].y;
      r->corners[i][2] = vertices[i].z;
    }
  }
}

void C2DObjectMotion::SetCornersFrom(const TrailRecord& r) {
  for (int i = 0; i < 4; ++i) {
    vertices[i].x = r.corners[i][0];
    vertices[i].y = r.corners[i][1];
    vertices[i].z = r.corners[i][2];
  }
}

int C2DObjectMotion::Update() {
  if (TrailActive()) {
    // The cursor moves before anything is written, so during Draw it points at the newest record.
    trail_cursor = PositiveMod(trail_cursor + 1, TrailSize());
    if (IsMotionFinished()) {
      // Once the motion is finished, the trail runs for one more round of the ring, 12 updates for
      // 4 images 3 apart, so the images catch up with the resting quad before it is switched off.
      if (!trail_ending) {
        trail_ending = 1;
        trail_countdown = TrailSize();
      } else if (--trail_countdown <= 0) {
        trail_on = 0;
      }
    }
  }
  if (fade_flags & 1) {
    const bool loop = fade_flags & 2, pingpong = fade_flags & 4;
    alpha += fade_speed;
    const float top = static_cast<float>(fade_max), bottom = static_cast<float>(fade_min);
    if (fade_speed > 0.0f) {
      if (alpha >= top) {
        // With a maximum of 255, alpha 250 and speed 10, a plain fade holds at 255, a loop jumps
        // to fade_min, and loop with ping-pong holds 255 and turns the speed to -10. Ping-pong
        // without loop acts as a plain fade.
        if (loop && pingpong) {
          fade_speed = -fade_speed;
          alpha = top;
        } else {
          alpha = loop ? bottom : top;
        }
      }
    } else if (alpha <= bottom) {
      if (loop && pingpong) {
        alpha = bottom;
        fade_speed = -fade_speed;
      } else {
        alpha = loop ? top : bottom;
      }
    }
    SetAlpha(static_cast<int>(alpha));
  }
  // Stored after the fade step, because Draw takes the current image's alpha from this record.
  if (TrailActive()) trail[trail_cursor].alpha = alpha;
  if (motion_on) {
    part.Animate(nullptr);
    if (remove_when_finished && IsMotionFinished()) {
      // The base's Update still runs after this call, so the object must outlive its removal from
      // the task manager.
      if (registered) g_task.RemoveTask(this);
    } else {
      PlaceCorners(true);
    }
  }
  return C2DObject::Update();
}

int C2DObjectMotion::Draw() {
  if (TrailActive()) {
    const int size = TrailSize();
    for (int m = trail_images; m >= 1; --m) {
      // With 4 images, gap 3 and cursor 2, the slots read are 2, 5, 8 and 11; the largest step
      // back wraps onto the cursor's own record.
      const TrailRecord& r = trail[PositiveMod(trail_cursor - m * trail_gap, size)];
      SetAlpha(alpha_scale == 1.0f ? static_cast<int>(r.alpha) : static_cast<int>(alpha * alpha_scale));
      SetCornersFrom(r);
      if (!C2DObject::Draw()) return 0;
    }
    const TrailRecord& now = trail[trail_cursor];
    // The loop overwrote both the alpha and the corners, so the current ones are put back from the
    // record. Otherwise the next fade step would start from a trail image's alpha.
    SetAlpha(static_cast<int>(now.alpha));
    SetCornersFrom(now);
  }
  return C2DObject::Draw();
}

void C2DObjectMotion::CopyFrom(const C2DObjectMotion& o) {
  C2DObject::CopyFrom(o);
  remove_when_finished = o.remove_when_finished;
  fade_flags = o.fade_flags;
  fade_speed = o.fade_speed;
  alpha = o.alpha;
  fade_min = o.fade_min;
  fade_max = o.fade_max;
  part.CopyFrom(o.part);
  // A source without a motion has nothing to start: the copy's stays off.
  if (o.motion != nullptr) SetMotion(o.motion);
  // Follows SetMotion, which always switches a non-null motion on, so that the copy takes the
  // source's flag.
  motion_on = o.motion != nullptr ? o.motion_on : 0;
  trail_cursor = o.trail_cursor;
  alpha_scale = o.alpha_scale;
  trail_countdown = o.trail_countdown;
  trail_ending = o.trail_ending;
  if (o.trail_images != 0) {
    SetTrail(o.trail_images, o.trail_gap);  // records of its own; trail on, cursor 0
  } else {
    FreeTrail();
    trail_images = o.trail_images;
    trail_gap = o.trail_gap;
    trail_on = 0;
  }
}

// ---- C2DObjectLetterbox ----

C2DObjectLetterbox::C2DObjectLetterbox() { C2DObjectLetterbox::Clear(); }

void C2DObjectLetterbox::Clear() {
  for (Vertex2D& v : band) v = Vertex2D{0.0f, 0.0f, 0.0f, 0xFF000000u, 0.0f, 0.0f};
  clear_overlay_when_finished = 0;
  sides = 255;
}

int C2DObjectLetterbox::LoadImageFile(const char* path) {
  if (!C2DObject::LoadImageFile(path)) return 0;
  // The layout's centre is (320, 240) with y upwards: a 512x256 image gets its top-left corner at
  // (64, 368).
  SetPosition(320.0f - image_width / 2.0f, image_height / 2.0f + 240.0f);
  return 1;
}

int C2DObjectLetterbox::Draw() {
  if (!C2DObjectMotion::Draw()) return 0;
  if (g_d3d.device == nullptr) return 1;
  if (!SetTextureCached(0, 0)) return 0;
  // Read after the motion's Draw, which leaves the current corners in place, so the bands follow a
  // moving or scaling picture.
  const float top = vertices[0].y, left = vertices[0].x;
  const float bottom = vertices[2].y, right = vertices[2].x;
  // Each band as TL, TR, BR, BL in layout units.
  const float bands[4][4] = {
      {-100.0f, 100.0f, 100.0f, top},      // top: x0, y0, x1, y1
      {-100.0f, bottom, 100.0f, -100.0f},  // bottom
      {-100.0f, 100.0f, left, -100.0f},    // left
      {right, 100.0f, 100.0f, -100.0f},    // right
  };
  for (int side = 0; side < 4; ++side) {
    // A mask of 3 draws just the top and bottom bands. Where bands overlap in the screen corners,
    // both are opaque black.
    if (!(sides & (1 << side))) continue;
    const float* b = bands[side];
    const float xs[4] = {b[0], b[2], b[2], b[0]}, ys[4] = {b[1], b[1], b[3], b[3]};
    for (int i = 0; i < 4; ++i) band[i] = Vertex2D{xs[i], ys[i], 0.0f, 0xFF000000u, 0.0f, 0.0f};
    if (!DrawFan(band)) return 0;
  }
  return 1;
}

int C2DObjectLetterbox::Update() {
  const int result = C2DObjectMotion::Update();
  // The motion is updated first so that its finish is seen in the same frame, and the slot is
  // emptied only while it still holds this object.
  if (clear_overlay_when_finished && IsMotionFinished() && g_task.overlay == this) g_task.SetOverlay(nullptr);
  return result;
}

void C2DObjectLetterbox::Release() {
  C2DObjectMotion::Release();
  C2DObjectLetterbox::Clear();
}
