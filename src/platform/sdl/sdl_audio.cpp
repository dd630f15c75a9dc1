/*
 * Turns calls from the main thread into work for a mixer that runs inside SDL's audio callback.
 * Small changes travel as commands through pending_, which the callback swaps out and applies
 * before it renders a buffer. Starting or halting the synth, and freeing samples, is done directly
 * under the device lock instead, after the queue has been drained so that earlier commands still
 * come first. Load fills clips_ and shares decoded WAV samples by resolved path through weak
 * pointers. Start must succeed before loading or playing, and Stop drops the clips along with the
 * device.
 */
#include "platform/sdl/sdl_audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <utility>

#include "platform/last_error.h"
#include "platform/sdl/sdl_error.h"
#include "platform/smf_check.h"
#include "platform/wav_scan.h"

namespace plat::sdl {
namespace {

// Holds SDL's device lock (the callback is not running meanwhile).
class DeviceLock {
 public:
  explicit DeviceLock(SDL_AudioDeviceID dev) : dev_(dev) { SDL_LockAudioDevice(dev_); }
  ~DeviceLock() { SDL_UnlockAudioDevice(dev_); }
  // A copy would unlock the device a second time.
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  SDL_AudioDeviceID dev_;
};

// Lets a failed check record its reason and leave the caller in a single return statement.
Status BadData(const std::string& reason) {
  SetLastErrorText(reason);
  return Status::BadData;
}

}  // namespace

std::vector<std::string> SdlAudio::DefaultSoundfonts() {
  return {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
          "/usr/share/sounds/sf2/FluidR3_GM.sf2"};
}

SdlAudio::SdlAudio(FileSystem* files, std::vector<std::string> soundfonts)
    : files_(files), soundfonts_(std::move(soundfonts)) {
  Clear();
}

SdlAudio::~SdlAudio() { Release(); }

// Back to the state before Start. next_id_ is left alone on purpose: ids handed out before a Stop
// are not given out again, so a stale one is reported as unknown rather than naming another clip.
void SdlAudio::Clear() {
  device_ = 0;
  mixer_.reset();
  fx_ = Fx::None;
  music_clip_ = 0;
  clips_.clear();
  decoded_.clear();
  ramping_.clear();
  pending_.clear();
  taken_.clear();
}

// ---- the device ------------------------------------------------------------

Status SdlAudio::Start() {
  if (device_ != 0) {
    SetLastErrorText("audio already started");
    return Status::InvalidCall;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return SdlFailure("SDL_InitSubSystem(SDL_INIT_AUDIO)");
  mixer_ = std::make_unique<Mixer>(kRate);
  // Room for 256 commands in both vectors, because they trade places at each swap; up to that
  // number a push does not allocate while it holds the queue's mutex.
  pending_.reserve(256);
  taken_.reserve(256);
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes.
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) {
    const Status s = SdlFailure("SDL_OpenAudioDevice");
    mixer_.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return s;
  }
  // Set before the synth is opened, since Stop returns at once while device_ is 0 and would then
  // leave the device open on the failure path below.
  device_ = dev;
  const Status synth = music_.Open(kRate, soundfonts_);
  if (synth != Status::Ok) {
    Stop();
    return synth;
  }
  // SDL opens a device paused, so the callback first runs here, when the mixer and the synth are
  // both ready.
  SDL_PauseAudioDevice(device_, 0);
  return Status::Ok;
}

// The device goes first: the callback reads the mixer and the synth, so neither may be torn down
// while it can still run. A second call finds device_ at 0 and does nothing, which lets the
// destructor follow an explicit Stop.
void SdlAudio::Stop() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for a callback in progress
  music_.Close();
  Clear();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Runs on SDL's audio thread with the device lock held by SDL, so it never overlaps a DeviceLock
// section.
void SdlAudio::Callback(void* self, uint8_t* stream, int len) {
  auto* audio = static_cast<SdlAudio*>(self);
  // Commands are taken only when the queue is free this instant; otherwise
  // they wait for the next buffer. Swapping keeps both vectors' storage.
  if (audio->queue_mutex_.try_lock()) {
    std::swap(audio->pending_, audio->taken_);
    audio->queue_mutex_.unlock();
    for (const Command& c : audio->taken_) audio->Apply(c);
    audio->taken_.clear();
  }
  // len counts bytes and a stereo float frame takes 8 of them: 8192 bytes are 1024 frames.
  audio->mixer_->Render(reinterpret_cast<float*>(stream), static_cast<size_t>(len) / (2 * sizeof(float)));
}

// Touches the mixer without a lock of its own. It runs either in the callback or in DrainLocked
// with the device locked, so two threads are never in the mixer together.
void SdlAudio::Apply(const Command& c) {
  switch (c.kind) {
    case Command::Kind::Volume: mixer_->SetBusVolume(c.bus, c.millibel); break;
    case Command::Kind::Effect: mixer_->SetBusEffect(c.fx); break;
    case Command::Kind::Param: mixer_->SetEffectParam(c.value); break;
    case Command::Kind::PlayPrimary: mixer_->PlayPrimary(c.id, c.samples, c.bus, c.loop); break;
    case Command::Kind::PlaySecondary: mixer_->PlaySecondary(c.id, c.samples, c.bus, c.loop); break;
    case Command::Kind::StopClip: mixer_->StopClip(c.id); break;
  }
}

void SdlAudio::Push(const Command& c) {
  std::lock_guard lock(queue_mutex_);
  pending_.push_back(c);
}

// Called before the main thread changes the mixer directly; otherwise a command queued earlier
// would take effect after that change and undo the order of the calls.
void SdlAudio::DrainLocked() {
  std::lock_guard lock(queue_mutex_);
  for (const Command& c : pending_) Apply(c);
  pending_.clear();
}

// Takes the music away from the mixer before the synth is halted. Does nothing when no MIDI clip
// is current, so callers need not check first.
void SdlAudio::HaltMusicLocked() {
  if (music_clip_ == 0) return;
  mixer_->ForgetClip(music_clip_);
  music_.Halt();
  music_clip_ = 0;
}

// ---- buses -----------------------------------------------------------------

Status SdlAudio::SetBusVolume(int bus, int32_t millibel) {
  // Checked here because a queued command has no way to report an error to its caller.
  if (device_ == 0 || bus < 0 || bus >= Mixer::kBuses || !(Mixer::kSilentMillibel <= millibel && millibel <= 0)) {
    SetLastErrorText("bus volume outside -9600..0 or no such bus");
    return Status::InvalidCall;
  }
  Command c{Command::Kind::Volume};
  c.bus = bus;
  c.millibel = millibel;
  Push(c);
  return Status::Ok;
}

Status SdlAudio::SetBusEffect(int bus, Fx fx) {
  if (device_ == 0 || bus != Mixer::kEffectBus || static_cast<uint8_t>(fx) > static_cast<uint8_t>(Fx::WavesReverb)) {
    SetLastErrorText("an effect goes on bus 3 only");
    return Status::InvalidCall;
  }
  // Updated at once, while the mixer learns of the effect only when the command is applied.
  // SetEffectParam can thus check a value against the effect just chosen, and the queue's order
  // brings the effect to the mixer before its parameter.
  fx_ = fx;
  Command c{Command::Kind::Effect};
  c.fx = fx;
  Push(c);
  return Status::Ok;
}

Status SdlAudio::SetEffectParam(int bus, float value) {
  if (device_ == 0 || bus != Mixer::kEffectBus || !EffectParamAccepted(fx_, value)) {
    SetLastErrorText("effect parameter outside its range");
    return Status::InvalidCall;
  }
  Command c{Command::Kind::Param};
  c.value = value;
  Push(c);
  return Status::Ok;
}

// ---- clips -----------------------------------------------------------------

Status DecodeWav(std::vector<uint8_t>& bytes, int rate, ClipSamples& out, uint64_t& source_frames,
                 uint32_t& source_rate) {
  WavInfo info;
  std::string reason;
  if (ScanWav(bytes, info, reason) != Status::Ok) return BadData(reason);
  // Gives the caller a rate even when the file has no frames and the function returns before SDL's
  // own value is known.
  source_rate = info.rate;
  out.data.clear();
  out.frames = 0;
  SDL_AudioSpec spec{};
  Uint8* buf = nullptr;
  Uint32 len = 0;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  // The 1 makes SDL close rw itself, on failure as well, so no path here has to free it.
  if (rw == nullptr || SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len) == nullptr) {
    if (info.data_size == 0) {  // a well-formed file without frames: silence
      source_frames = 0;
      return Status::Ok;
    }
    SdlFailure("SDL_LoadWAV_RW");
    return Status::BadData;
  }
  // 16-bit stereo gives 16 / 8 * 2 = 4 bytes a frame, so 4000 bytes are 1000 frames.
  const Uint32 frame_bytes = (SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
  source_frames = frame_bytes != 0 ? len / frame_bytes : 0;
  source_rate = static_cast<uint32_t>(spec.freq);
  if (len == 0) {
    SDL_FreeWAV(buf);
    return Status::Ok;
  }
  SDL_AudioStream* stream = SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 2, rate);
  if (stream == nullptr) {
    SDL_FreeWAV(buf);
    SdlFailure("SDL_NewAudioStream");
    return Status::Unsupported;
  }
  // The resampler keeps its last input frames back even when flushed: feed
  // silence after the clip, then cut the output to the clip's own length.
  const uint64_t want = (source_frames * static_cast<uint64_t>(rate) + source_rate / 2) / source_rate;
  // 4096 source frames of silence. Unsigned 8-bit samples rest at 0x80, the other formats at zero.
  // It is fed only when the rates differ, as without resampling nothing is held back.
  const std::vector<Uint8> pad(static_cast<size_t>(frame_bytes) * 4096, spec.format == AUDIO_U8 ? 0x80 : 0x00);
  Status s = Status::Ok;
  if (SDL_AudioStreamPut(stream, buf, static_cast<int>(len)) != 0 ||
      (spec.freq != rate && SDL_AudioStreamPut(stream, pad.data(), static_cast<int>(pad.size())) != 0) ||
      SDL_AudioStreamFlush(stream) != 0) {
    s = SdlFailure("SDL_AudioStreamPut");
  } else {
    const int avail = SDL_AudioStreamAvailable(stream);
    out.data.resize(static_cast<size_t>(avail) / sizeof(float));
    const int got = SDL_AudioStreamGet(stream, out.data.data(), avail);
    if (got < 0) {
      s = SdlFailure("SDL_AudioStreamGet");
      out.data.clear();
    } else {
      // The clip's length at the output rate, rounded to nearest, caps what is kept: 1000 frames
      // at 22050 Hz become 2177 at 48000, and the silence behind them is cut off.
      const size_t frames = std::min<size_t>(static_cast<size_t>(got) / sizeof(float) / 2, static_cast<size_t>(want));
      out.data.resize(frames * 2);
      out.data.shrink_to_fit();
      out.frames = frames;
    }
  }
  SDL_FreeAudioStream(stream);
  SDL_FreeWAV(buf);
  return s;
}

