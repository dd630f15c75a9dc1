#pragma once
// The real audio backend on SDL's disk driver: the device writes the mix as
// raw float stereo into a file, faster than real time (SDL_DISKAUDIODELAY=0)
// and from the moment it opens, so a measurement first finds the onset of
// what it played. Each test runs in its own temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/sdl/sdl_audio.h"

namespace realaudio {

constexpr int kRate = 48000;

class DiskAudioTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The backend under test, built on first use with the soundfont list.
  plat::sdl::SdlAudio& Audio(std::vector<std::string> soundfonts = plat::sdl::SdlAudio::DefaultSoundfonts());
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Stops and starts the device again: the file starts anew (the driver
  // writes faster than real time, so a long test would fill the disk).
  void Restart();
  size_t CapturedFrames() const;      // frames the device has written so far
  void WaitForFrames(size_t frames);  // until the file holds that many (a 120 s guard)
  // `frames` frames from frame `from` on, interleaved stereo.
  std::vector<float> Capture(size_t from, size_t frames) const;
  // Plays, then returns `seconds` of output from the moment of the call on:
  // index 0 is the first frame that can hold the clip's start.
  std::vector<float> PlayAndCapture(plat::ClipId id, int bus, bool primary, double seconds);

 private:
  std::string dir_;
  plat::PosixFileSystem files_;
  std::unique_ptr<plat::sdl::SdlAudio> audio_;
};

// The first frame at or after `from` whose left or right sample exceeds
// `threshold` in magnitude; SIZE_MAX when none.
size_t Onset(const std::vector<float>& stereo, size_t from, float threshold);
// Runs a shell command; true when it exited with 0.
bool Shell(const std::string& command);
// A command's standard output, raw.
std::string ShellOutput(const std::string& command);

}  // namespace realaudio
