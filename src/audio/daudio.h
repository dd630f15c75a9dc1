#pragma once
// One piece of music or one sound effect: a clip loaded from a .wav or .mid
// file, the audio path it plays on and its loop setting. Music plays as the
// primary voice on path 0 or 1 (a new song replaces the old); sound effects
// play as secondary voices on path 3 and overlap each other and the music.
// Main thread only.
#include <cstdint>

#include "platform/audio.h"

class DAudio {
 public:
  DAudio();  // calls Clear
  // Empty again: no clip, flags, length and loop points zero, then path 3.
  // Releases nothing (Release does).
  virtual void Clear();
  // Calls nothing: a clip still loaded belongs to the platform, and an id
  // that outlives the audio shut-down is refused there, never a crash.
  virtual ~DAudio();
  DAudio(const DAudio&) = delete;
  DAudio& operator=(const DAudio&) = delete;

  // Loads the file (relative to the current directory) as music (music != 0:
  // path 0, primary) or as a sound effect (path 3, secondary). An object
  // already loaded is released first. 1: done. 0: the file could not be
  // opened (reported as "<path>を開くのに失敗"); the object stays empty.
  int Init(const char* path, int music);
  // Stops and releases the clip (if loaded), then Clear.
  void Release();
  // Nothing loaded: 1. Otherwise plays the clip on its path with the loop
  // setting; a sound effect played again overlaps its first voice. 0 on failure (reported).
  int Play();
  // Every voice of this object, at once (when loaded).
  void Stop();
  // Nothing loaded: 1. Stores the flag, which takes effect from the next Play
  // (the whole clip, endless). Returns 1.
  int SetLoop(int flag);
  // Music takes paths 0 and 1, sound effects 2 to 4; any other index is
  // reported and the path stays as it was (an undefined one is reported twice).
  void SetAudioPath(uint8_t n);

  plat::ClipId clip = 0;  // the loaded clip; 0 when nothing is loaded
  uint8_t looping = 0;    // the last loop setting
  uint8_t primary = 0;    // 1 for music (the primary voice), 0 for a sound effect
  uint8_t midi = 0;       // 1 when the path ends in "mid" (case-sensitive)
  uint8_t music = 0;      // 1 for music, 0 for a sound effect: decides the paths allowed
  int32_t length = 0;     // music time, 768 per quarter note
  int32_t loop_start = 0; // music time; with loop_end 0 the loop is the whole clip
  int32_t loop_end = 0;
  uint8_t audio_path = 3; // 0..4
};