Status SdlAudio::Load(std::string_view path, ClipId& out) {
  if (device_ == 0) {
    SetLastErrorText("audio not started");
    return Status::InvalidCall;
  }
  std::string key;
  files_->Resolve(path, key);
  Clip clip;
  clip.key = key;
  // A hit shares the samples of a clip loaded earlier and skips reading the file. The weak pointer
  // does not keep samples alive by itself, so an entry whose samples are gone is removed and the
  // file decoded again.
  auto cached = decoded_.find(key);
  if (cached != decoded_.end()) {
    if (auto alive = cached->second.samples.lock()) {
      clip.samples = std::move(alive);
      clip.music_time = cached->second.music_time;
    } else {
      decoded_.erase(cached);
    }
  }
  if (clip.samples == nullptr) {
    std::vector<uint8_t> bytes;
    const Status read = ReadWholeFile(*files_, path, bytes);
    if (read != Status::Ok) return read;
    std::string reason;
    if (LooksLikeMidi(bytes.data(), bytes.size())) {
      SmfInfo info;
      if (CheckSmf(bytes.data(), bytes.size(), info, reason) != Status::Ok) return BadData(reason);
      if (!music_.HasSoundfont()) {
        SetLastErrorText("no soundfont for MIDI music");
        return Status::NotFound;
      }
      // Only the range CheckSmf found is copied, so the synth gets the song without whatever
      // surrounds it in the file. The bytes are kept in the clip because Play hands them to the
      // synth by pointer.
      clip.smf = std::make_shared<const std::vector<uint8_t>>(bytes.begin() + static_cast<ptrdiff_t>(info.offset),
                                                             bytes.begin() + static_cast<ptrdiff_t>(info.offset + info.size));
      clip.music_time = SmfMusicTime(info);
    } else if (LooksLikeWav(bytes.data(), bytes.size())) {
      auto samples = std::make_shared<ClipSamples>();
      uint64_t frames = 0;
      uint32_t rate = 0;
      const Status s = DecodeWav(bytes, kRate, *samples, frames, rate);
      if (s != Status::Ok) return s;
      clip.music_time = FramesMusicTime(frames, rate);
      clip.samples = samples;
      decoded_[key] = Decoded{samples, clip.music_time};
    } else {
      return BadData("neither a WAV nor a standard MIDI file");
    }
  }
  // Reached only on success; a failed Load uses up no id and leaves out untouched.
  out = next_id_++;
  clips_[out] = std::move(clip);
  return Status::Ok;
}

