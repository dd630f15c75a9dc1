/*
 * Keeps two parallel tables, one texture and one duration per slot, and plays through them by
 * copying the current slot's texture into the base quad just before it is drawn. SetFrameCount has
 * to come first, since both setters refuse an index outside the tables. The base's texture is only
 * an alias of a slot's, so textures are released through the table and the alias is dropped with
 * it.
 */
#include "ui2d/c2d_object_ani.h"

#include <cstring>

#include "engine/d3d_device.h"
#include "engine/error_report.h"
#include "engine/file_reader.h"

C2DObjectAni::C2DObjectAni() { C2DObjectAni::Clear(); }

C2DObjectAni::~C2DObjectAni() {
  MemFree(frame_textures);
  MemFree(durations);
}

// Drops the table pointers without freeing them, so Release runs FreeTables first.
void C2DObjectAni::Clear() {
  frame_textures = nullptr;
  durations = nullptr;
  frame_count = 0;
  current_frame = 0;
  frame_counter = 0;
  running = 0;
  loop = 0;
}

void C2DObjectAni::FreeTables() {
  if (owns_texture && frame_textures != nullptr) {
    for (int i = 0; i < frame_count; ++i) ReleaseTextureCached(frame_textures[i]);
  }
  MemFree(frame_textures);
  MemFree(durations);
  frame_textures = nullptr;
  durations = nullptr;
  texture = 0;  // it was one of the slots'
  frame_count = 0;
}

int C2DObjectAni::SetFrameCount(int n) {
  FreeTables();
  if (n < 0) n = 0;
  if (n > 0) {
    frame_textures = static_cast<plat::TextureId*>(MemAlloc(sizeof(plat::TextureId) * static_cast<size_t>(n)));
    durations = static_cast<int*>(MemAlloc(sizeof(int) * static_cast<size_t>(n)));
    // If either allocation fails, both tables go and the count becomes 0, so the index checks
    // refuse every slot.
    if (frame_textures == nullptr || durations == nullptr) {
      MemFree(frame_textures);
      MemFree(durations);
      frame_textures = nullptr;
      durations = nullptr;
      n = 0;
    } else {
      std::memset(frame_textures, 0, sizeof(plat::TextureId) * static_cast<size_t>(n));
      std::memset(durations, 0, sizeof(int) * static_cast<size_t>(n));
    }
  }
  frame_count = n;
  return 1;
}

int C2DObjectAni::LoadImageFile(const char* /*path*/) {
  ShowError("C2DObjectAni::LoadImageFile/このメソッドは使用できません。");
  return 0;
}

int C2DObjectAni::LoadImageFile(const char* path, int index) {
  if (index < 0 || index >= frame_count) {
    ShowError("C2DObjectAni::LoadImageFile/指定した読み込むアニメーション番号が間違っています。");
    return 0;
  }
  // The base texture is one of the slots': the base load must not release it.
  texture = 0;
  if (!C2DObject::LoadImageFile(path)) return 0;
  // The old texture is released only after the new load succeeded; a failed load leaves the slot's
  // entry as it was.
  if (frame_textures[index] != 0 && frame_textures[index] != texture) ReleaseTextureCached(frame_textures[index]);
  frame_textures[index] = texture;
  return 1;
}

int C2DObjectAni::SetAniFrame(int index, int frames) {
  if (index < 0 || index >= frame_count) {
    ShowError("C2DObjectAni::SetAniFrame/指定した番号が間違っています。");
    return 0;
  }
  durations[index] = frames;
  return 1;
}

// The index is stored unchecked: Advance restarts an out-of-range one at slot 0, and Draw leaves
// the texture alone.
void C2DObjectAni::SetFrame(int index) {
  current_frame = index;
  frame_counter = 0;
}

int C2DObjectAni::Advance() {
  if (!running || frame_count <= 0) return 1;
  if (current_frame < 0 || current_frame >= frame_count) current_frame = 0;
  ++frame_counter;
  // With duration 3, the counter values 1, 2 and 3 stay here and the fourth call moves on.
  if (durations[current_frame] >= frame_counter) return 1;
  frame_counter = 0;
  // The next slot with a duration; the bound is tested before a duration is
  // read. With loop and no duration anywhere the search gives up after one
  // round instead of spinning.
  for (int steps = 0; steps < frame_count; ++steps) {
    ++current_frame;
    if (current_frame >= frame_count) {
      if (!loop) {
        // Without loop the last slot is kept even if its duration is 0: {2, 3, 0} ends on slot 2.
        current_frame = frame_count - 1;
        break;
      }
      current_frame = 0;
    }
    if (durations[current_frame] != 0) break;
  }
  return 1;
}

int C2DObjectAni::Draw() {
  if (frame_textures != nullptr && current_frame >= 0 && current_frame < frame_count)
    texture = frame_textures[current_frame];
  return C2DObject::Draw();
}

void C2DObjectAni::Release() {
  FreeTables();
  C2DObjectAni::Clear();
}
