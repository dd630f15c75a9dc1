#pragma once
// 2D objects moved by an ANI animation. C2DObjectMotion plays part 0 of an
// animation on an embedded mesh-less model part whose matrix moves, turns
// and scales the quad about the centre of its draw-size box (translation in
// layout units), fades its alpha and can draw an afterimage trail.
// C2DObjectLetterbox centres its picture on the screen and frames it with
// opaque black bands on chosen sides. Main thread only.
#include <cstdint>

#include "assets/ani_data.h"
#include "assets/model_part.h"
#include "ui2d/c2d_object.h"

// One trail image: the four corners (layout units) and the alpha.
struct TrailRecord {
  float corners[4][3];
  float alpha;
};
static_assert(sizeof(TrailRecord) == 52, "a trail record is four corners and an alpha");

class C2DObjectMotion : public C2DObject {
 public:
  C2DObjectMotion();
  ~C2DObjectMotion() override;  // frees the trail records

  void Clear() override;
  int Draw() override;     // the trail images, oldest first, then the current image
  // Trail bookkeeping, fade, the trail's alpha, the motion (and, with the
  // remove flag, leaving the task manager on the frame it ends), then the
  // base's update, whose result is returned.
  int Update() override;
  void Release() override;
  void SetAlpha(int alpha) override;  // stores it, then the base's

  void SetFade(bool on, bool loop, bool pingpong, float speed);
  // Starts part 0 of the animation at once, without a blend; motion on.
  // Null: no motion (off).
  int SetMotion(const CAniData* animation);
  void EnableMotion(bool on);  // on: RestartMotion
  // The motion back to its start and the quad placed there.
  void RestartMotion();
  bool IsMotionFinished() const;
  // n images k frames apart: a fresh ring of n x k records, trail on (off
  // when n x k is 0).
  void SetTrail(int n, int k);
  void EnableTrail(bool on);  // on: cursor, ending and records reset
  // Shares the image and the model part's data; a motion it has is started
  // on the copy; the copy's trail is its own.
  void CopyFrom(const C2DObjectMotion& other);

  uint8_t remove_when_finished = 0;  // set by the owner
  uint8_t fade_flags = 0;            // bit 0 fade on, bit 1 loop, bit 2 ping-pong
  float fade_speed = 0.0f;           // alpha per frame
  float alpha = 255.0f;              // the current alpha (may lie outside 0..255)
  int fade_min = 0, fade_max = 255;  // set by owners (the title uses -60 and 380)
  CModelPart part;                   // no mesh: its animation and matrices only
  const CAniData* motion = nullptr;  // not owned
  uint8_t motion_on = 0;
  TrailRecord* trail = nullptr;      // n x k records, owned
  int trail_cursor = 0;
  int trail_images = 0;              // n
  int trail_gap = 0;                 // k: frames between images
  uint8_t trail_on = 0;
  float alpha_scale = 1.0f;          // set by owners; other than exactly 1.0 it compounds per image
  int trail_countdown = 0;
  uint8_t trail_ending = 0;

 protected:
  int TrailSize() const { return trail_images * trail_gap; }
  bool TrailActive() const { return trail_on && trail != nullptr && TrailSize() > 0; }
  // Corners from the part's world matrix about the draw-size box's centre;
  // with `record` the cursor's trail record takes them too.
  void PlaceCorners(bool record);
  void SetCornersFrom(const TrailRecord& r);
  void FreeTrail();
};

class C2DObjectLetterbox : public C2DObjectMotion {
 public:
  C2DObjectLetterbox();

  void Clear() override;  // bands black, clear-overlay flag 0, all four sides
  // The base's load, then the picture centred on the 640x480 layout.
  int LoadImageFile(const char* path) override;
  // The picture, then untextured black bands reaching 100 units out on the
  // chosen sides (top, bottom, left, right).
  int Draw() override;
  // The motion's update; with the clear-overlay flag, the overlay slot is
  // emptied once the motion has finished.
  int Update() override;
  void Release() override;

  void SetSides(int mask) { sides = static_cast<uint8_t>(mask); }

  Vertex2D band[4] = {};                    // the band being drawn
  uint8_t clear_overlay_when_finished = 0;  // set by the owner
  uint8_t sides = 255;                      // bit 0 top, 1 bottom, 2 left, 3 right
};