Status SdlAudio::Length(ClipId id, int32_t& music_time) {
  auto it = clips_.find(id);
  if (it == clips_.end()) {
    SetLastErrorText("unknown clip");
    return Status::InvalidCall;
  }
  music_time = it->second.music_time;
  return Status::Ok;
}

Status SdlAudio::Play(ClipId id, int bus, bool primary, bool loop) {
  auto it = clips_.find(id);
  if (device_ == 0 || it == clips_.end() || bus < 0 || bus >= Mixer::kBuses) {
    SetLastErrorText("unknown clip or bus");
    return Status::InvalidCall;
  }
  const Clip& clip = it->second;
  if (clip.smf != nullptr) {
    if (!primary) {
      SetLastErrorText("MIDI plays as the music only");
      return Status::Unsupported;  // one synth plays the music
    }
    // Done under the lock rather than queued, because Begin can fail and its status has to be
    // returned from this call.
    DeviceLock lock(device_);
    DrainLocked();
    HaltMusicLocked();
    const Status s = music_.Begin(clip.smf->data(), clip.smf->size(), loop, bus == 1);
    if (s != Status::Ok) {
      mixer_->PlayPrimary(0, nullptr, bus, false);  // the old music is gone either way
      return s;
    }
    mixer_->PlayPrimaryMusic(id, &music_, bus);
    music_clip_ = id;
    return Status::Ok;
  }
  // A WAV taking over as the music must halt the synth first. With no MIDI clip current the device
  // lock is not needed and the command is simply queued.
  if (primary && music_clip_ != 0) {
    DeviceLock lock(device_);
    DrainLocked();
    HaltMusicLocked();
  }
  Command c{primary ? Command::Kind::PlayPrimary : Command::Kind::PlaySecondary};
  c.id = id;
  c.bus = bus;
  c.loop = loop;
  // A plain pointer, owned by the clip in clips_. It stays valid while queued because Unload
  // drains the queue before it lets the samples go.
  c.samples = clip.samples.get();
  Push(c);
  return Status::Ok;
}

