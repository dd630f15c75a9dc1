#pragma once
// The real audio: an SDL device at 48 kHz float stereo whose callback runs
// the portable mixer, with FluidSynth for MIDI music. Files are read through
// the platform's file system (its path rules apply) and handed to SDL and
// FluidSynth as memory. Commands from the main thread go through a queue the
// callback takes at the start of each buffer without waiting for it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/mixer.h"
#include "platform/sdl/fluid_music.h"

namespace plat::sdl {

class SdlAudio final : public Audio {
 public:
  static constexpr int kRate = 48000;

  // The soundfonts tried at Start, first found wins.
  static std::vector<std::string> DefaultSoundfonts();

  explicit SdlAudio(FileSystem* files, std::vector<std::string> soundfonts = DefaultSoundfonts());
  ~SdlAudio() override;  // Release
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  Status Start() override;
  void Stop() override;
  Status SetBusVolume(int bus, int32_t millibel) override;
  Status SetBusEffect(int bus, Fx fx) override;
  Status SetEffectParam(int bus, float value) override;
  Status Load(std::string_view path, ClipId& out) override;
  Status Length(ClipId id, int32_t& music_time) override;
  Status Play(ClipId id, int bus, bool primary, bool loop) override;
  void StopClip(ClipId id) override;
  void Unload(ClipId id) override;

  void Release() { Stop(); }  // the platform's destructor: whatever is still open
  bool HasSoundfont() const { return music_.HasSoundfont(); }
  // The total ticks FluidSynth's player reports for the song now playing
  // (after some output was rendered); -1 without one. For the smoke test.
  int MusicTotalTicks();

 private:
  struct Clip {
    std::shared_ptr<const ClipSamples> samples;     // WAV
    std::shared_ptr<const std::vector<uint8_t>> smf;  // MIDI: the SMF bytes
    int32_t music_time = 0;
    std::string key;  // the resolved path
  };
  struct Decoded {
    std::weak_ptr<const ClipSamples> samples;
    int32_t music_time = 0;
  };
  struct Command {
    enum class Kind : uint8_t { Volume, Effect, Param, PlayPrimary, PlaySecondary, StopClip } kind;
    int bus = 0;
    int32_t millibel = 0;
    Fx fx = Fx::None;
    float value = 0;
    ClipId id = 0;
    const ClipSamples* samples = nullptr;
    bool loop = false;
  };

  static void Callback(void* self, uint8_t* stream, int len);
  void Apply(const Command& c);
  void Push(const Command& c);
  void DrainLocked();   // main thread, device locked: applies what is queued
  void HaltMusicLocked();
  void Clear();

  FileSystem* files_;
  std::vector<std::string> soundfonts_;
  uint32_t device_ = 0;
  std::unique_ptr<Mixer> mixer_;
  FluidMusic music_;
  Fx fx_ = Fx::None;  // the main thread's copy of bus 3's effect
  ClipId music_clip_ = 0;  // the MIDI clip the synth plays (or last played)
  ClipId next_id_ = 1;
  std::map<ClipId, Clip> clips_;
  std::map<std::string, Decoded> decoded_;                   // shared samples by resolved path
  std::vector<std::shared_ptr<const ClipSamples>> ramping_;  // unloaded, still read by a ramping voice
  std::mutex queue_mutex_;
  std::vector<Command> pending_;  // filled by the main thread
  std::vector<Command> taken_;    // emptied by the callback
};

// Decodes WAV bytes (mended by ScanWav first) to interleaved stereo float at
// `rate`. `source_frames`/`source_rate` describe the file as stored.
Status DecodeWav(std::vector<uint8_t>& bytes, int rate, ClipSamples& out, uint64_t& source_frames,
                 uint32_t& source_rate);

}  // namespace plat::sdl
