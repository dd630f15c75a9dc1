/*
 * Holds one clip of the platform's audio device together with the flags that decide how it sounds.
 * Init sets the music flag, then a path that flag allows, then loads the file; Play passes the
 * clip, path, primary and loop settings to the device. A clip of 0 means nothing is loaded, and
 * Play, Stop and SetLoop then leave the device alone. Release must stop and unload before Clear
 * forgets the id.
 */
#include "audio/daudio.h"

#include <cstring>
#include <string>

#include "engine/error_report.h"
#include "platform/platform.h"

namespace {

plat::Audio& Device() { return *plat::Installed().audio; }

bool EndsWithMid(const char* path) {
  const size_t n = std::strlen(path);
  // The length test keeps the pointer from starting before the string. No dot is required.
  return n >= 3 && std::memcmp(path + n - 3, "mid", 3) == 0;
}

}  // namespace

DAudio::DAudio() { Clear(); }

DAudio::~DAudio() = default;

void DAudio::Clear() {
  clip = 0;
  // The flags go first: with music still set, path 3 would be refused as a
  // music path.
  looping = 0;
  primary = 0;
  midi = 0;
  music = 0;
  length = 0;
  loop_start = 0;
  loop_end = 0;
  SetAudioPath(3);
}

int DAudio::Init(const char* path, int music_flag) {
  if (clip != 0) Release();  // the old clip would leak and, looping, sound on for ever
  // Set before SetAudioPath, which checks it: path 0 would be refused while music is still 0.
  music = music_flag != 0 ? 1 : 0;
  if (music) {
    SetAudioPath(0);
    primary = 1;
  } else {
    SetAudioPath(3);
    primary = 0;
  }
  plat::ClipId id = 0;
  const plat::Status loaded = Device().Load(path, id);
  if (loaded != plat::Status::Ok) {
    const std::string text = std::string(path) + "を開くのに失敗";
    ShowErrorHr(loaded, text.c_str());
    return 0;
  }
  clip = id;
  midi = EndsWithMid(path) ? 1 : 0;
  int32_t music_time = 0;
  // If the length cannot be read, the clip stays usable and length keeps its earlier value.
  if (Device().Length(clip, music_time) == plat::Status::Ok) length = music_time;
  return 1;
}

void DAudio::Release() {
  if (clip != 0) {
    Device().StopClip(clip);
    Device().Unload(clip);
  }
  Clear();
}

int DAudio::Play() {
  if (clip == 0) return 1;
  const plat::Status played = Device().Play(clip, audio_path, primary != 0, looping != 0);
  if (played != plat::Status::Ok) {
    ShowErrorHr(played, primary ? "プライマリでの再生に失敗" : "セカンダリでの再生に失敗");
    return 0;
  }
  return 1;
}

void DAudio::Stop() {
  if (clip != 0) Device().StopClip(clip);
}

int DAudio::SetLoop(int flag) {
  if (clip == 0) return 1;
  looping = flag != 0 ? 1 : 0;
  return 1;
}

void DAudio::SetAudioPath(uint8_t n) {
  if (n >= 5) ShowError("DAudio::SetAudioPath/未定義のオーディオパスを設定しようとしました。");
  if (music) {
    if (n >= 2) {
      ShowError("BGMにBGM用以外のパスを設定しようとしました。");
      return;
    }
  } else if (n < 2 || n >= 5) {
    ShowError("SEにSE用以外のパスを設定しようとしました。");
    return;
  }
  audio_path = n;
}