void SdlAudio::StopClip(ClipId id) {
  if (device_ == 0 || clips_.count(id) == 0) return;
  if (id == music_clip_) {
    DeviceLock lock(device_);
    DrainLocked();
    HaltMusicLocked();
    return;
  }
  Command c{Command::Kind::StopClip};
  c.id = id;
  Push(c);
}

// Removes a clip while a voice may still be reading its samples. Draining first leaves no queued
// command pointing at them; samples the mixer still refers to move to ramping_ and are let go by a
// later Unload, or by Stop.
void SdlAudio::Unload(ClipId id) {
  auto it = clips_.find(id);
  if (device_ == 0 || it == clips_.end()) return;
  // Declared outside the locked block so that large buffers are released after the callback may
  // run again.
  std::vector<std::shared_ptr<const ClipSamples>> freed;  // freed after the lock
  {
    DeviceLock lock(device_);
    DrainLocked();
    if (id == music_clip_) HaltMusicLocked();
    mixer_->StopClip(id);  // ramps out; the samples stay until the ramp ended
    if (it->second.samples != nullptr && mixer_->References(it->second.samples.get())) {
      ramping_.push_back(it->second.samples);
    }
    // Earlier leftovers are looked at too. Moving a pointer out leaves null behind, which the
    // erase below removes.
    for (auto& s : ramping_) {
      if (!mixer_->References(s.get())) freed.push_back(std::move(s));
    }
    std::erase(ramping_, nullptr);
    freed.push_back(std::move(it->second.samples));
    const std::string key = it->second.key;
    clips_.erase(it);
    // The path's last clip gone: a later Load reads the file anew.
    bool shared = false;
    for (const auto& [other, clip] : clips_) shared = shared || clip.key == key;
    if (!shared) decoded_.erase(key);
  }
}

int SdlAudio::MusicTotalTicks() {
  if (device_ == 0) return -1;
  // The callback renders from the same synth, so even this read needs the device lock.
  DeviceLock lock(device_);
  return music_.TotalTicks();
}

}  // namespace plat::sdl
