// The whole shell on the real backend: a windowed start from game.ini, a
// close through SDL (as the close box or SIGTERM sends it) and the window
// settings written back.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "app/shell.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"
#include "real/support/real_display.h"
#include "support/shared_data_writer.h"

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// A fresh folder as the current directory; removed afterwards unless the
// test failed (its path is printed then).
class ShellRealTest : public testreal::DisplayTest {
 protected:
  void SetUp() override {
    testreal::DisplayTest::SetUp();
    if (IsSkipped()) return;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previous_ = cwd;
    char templ[] = "/tmp/vostrel-shell-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // The start-up loads the shared scene resources from the folder.
    ASSERT_TRUE(testsupport::WriteSharedDataSet("."));
  }
  void TearDown() override {
    if (dir_.empty()) return;
    (void)!chdir(previous_.c_str());
    if (HasFailure()) {
      std::fprintf(stderr, "kept %s\n", dir_.c_str());
    } else {
      nftw(dir_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
  }

  static void WriteFile(const char* name, const std::string& bytes) {
    FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  static std::string ReadFile(const char* name) {
    std::string out;
    FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
  }
  // The value of `key` in the file's lines ("" when absent); CR LF or LF.
  static bool FindValue(const std::string& ini, const std::string& key, std::string& value) {
    size_t at = 0;
    while (at < ini.size()) {
      size_t end = ini.find('\n', at);
      if (end == std::string::npos) end = ini.size();
      std::string line = ini.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.compare(0, key.size() + 1, key + "=") == 0) {
        value = line.substr(key.size() + 1);
        return true;
      }
      at = end + 1;
    }
    return false;
  }

 private:
  std::string previous_, dir_;
};

TEST_F(ShellRealTest, WindowedRunEndsOnSdlQuitAndWritesTheWindowBack) {
  WriteFile("game.ini", "[GAME]\r\nWINDOW_MODE=2\r\nPOSX=100\r\nPOSY=120\r\n");

  plat::sdl::SdlPlatform sdl;
  plat::InstallPlatform(sdl.Get());

  // About a second into the run, SDL_QUIT, as SIGTERM or the close box would
  // queue it; again each second until the shell has ended (bounded).
  std::atomic<bool> ended{false};
  std::thread closer([&ended] {
    for (int tick = 1; tick <= 600 && !ended; ++tick) {
      SDL_Delay(100);
      if (tick % 10 == 0 && SDL_WasInit(SDL_INIT_EVENTS) != 0) {
        SDL_Event quit;
        SDL_zero(quit);
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
    }
  });
  const int result = VostrelMain();
  ended = true;
  closer.join();
  EXPECT_EQ(result, 0);

  const std::string ini = ReadFile("game.ini");
  std::string mode, posx, posy;
  ASSERT_TRUE(FindValue(ini, "WINDOW_MODE", mode)) << ini;
  EXPECT_EQ(mode, "1");
  ASSERT_TRUE(FindValue(ini, "POSX", posx)) << ini;
  ASSERT_TRUE(FindValue(ini, "POSY", posy)) << ini;
  // The outer corner the window was opened at, give or take a window manager.
  EXPECT_NEAR(std::atoi(posx.c_str()), 100, 16) << ini;
  EXPECT_NEAR(std::atoi(posy.c_str()), 120, 16) << ini;
}

}  // namespace
