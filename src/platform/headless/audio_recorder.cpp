/*
 * Stands in for a sound device: it checks each audio call, forwards the accepted ones to a
 * software mixer and appends an entry to a log that tests can read. Calls that return a Status
 * first ask the scripted failures, then check their arguments and the started flag, then act, and
 * log the outcome whether or not it succeeded. Loaded clips share ownership of their samples while
 * the mixer works from raw pointers, so samples must outlive the voices reading them. Stopping or
 * unloading therefore deals with the mixer before the clips, and rendering later frees what fading
 * voices held.
 */
#include "platform/headless/audio_recorder.h"

#include <utility>

#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/platform.h"
#include "platform/smf_check.h"
#include "platform/wav_scan.h"

namespace plat::headless {

namespace {

// A refusal, with the same reasons the SDL backend gives (the error line's
// system text).
Status Refuse(const char* why) {
  SetLastErrorText(why);
  return Status::InvalidCall;
}

}  // namespace

const char* AudioOpName(AudioOp op) {
  switch (op) {
    case AudioOp::Start: return "Start";
    case AudioOp::Stop: return "Stop";
    case AudioOp::SetBusVolume: return "SetBusVolume";
    case AudioOp::SetBusEffect: return "SetBusEffect";
    case AudioOp::SetEffectParam: return "SetEffectParam";
    case AudioOp::Load: return "Load";
    case AudioOp::Length: return "Length";
    case AudioOp::Play: return "Play";
    case AudioOp::StopClip: return "StopClip";
    case AudioOp::Unload: return "Unload";
  }
  return "?";
}

RecordingAudio::RecordingAudio(std::function<int64_t()> frame_source) : frame_source_(std::move(frame_source)) {
  Reset();
}

// The mixer is reset first so that no voice still points at samples freed by the lines below.
// next_id_ and the frame source are kept.
void RecordingAudio::Reset() {
  mixer_.Reset();
  started_ = false;
  clips_.clear();
  ramping_.clear();
  samples_.clear();
  failures_.clear();
  calls.clear();
}

void RecordingAudio::FailCall(AudioOp op, Status status, int skip, int times) {
  failures_.push_back({op, status, skip, times});
}

// An odd trailing value is dropped: 5 floats give 2 frames and 4 stored values. Clips already
// loaded from this path keep their old samples through their own shared pointer.
void RecordingAudio::SetSamples(std::string path, std::vector<float> stereo) {
  auto clip = std::make_shared<ClipSamples>();
  clip->frames = stereo.size() / 2;
  stereo.resize(clip->frames * 2);
  clip->data = std::move(stereo);
  samples_[NormalizePath(path)] = std::move(clip);
}

// The oldest entry for the operation decides alone; later ones wait until it is erased. With skip
// 1 and times 2, the first call passes, the second and third fail, and the fourth passes again. A
// times of -1 is never counted down, so that entry stays.
Status RecordingAudio::Scripted(AudioOp op) {
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->op != op) continue;
    if (it->skip > 0) {
      --it->skip;
      return Status::Ok;
    }
    // Copied out first, because the erase below invalidates the iterator.
    const Status s = it->status;
    if (it->times > 0 && --it->times == 0) failures_.erase(it);
    SetLastErrorText("scripted failure");
    return s;
  }
  return Status::Ok;
}

// The returned reference points into the calls vector and holds only until the next entry is
// added, so callers fill in their extra fields at once.
AudioCall& RecordingAudio::Log(AudioOp op, Status status) {
  AudioCall c;
  c.frame = frame_source_ ? frame_source_() : 0;
  c.op = op;
  c.status = status;
  calls.push_back(std::move(c));
  return calls.back();
}

std::vector<AudioCall> RecordingAudio::CallsOf(AudioOp op) const {
  std::vector<AudioCall> out;
  for (const AudioCall& c : calls) {
    if (c.op == op) out.push_back(c);
  }
  return out;
}

