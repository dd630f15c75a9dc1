#pragma once
// The base of the fixtures that drive the device on the headless Gpu: each
// test starts from the default settings and device state, with the settings
// file in the test's own folder and no device yet; whatever device it made
// is released, and both states reset, when it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "platform/headless/headless_gpu.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace testsupport {

class HeadlessDeviceTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    g_settings = GameSettings{};
    g_d3d = D3DState{};
    BuildSettingsPath();
  }
  void TearDown() override {
    ReleaseD3D();
    g_d3d = D3DState{};
    g_settings = GameSettings{};
    TempDirTest::TearDown();
  }

  static plat::headless::HeadlessGpu& Gpu() { return Headless().gpu; }
  static std::vector<std::string> Alerts() { return testsupport::Alerts(); }

  // A windowed 640x480 device with the render set-up applied; the call log
  // is emptied after it unless `clear_log` is false.
  void CreateAndSetUp(bool clear_log = true) {
    ASSERT_EQ(CreateD3DDevice(640, 480, 1), 1);
    InitRenderState();
    if (clear_log) Gpu().calls.clear();
  }
};

}  // namespace testsupport
