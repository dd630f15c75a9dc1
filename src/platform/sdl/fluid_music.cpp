/*
 * Plays a MIDI song held in memory through FluidSynth. Open builds the synth around the first
 * readable soundfont, Begin puts a new player on it, and RenderMusic pulls the sound. The player
 * is timed by rendered samples, so the song advances only while RenderMusic is called. Synth and
 * soundfont stay loaded from song to song; Halt removes just the player and resets the synth.
 */
#include "platform/sdl/fluid_music.h"

#include <fluidsynth.h>
#include <unistd.h>

#include "platform/last_error.h"

namespace plat::sdl {

void QuietFluidLog() {
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}

FluidMusic::FluidMusic() { Clear(); }

FluidMusic::~FluidMusic() { Close(); }

// Only forgets the pointers, so whatever they own must be deleted first, as Close does.
void FluidMusic::Clear() {
  settings_ = nullptr;
  synth_ = nullptr;
  player_ = nullptr;
  soundfont_.clear();
}

// Ok does not mean MIDI is available: without a usable soundfont synth_ stays null and Begin later
// answers NotFound. Only a failure to create the settings is returned as an error.
Status FluidMusic::Open(int rate, const std::vector<std::string>& soundfonts) {
  Close();
  QuietFluidLog();
  std::string found;
  for (const std::string& path : soundfonts) {
    if (access(path.c_str(), R_OK) == 0) {
      found = path;
      break;
    }
  }
  if (found.empty()) {
    SetLastErrorText("no soundfont found");
    return Status::Ok;
  }
  settings_ = new_fluid_settings();
  if (settings_ == nullptr) return Status::OutOfMemory;
  fluid_settings_setnum(settings_, "synth.sample-rate", rate);
  fluid_settings_setnum(settings_, "synth.gain", 0.4);
  fluid_settings_setstr(settings_, "player.timing-source", "sample");
  fluid_settings_setstr(settings_, "synth.midi-bank-select", "gs");
  fluid_settings_setint(settings_, "synth.chorus.active", 0);
  fluid_settings_setint(settings_, "synth.reverb.active", 1);
  // Every call is made from the audio callback or under the device lock.
  fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
  synth_ = new_fluid_synth(settings_);
  if (synth_ == nullptr || fluid_synth_sfload(synth_, found.c_str(), 1) == FLUID_FAILED) {
    SetLastErrorText("the soundfont " + found + " cannot be loaded");
    Close();
    return Status::Ok;  // as if none were there: MIDI is refused, WAV plays
  }
  fluid_synth_reverb_on(synth_, -1, 0);
  soundfont_ = found;
  return Status::Ok;
}

// The player uses the synth and the synth uses the settings, so they are deleted in that order.
void FluidMusic::Close() {
  if (player_ != nullptr) delete_fluid_player(player_);
  if (synth_ != nullptr) delete_fluid_synth(synth_);
  if (settings_ != nullptr) delete_fluid_settings(settings_);
  Clear();
}

Status FluidMusic::Begin(const uint8_t* smf, size_t size, bool loop, bool reverb) {
  if (synth_ == nullptr) return Status::NotFound;
  Halt();
  player_ = new_fluid_player(synth_);
  if (player_ == nullptr) {
    SetLastErrorText("new_fluid_player failed");
    return Status::Failed;
  }
  if (fluid_player_add_mem(player_, smf, size) != FLUID_OK) {
    Halt();
    SetLastErrorText("fluid_player_add_mem refused the song");
    return Status::BadData;
  }
  // -1 repeats the song without end; 1 plays it once.
  fluid_player_set_loop(player_, loop ? -1 : 1);
  // Has to follow the Halt above, which switches the reverb off.
  fluid_synth_reverb_on(synth_, -1, reverb ? 1 : 0);
  if (fluid_player_play(player_) != FLUID_OK) {
    Halt();
    SetLastErrorText("fluid_player_play failed");
    return Status::Failed;
  }
  return Status::Ok;
}

// The player goes first so that it cannot start new notes after the synth is silenced. The reset
// then clears the controllers and programs the old song left on the channels.
void FluidMusic::Halt() {
  if (synth_ == nullptr) return;
  if (player_ != nullptr) {
    fluid_player_stop(player_);
    delete_fluid_player(player_);
    player_ = nullptr;
  }
  fluid_synth_all_sounds_off(synth_, -1);
  fluid_synth_system_reset(synth_);
  fluid_synth_reverb_on(synth_, -1, 0);
}

int FluidMusic::TotalTicks() { return player_ != nullptr ? fluid_player_get_total_ticks(player_) : -1; }

// Needs an open synth; the mixer asks MusicPlaying first, which is false without one. Offset 0 and
// step 1 write left and right as separate buffers.
void FluidMusic::RenderMusic(float* l, float* r, size_t frames) {
  fluid_synth_write_float(synth_, static_cast<int>(frames), l, 0, 1, r, 0, 1);
}

// Until the song ended and its last notes died away.
bool FluidMusic::MusicPlaying() {
  if (synth_ == nullptr || player_ == nullptr) return false;
  return fluid_player_get_status(player_) == FLUID_PLAYER_PLAYING || fluid_synth_get_active_voice_count(synth_) > 0;
}

}  // namespace plat::sdl
