#pragma once
// The engine on the real GL device: a window of the given size, a platform of
// the real clock and files, recorded message boxes, a fresh temporary working
// folder, and the game settings and device state at their defaults. Skipped
// when no display or GL context can be had.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_system.h"
#include "real/gpu/gl_harness.h"

namespace testgl {

class RecordingDialogs final : public plat::Dialogs {
 public:
  void Alert(std::string_view text) override { shown.emplace_back(text); }
  void ShowQueued() override {}
  std::vector<std::string> shown;
};

class EngineOnGlTest : public ::testing::Test {
 protected:
  EngineOnGlTest(int width, int height) : width_(width), height_(height) {}

  void SetUp() override {
    GL_OPEN_OR_SKIP(harness_, width_, height_);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previous_ = cwd;
    std::string templ = (std::filesystem::temp_directory_path() / "vostrel-gl-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    plat::Platform p;
    p.system = &system_;
    p.files = &files_;
    p.window = &harness_.window;
    p.dialogs = &dialogs_;
    p.gpu = harness_.gpu.get();
    plat::InstallPlatform(p);
    g_settings = GameSettings{};
    g_d3d = D3DState{};
    BuildSettingsPath();
  }
  void TearDown() override {
    ReleaseD3D();
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) std::perror("chdir");
    if (!dir_.empty() && !HasFailure()) std::filesystem::remove_all(dir_);
  }

  GlHarness harness_;
  plat::sdl::SdlSystem system_;
  plat::PosixFileSystem files_;
  RecordingDialogs dialogs_;
  std::string dir_, previous_;

 private:
  int width_, height_;
};

}  // namespace testgl