std::vector<AudioOp> RecordingAudio::Ops() const {
  std::vector<AudioOp> out;
  for (const AudioCall& c : calls) out.push_back(c.op);
  return out;
}

Status RecordingAudio::Start() {
  Status s = Scripted(AudioOp::Start);
  if (s == Status::Ok && started_) s = Refuse("audio already started");
  if (s == Status::Ok) {
    mixer_.Reset();
    started_ = true;
  }
  Log(AudioOp::Start, s);
  return s;
}

// Scripts, samples set by path and the log survive a stop, but clip ids from before it become
// unknown.
void RecordingAudio::Stop() {
  Log(AudioOp::Stop, Status::Ok);
  mixer_.Reset();
  clips_.clear();
  ramping_.clear();
  started_ = false;
}

Status RecordingAudio::SetBusVolume(int bus, int32_t millibel) {
  Status s = Scripted(AudioOp::SetBusVolume);
  if (s == Status::Ok) {
    if (!started_ || bus < 0 || bus >= Mixer::kBuses || !(Mixer::kSilentMillibel <= millibel && millibel <= 0)) {
      s = Refuse("bus volume outside -9600..0 or no such bus");
    } else {
      mixer_.SetBusVolume(bus, millibel);
    }
  }
  AudioCall& c = Log(AudioOp::SetBusVolume, s);
  c.bus = bus;
  c.millibel = millibel;
  return s;
}

Status RecordingAudio::SetBusEffect(int bus, Fx fx) {
  Status s = Scripted(AudioOp::SetBusEffect);
  if (s == Status::Ok) {
    if (!started_ || bus != Mixer::kEffectBus || static_cast<uint8_t>(fx) > static_cast<uint8_t>(Fx::WavesReverb)) {
      s = Refuse("an effect goes on bus 3 only");
    } else {
      mixer_.SetBusEffect(fx);
    }
  }
  AudioCall& c = Log(AudioOp::SetBusEffect, s);
  c.bus = bus;
  c.effect = fx;
  return s;
}

Status RecordingAudio::SetEffectParam(int bus, float value) {
  Status s = Scripted(AudioOp::SetEffectParam);
  if (s == Status::Ok) {
    s = (!started_ || bus != Mixer::kEffectBus) ? Status::InvalidCall : mixer_.SetEffectParam(value);
    // Only the error text is wanted here, since s already holds the status; other mixer results
    // pass through unchanged.
    if (s == Status::InvalidCall) Refuse("effect parameter outside its range");
  }
  AudioCall& c = Log(AudioOp::SetEffectParam, s);
  c.bus = bus;
  c.value = value;
  return s;
}

Status RecordingAudio::Decode(std::string_view path, Clip& clip) {
  std::vector<uint8_t> bytes;
  Status s = ReadWholeFile(*Installed().files, path, bytes);
  if (s != Status::Ok) return s;
  std::string reason;
  uint64_t frames = 0;  // at 48 kHz
  if (LooksLikeMidi(bytes.data(), bytes.size())) {
    SmfInfo info;
    s = CheckSmf(bytes.data(), bytes.size(), info, reason);
    if (s != Status::Ok) {
      SetLastErrorText(reason);
      return s;
    }
    clip.midi = true;
    clip.music_time = SmfMusicTime(info);
    // 120 beats a minute is 2 a second, so 1536 units make one second: a music time of 3072 gives
    // 96000 frames. The 64-bit cast matters because the product overflows 32 signed bits above
    // 44739 units.
    frames = static_cast<uint64_t>(clip.music_time) * kRate / 1536;  // the song at 120 beats a minute
  } else if (LooksLikeWav(bytes.data(), bytes.size())) {
    WavInfo info;
    s = ScanWav(bytes, info, reason);
    if (s != Status::Ok) {
      SetLastErrorText(reason);
      return s;
    }
    clip.music_time = FramesMusicTime(info.Frames(), info.rate);
    // Multiplying before dividing keeps the precision: 11025 frames at 22050 Hz become 24000.
    frames = info.Frames() * kRate / info.rate;
  } else {
    SetLastErrorText("neither a WAV nor a standard MIDI file");
    return Status::BadData;
  }
  // Samples given by a test replace only the sound. The file must still exist and parse, and the
  // music time still comes from it.
  auto given = samples_.find(NormalizePath(path));
  if (given != samples_.end()) {
    clip.samples = given->second;
  } else {
    auto silent = std::make_shared<ClipSamples>();
    silent->frames = static_cast<size_t>(frames);
    clip.samples = std::move(silent);
  }
  return Status::Ok;
}

