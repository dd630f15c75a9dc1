#pragma once
// The 2D layer's fixture: a fresh 640x480 device after the render set-up on
// the headless Gpu, inside a frame, an empty task manager, the box font, the
// test's own folder. Helpers read the quads the device drew and the alerts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/task.h"
#include "platform/headless/headless_gpu.h"
#include "support/headless_device_test.h"
#include "support/ui2d_files.h"
#include "ui2d/c2d_object.h"

namespace ui2dtest {

using plat::headless::GpuOp;

struct Quad {
  Vertex2D v[4];
  plat::TextureId texture;
};

class Ui2dTest : public testsupport::HeadlessDeviceTest {
 protected:
  void SetUp() override {
    HeadlessDeviceTest::SetUp();
    g_task.Clear();
    Gpu().caps.max_texture_size = max_texture_size_;
    CreateAndSetUp(false);
    if (HasFatalFailure()) return;
    ASSERT_EQ(Gpu().BeginFrame(), plat::Status::Ok);
    Gpu().draws.clear();
  }
  void TearDown() override {
    if (Gpu().in_frame) Gpu().EndFrame();
    g_task.Clear();
    HeadlessDeviceTest::TearDown();
  }

  static bool Alerted(const std::string& text) {
    for (const auto& a : Alerts())
      if (a == text) return true;
    return false;
  }

  // The 2D quads drawn since the draw log was last cleared (fans of 2
  // triangles with the 24-byte layout).
  static std::vector<Quad> Quads() {
    std::vector<Quad> out;
    for (const auto& d : Gpu().draws) {
      if (d.prim != plat::Prim::TriangleFan || d.stride != 24 || d.vertices.size() < sizeof(Vertex2D) * 4) continue;
      Quad q;
      std::memcpy(q.v, d.vertices.data(), sizeof q.v);
      q.texture = d.texture;
      out.push_back(q);
    }
    return out;
  }
  // Forgets the draws; the call log is kept whole, so Count(op) is the
  // number of calls since the platform's reset.
  static void ClearLog() { Gpu().draws.clear(); }
  // The next call of `op` fails.
  static void FailNext(GpuOp op) { Gpu().FailCall(op, Gpu().Count(op) + 1); }

  int max_texture_size_ = 16384;  // a test sets it before SetUp for the small-texture device
};

}  // namespace ui2dtest
