#pragma once
// A fresh device set-up per test on the headless Gpu: default settings, the
// settings file in the test's folder, no device yet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "platform/headless/headless_gpu.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace devicetest {

using plat::headless::GpuOp;

class DeviceFixture : public testsupport::TempDirTest {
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

  static plat::headless::HeadlessGpu& Gpu() { return testsupport::Headless().gpu; }

  static std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const auto& a : testsupport::Headless().dialogs.Shown()) out.push_back(a.text);
    return out;
  }

  // A windowed 640x480 device with the render set-up applied, logs cleared.
  void CreateAndSetUp(bool clear_log = true) {
    ASSERT_EQ(CreateD3DDevice(640, 480, 1), 1);
    InitRenderState();
    if (clear_log) Gpu().calls.clear();
  }

  // The ops of the call log, in order, from index `from`.
  static std::vector<GpuOp> Ops(size_t from = 0) {
    std::vector<GpuOp> out;
    for (size_t i = from; i < Gpu().calls.size(); ++i) out.push_back(Gpu().calls[i].op);
    return out;
  }
};

}  // namespace devicetest