// On failure out is left untouched, no id is used up and the entry is logged with id 0.
Status RecordingAudio::Load(std::string_view path, ClipId& out) {
  Status s = Scripted(AudioOp::Load);
  Clip clip;
  if (s == Status::Ok) s = started_ ? Decode(path, clip) : Refuse("audio not started");
  ClipId id = 0;
  if (s == Status::Ok) {
    id = next_id_++;
    clips_[id] = std::move(clip);
    out = id;
  }
  AudioCall& c = Log(AudioOp::Load, s);
  c.id = id;
  c.path = std::string(path);
  return s;
}

Status RecordingAudio::Length(ClipId id, int32_t& music_time) {
  Status s = Scripted(AudioOp::Length);
  if (s == Status::Ok) {
    auto it = clips_.find(id);
    if (it == clips_.end()) {
      s = Refuse("unknown clip");
    } else {
      music_time = it->second.music_time;
    }
  }
  AudioCall& c = Log(AudioOp::Length, s);
  c.id = id;
  return s;
}

// No started check is needed: clips load only while started and Stop clears them, so a stopped
// device knows no id.
Status RecordingAudio::Play(ClipId id, int bus, bool primary, bool loop) {
  Status s = Scripted(AudioOp::Play);
  if (s == Status::Ok) {
    auto it = clips_.find(id);
    if (it == clips_.end() || bus < 0 || bus >= Mixer::kBuses) {
      s = Refuse("unknown clip or bus");
    } else if (it->second.midi && !primary) {
      SetLastErrorText("MIDI plays as the music only");
      s = Status::Unsupported;  // one synth plays the music
    } else if (primary) {
      mixer_.PlayPrimary(id, it->second.samples.get(), bus, loop);
    } else {
      mixer_.PlaySecondary(id, it->second.samples.get(), bus, loop);
    }
  }
  AudioCall& c = Log(AudioOp::Play, s);
  c.id = id;
  c.bus = bus;
  c.primary = primary;
  c.loop = loop;
  return s;
}

void RecordingAudio::StopClip(ClipId id) {
  const bool known = clips_.count(id) != 0;
  if (known) mixer_.StopClip(id);
  Log(AudioOp::StopClip, known ? Status::Ok : Status::InvalidCall).id = id;
}

void RecordingAudio::Unload(ClipId id) {
  auto it = clips_.find(id);
  const bool known = it != clips_.end();
  if (known) {
    mixer_.StopClip(id);  // ramps out; the samples stay until the ramp ended
    // The extra reference must be taken before the erase, which could otherwise free samples a
    // fading voice still reads.
    if (mixer_.References(it->second.samples.get())) ramping_.push_back(it->second.samples);
    clips_.erase(it);
  }
  Log(AudioOp::Unload, known ? Status::Ok : Status::InvalidCall).id = id;
}

std::vector<float> RecordingAudio::Render(size_t frames) {
  std::vector<float> out(frames * 2, 0.0f);
  if (started_) mixer_.Render(out.data(), frames);
  // Runs after mixing, when voices may have finished their ramp and let go of their samples.
  std::erase_if(ramping_, [this](const auto& s) { return !mixer_.References(s.get()); });
  return out;
}

}  // namespace plat::headless
