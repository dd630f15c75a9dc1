#pragma once
// Audio start-up and shut-down, the two volumes and the sound-effect path's
// effect. The five audio paths are the platform's five buses: 0 music,
// 1 music with reverb, 2 and 4 unused (they take the effect volume), 3 every
// sound effect and the only path with an effect. Main thread only.
#include <cstdint>

// The audio paths by index.
constexpr int kBgmAudioPath = 0;
constexpr int kBgmReverbAudioPath = 1;
constexpr int kSeAudioPath = 3;
constexpr int kAudioPathCount = 5;

// Start-up: opens the sound device, checks the current directory (the files
// are found relative to it) and applies SE_VOLUME and BGM_VOLUME from
// game.ini. 1: done. 0: failed, the reason reported; the program ends.
int InitDMAudio();

// Shut-down, the last step of the program: every voice stopped, the effect
// removed, the device closed. Clips still loaded are released with it.
void ReleaseDMAudio();

// The music volume (1/100 dB, -9600..0) on paths 0 and 1; the first failure
// is reported and 0 returned (the paths after it keep their volume).
int SetBGMVolume(int32_t volume);
// The effect volume on paths 2, 3 and 4, the same way.
int SetSEVolume(int32_t volume);

// Switches the effect of path 3: type 0 none, 1 chorus, 2 compressor,
// 3 distortion, 4 echo, 5 I3DL2 reverb, 6 flanger, 7 gargle, 8 ParamEq,
// 9 Waves reverb, with the one parameter taken from value (meant to be 0..1).
// 0: the path or type is wrong, or the effect could not be set (reported).
// A refused parameter is reported and the effect runs with its defaults; the
// result is still 1.
int InitDMEffect(int path, uint8_t type, float value);
