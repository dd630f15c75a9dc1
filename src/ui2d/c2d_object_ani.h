#pragma once
// A 2D object that shows one of n texture frames, each held for a number of
// frames (the key guide's pad and buttons). The owner sets the durations,
// the running and loop flags, and calls Advance once per frame.
#include <cstdint>

#include "ui2d/c2d_object.h"

class C2DObjectAni : public C2DObject {
 public:
  C2DObjectAni();
  ~C2DObjectAni() override;  // frees the tables (textures are released by Release)

  void Clear() override;  // no tables, count, current, counter 0, running and loop off
  // The one-image load is refused: each slot has its own image.
  int LoadImageFile(const char* path) override;
  // Loads the image into slot `index` and rebuilds the quad from its size.
  // 0: a wrong index (reported) or the load's own failure.
  int LoadImageFile(const char* path, int index);
  int Draw() override;     // the current slot's texture, then the base's draw
  void Release() override; // the slots' textures when owned, the tables, Clear

  // Tables for n slots (durations 0); tables it had are freed first.
  int SetFrameCount(int n);
  // Duration of a slot in frames (0: skipped); a wrong index is reported.
  int SetAniFrame(int index, int frames);
  void SetFrame(int index);  // current := index, counter 0
  // One frame: a slot of duration d is shown d + 1 calls counting the one
  // that entered it; then the next slot whose duration is not 0, wrapping
  // with loop, else ending on the last slot. Returns 1.
  int Advance();

  plat::TextureId* frame_textures = nullptr;  // n slots; owned when owns_texture
  int frame_count = 0;
  int current_frame = 0;
  int frame_counter = 0;   // calls of Advance in the current slot
  int* durations = nullptr;
  uint8_t running = 0;     // set by the owner; Advance does nothing while 0
  uint8_t loop = 0;        // set by the owner

 private:
  void FreeTables();
};
