#pragma once
// The fixture of the model tests: a fresh headless device after the render
// set-up, the shared scene resources cleared, the default draw mode, task
// mode 0, helpers to write fixtures and read what was reported and sent, and
// the matrices the tests build their expected results from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "assets/ani_data.h"
#include "assets/mesh_buffer.h"
#include "assets/model_part.h"
#include "engine/common_data.h"
#include "engine/task.h"
#include "platform/headless/headless_gpu.h"
#include "support/ani_writer.h"
#include "support/headless_device_test.h"
#include "support/image_writers.h"

namespace modeltest {

// Writes bytes to a file, making its folders.
inline void WriteBytesAt(const std::string& path, const std::vector<uint8_t>& bytes) {
  testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

using plat::headless::GpuCall;
using plat::headless::GpuOp;

class ModelTest : public testsupport::HeadlessDeviceTest {
 protected:
  void SetUp() override {
    HeadlessDeviceTest::SetUp();
    CreateAndSetUp(false);
    if (HasFatalFailure()) return;
    g_common.Clear();
    g_mesh_draw_mode = MeshDrawMode{};
    plat::MatIdentity(g_inverse_view);
    g_task.SetMode(0);
    Gpu().calls.clear();
  }
  void TearDown() override {
    g_common.Release();
    g_task.SetMode(-1);
    g_mesh_draw_mode = MeshDrawMode{};
    plat::MatIdentity(g_inverse_view);
    HeadlessDeviceTest::TearDown();
  }

  // Empties the queue of shadows to draw.
  static void ResetShadowQueue() {
    g_task.shadow_first = nullptr;
    g_task.shadow_last = nullptr;
  }

  static void ClearAlerts() { testsupport::Headless().dialogs.Reset(); }

  // A w x h BMP of one colour.
  static void WriteBmpFile(const std::string& path, int w = 2, int h = 2, testsupport::Rgba c = {10, 20, 30, 255}) {
    WriteBytesAt(path, testsupport::WriteBmp(testsupport::Picture(w, h, c), testsupport::BmpOptions{}));
  }
  // A w x h uncompressed DDS of one colour.
  static void WriteDdsFile(const std::string& path, int w = 2, int h = 2, testsupport::Rgba c = {40, 50, 60, 255}) {
    const testsupport::DdsMaskFormat argb{32, 0x41, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    WriteBytesAt(path, testsupport::WriteDdsMasked(testsupport::Picture(w, h, c), argb));
  }

  // The calls of the log from index `from`, of the kinds in `ops` (all when empty).
  static std::vector<GpuCall> CallsFrom(size_t from, std::vector<GpuOp> ops = {}) {
    std::vector<GpuCall> out;
    for (size_t i = from; i < Gpu().calls.size(); ++i) {
      const GpuCall& c = Gpu().calls[i];
      if (ops.empty()) {
        out.push_back(c);
        continue;
      }
      for (GpuOp op : ops)
        if (c.op == op) out.push_back(c);
    }
    return out;
  }
  static int CountFrom(size_t from, GpuOp op) { return static_cast<int>(CallsFrom(from, {op}).size()); }

  // `file` written to `path`, loaded into `data` (not looping) and set on
  // `part` at once, without a blend.
  static void StartPart(CModelPart& part, CAniData& data, const char* path, const testsupport::AniBuilder& file) {
    testsupport::WriteFile(path, file.Bytes());
    ASSERT_EQ(data.Load(path, 0), 1);
    part.SetAnimation(&data, 0, 0);
  }

  // Opens a frame for draws (the device refuses them outside one).
  static void BeginFrame() { ASSERT_EQ(Gpu().BeginFrame(), plat::Status::Ok); }
  static void EndFrame() { ASSERT_EQ(Gpu().EndFrame(), plat::Status::Ok); }
};

// The colour of a device vertex as ARGB.
inline uint32_t ColourOf(const std::vector<uint8_t>& vertex_bytes, int v) {
  uint32_t c;
  std::memcpy(&c, vertex_bytes.data() + static_cast<size_t>(v) * 24 + 12, 4);
  return c;
}

inline constexpr float kPi = 3.14159265f;

inline Mat4 Identity() {
  Mat4 m;
  return plat::MatIdentity(m);
}
inline Mat4 Translation(float x, float y, float z) {
  Mat4 m;
  return plat::MatTranslation(m, x, y, z);
}
inline Mat4 RotX(float a) {
  Mat4 m;
  return plat::MatRotationX(m, a);
}
inline Mat4 RotY(float a) {
  Mat4 m;
  return plat::MatRotationY(m, a);
}
inline Mat4 RotZ(float a) {
  Mat4 m;
  return plat::MatRotationZ(m, a);
}
// The product in row-vector order: the first factor is applied first.
inline Mat4 Chain(std::initializer_list<Mat4> factors) {
  Mat4 out = Identity();
  for (const Mat4& f : factors) plat::MatMultiply(out, out, f);
  return out;
}

// Every element within `tol`; a failure names the first element that is not.
inline ::testing::AssertionResult SameMatrix(const Mat4& got, const Mat4& want, float tol = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(got.m[r][c] - want.m[r][c]) > tol)
        return ::testing::AssertionFailure()
               << "element [" << r << "][" << c << "] is " << got.m[r][c] << ", want " << want.m[r][c];
  return ::testing::AssertionSuccess();
}

inline bool SamePoint(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

}  // namespace modeltest
