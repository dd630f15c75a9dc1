#pragma once
// The headless audio: logs every call, keeps a voice model, lets tests script
// failures, and renders the modelled voices through the same mixer and
// effects as the real backend, so levels, delays and periods are measured
// without a device. Clips have silence of their file's length unless a test
// gives their path samples (SetSamples).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/mixer.h"

namespace plat::headless {

enum class AudioOp : uint8_t { Start, Stop, SetBusVolume, SetBusEffect, SetEffectParam, Load, Length, Play, StopClip, Unload };
const char* AudioOpName(AudioOp op);

struct AudioCall {
  int64_t frame = 0;
  AudioOp op = AudioOp::Start;
  int bus = -1;
  ClipId id = 0;
  std::string path;      // Load
  bool primary = false;  // Play
  bool loop = false;     // Play
  int32_t millibel = 0;  // SetBusVolume
  Fx effect = Fx::None;  // SetBusEffect
  float value = 0;       // SetEffectParam
  Status status = Status::Ok;
};

class RecordingAudio final : public Audio {
 public:
  static constexpr int kRate = 48000;

  // Log entries are stamped with frame_source() (the platform's frame); 0 without one.
  explicit RecordingAudio(std::function<int64_t()> frame_source = {});
  RecordingAudio(const RecordingAudio&) = delete;
  RecordingAudio& operator=(const RecordingAudio&) = delete;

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

  // Back to the state after construction: stopped, no clips, no samples, no
  // scripts, empty log. Ids keep counting (never reused in a run).
  void Reset();

  // ---- scripts
  // The call of `op` after `skip` more calls fails with `status`, for `times`
  // calls in a row (-1: every call from then on). The failing call changes nothing.
  void FailCall(AudioOp op, Status status, int skip = 0, int times = 1);
  // Clips loaded from `path` (as the game names it) play these samples:
  // interleaved stereo at 48 kHz. Applies to later Loads.
  void SetSamples(std::string path, std::vector<float> stereo);

  // ---- rendering and the voice model
  // The next `frames` frames of output, interleaved stereo (silence while stopped).
  std::vector<float> Render(size_t frames);
  ClipId Primary() const { return mixer_.Primary(); }
  int VoicesOn(int bus) const { return mixer_.VoicesOn(bus); }
  bool IsPlaying(ClipId id) const { return mixer_.IsPlaying(id); }
  bool Started() const { return started_; }
  int32_t BusVolume(int bus) const { return mixer_.BusVolume(bus); }
  Fx Effect() const { return mixer_.Effect(); }
  float EffectParam() const { return mixer_.EffectParam(); }
  size_t LiveClips() const { return clips_.size(); }  // loaded and not unloaded

  // ---- the log
  std::vector<AudioCall> calls;
  std::vector<AudioCall> CallsOf(AudioOp op) const;
  std::vector<AudioOp> Ops() const;  // the operations in order

 private:
  struct Clip {
    std::shared_ptr<const ClipSamples> samples;
    int32_t music_time = 0;
    bool midi = false;
  };
  struct Failure {
    AudioOp op;
    Status status;
    int skip;
    int times;
  };

  Status Scripted(AudioOp op);  // Ok, or the scripted failure of this call
  AudioCall& Log(AudioOp op, Status status);
  Status Decode(std::string_view path, Clip& clip);

  Mixer mixer_{kRate};
  bool started_ = false;
  ClipId next_id_ = 1;
  std::map<ClipId, Clip> clips_;
  std::map<std::string, std::shared_ptr<const ClipSamples>> samples_;  // SetSamples, by normalised path
  std::vector<std::shared_ptr<const ClipSamples>> ramping_;  // unloaded, still read by a ramping voice
  std::vector<Failure> failures_;
  std::function<int64_t()> frame_source_;
};

}  // namespace plat::headless
