/*
 * Lets a test measure what the backend plays by reading the mix back from a file. SetUp names that
 * file in the environment, and the backend is built only when Audio() is first called, so the
 * settings are in place before a device opens. PlayAndCapture ties the rest together: it notes the
 * file's length, plays, waits for the file to grow, then reads the new stretch, in which Onset
 * finds the clip.
 */
#include "real/audio/disk_audio.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace realaudio {

void DiskAudioTest::SetUp() {
  std::string templ = (std::filesystem::temp_directory_path() / "vostrel-audio-XXXXXX").string();
  // mkdtemp replaces the X's in place, so dir_ takes the name only afterwards.
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  dir_ = templ;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  setenv("SDL_DISKAUDIOFILE", Path("mix.raw").c_str(), 1);
}

void DiskAudioTest::TearDown() {
  if (audio_) audio_->Stop();
  audio_.reset();
  if (HasFailure()) {
    std::fprintf(stderr, "test folder kept: %s\n", dir_.c_str());
  } else {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

plat::sdl::SdlAudio& DiskAudioTest::Audio(std::vector<std::string> soundfonts) {
  // The soundfont list counts only in the call that builds the backend; later calls ignore theirs.
  if (!audio_) audio_ = std::make_unique<plat::sdl::SdlAudio>(&files_, std::move(soundfonts));
  return *audio_;
}

size_t DiskAudioTest::CapturedFrames() const {
  struct stat st {};
  if (stat(Path("mix.raw").c_str(), &st) != 0) return 0;
  // A frame is two floats, 8 bytes: 38400 bytes are 4800 frames, and a partly written frame is not
  // counted.
  return static_cast<size_t>(st.st_size) / (2 * sizeof(float));
}

void DiskAudioTest::WaitForFrames(size_t frames) {
  // <chrono> does not compile with the CP932 execution character set.
  timespec start{}, now{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (CapturedFrames() < frames) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    // ASSERT leaves only this function, so the caller still runs on after a time-out.
    ASSERT_LT(now.tv_sec - start.tv_sec, 120) << "the disk device stopped writing";
    usleep(1000);
  }
}

void DiskAudioTest::Restart() {
  Audio().Stop();
  ASSERT_EQ(Audio().Start(), plat::Status::Ok);
}

std::vector<float> DiskAudioTest::Capture(size_t from, size_t frames) const {
  std::ifstream in(Path("mix.raw"), std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from * 2 * sizeof(float)));
  std::vector<float> out(frames * 2, 0.0f);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(float)));
  // A short read keeps whole frames only: 20 bytes are 5 floats, cut to 4.
  out.resize(static_cast<size_t>(in.gcount()) / sizeof(float) / 2 * 2);
  return out;
}

std::vector<float> DiskAudioTest::PlayAndCapture(plat::ClipId id, int bus, bool primary, double seconds) {
  // Frames already written cannot hold the clip; the driver's stdio buffer
  // may hide a few more, which only moves the start earlier.
  const size_t from = CapturedFrames();
  EXPECT_EQ(Audio().Play(id, bus, primary, false), plat::Status::Ok);
  // The extra 4096 frames leave room for a late start: 0.3 s waits for 14400 + 4096 = 18496
  // frames.
  const size_t frames = static_cast<size_t>(seconds * kRate) + 4096;
  WaitForFrames(from + frames);
  return Capture(from, frames);
}

size_t Onset(const std::vector<float>& stereo, size_t from, float threshold) {
  for (size_t i = from; 2 * i + 1 < stereo.size(); ++i) {
    if (std::fabs(stereo[2 * i]) > threshold || std::fabs(stereo[2 * i + 1]) > threshold) return i;
  }
  return SIZE_MAX;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string ShellOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace realaudio
