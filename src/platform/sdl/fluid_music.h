#pragma once
// The MIDI synthesiser behind the SDL backend: one FluidSynth synth at the
// device's rate and one player per song, rendered inside the device callback
// (FluidSynth's own audio driver would open a second device). The song
// operations run on the main thread under SDL_LockAudioDevice; rendering on
// the audio thread. The FluidSynth types stay out of this header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mixer.h"
#include "platform/status.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_player_t;

namespace plat::sdl {

class FluidMusic final : public MusicSynth {
 public:
  FluidMusic();
  ~FluidMusic() override;
  FluidMusic(const FluidMusic&) = delete;
  FluidMusic& operator=(const FluidMusic&) = delete;

  // Builds the synth with the first soundfont of the list that can be read.
  // None: the synth is not built and HasSoundfont() is false (every MIDI
  // load is then NOT_FOUND); still OK, WAV plays on.
  Status Open(int rate, const std::vector<std::string>& soundfonts);
  void Close();  // deletes player and synth; safe twice
  bool HasSoundfont() const { return synth_ != nullptr; }
  const std::string& Soundfont() const { return soundfont_; }

  // Main thread, under the device lock. Begin replaces the song: the old one
  // stops (Halt), a new player gets a copy of the SMF bytes; loop: endless.
  // The synth's reverb is on only for a song on bus 1 (reverb = true).
  Status Begin(const uint8_t* smf, size_t size, bool loop, bool reverb);
  // Stops the song: all sounds off and a system reset, so the next song
  // starts from General MIDI defaults; the reverb goes off.
  void Halt();
  bool HasSong() const { return player_ != nullptr; }
  // The player's total ticks, known once it has loaded the file (after the
  // first rendered samples); -1 without a song.
  int TotalTicks();

  // The audio thread.
  void RenderMusic(float* l, float* r, size_t frames) override;
  bool MusicPlaying() override;

 private:
  void Clear();

  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  _fluid_player_t* player_ = nullptr;
  std::string soundfont_;
};

// Silences FluidSynth's console except errors (a small soundfont makes it
// warn about every missing instrument). Called by Open; idempotent.
void QuietFluidLog();

}  // namespace plat::sdl
