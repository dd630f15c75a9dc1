#pragma once
// The scene the model benchmarks share: 10-part models (a root, three
// children, six grandchildren) of 100 vertices a part (25 quads over two
// materials), joint sets of 8 vertices on every link, every part in light
// mode 1, two looping 120-frame spline motions on all nine channels, on a
// device that keeps buffers in memory and only counts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/common_data.h"
#include "assets/mesh_buffer.h"
#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "platform/gpu.h"
#include "platform/headless/headless_platform.h"
#include "support/ani_writer.h"
#include "support/mod2_writer.h"
#include "support/prt_writer.h"

namespace benchscene {

inline constexpr int kParts = 10;
// Parent of each part; -1 for the root.
inline constexpr int kParent[kParts] = {-1, 0, 0, 0, 1, 1, 2, 2, 3, 3};

// A device that keeps buffers in memory and counts, nothing more.
class CountingGpu final : public plat::Gpu {
 public:
  int64_t uploads = 0, bytes = 0, draws = 0;

  plat::Status DesktopMode(int, plat::DisplayMode& out) override {
    out = {1024, 768, plat::PixelFormat::X8R8G8B8};
    return plat::Status::Ok;
  }
  plat::Status Create(int, const plat::DeviceParams&) override { return plat::Status::Ok; }
  plat::Status QueryCaps(int, plat::Caps& out) override {
    out = plat::Caps{};
    out.max_texture_size = 4096;
    return plat::Status::Ok;
  }
  void Destroy() override { buffers_.clear(); }
  plat::Status Clear(uint32_t, float) override { return plat::Status::Ok; }
  plat::Status BeginFrame() override { return plat::Status::Ok; }
  plat::Status EndFrame() override { return plat::Status::Ok; }
  plat::Status Present() override { return plat::Status::Ok; }
  plat::Status Recover() override { return plat::Status::Ok; }
  void SetDepth(plat::Depth) override {}
  void SetDepthWrite(bool) override {}
  void SetFill(plat::Fill) override {}
  void SetShade(plat::Shade) override {}
  void SetCull(plat::Cull) override {}
  void SetBlendEnable(bool) override {}
  void SetBlend(plat::Blend, plat::Blend) override {}
  void SetLighting(bool) override {}
  void SetFogEnable(bool) override {}
  void SetFogModes(plat::FogMode, plat::FogMode) override {}
  void SetFogColor(uint32_t) override {}
  void SetFogStart(float) override {}
  void SetFogEnd(float) override {}
  void SetPointSprite(bool) override {}
  void SetPointScaleEnable(bool) override {}
  void SetPointSize(float) override {}
  void SetPointSizeMin(float) override {}
  void SetPointScale(float, float, float) override {}
  void SetSamplerFilter(plat::Filter, plat::Filter) override {}
  void SetAddress(plat::Address, plat::Address) override {}
  void SetModulate() override {}
  void SetTransform(plat::Slot, const Mat4&) override {}
  void SetLayout(plat::Layout) override {}
  plat::Status BindTexture(plat::TextureId) override { return plat::Status::Ok; }
  plat::Status DrawUser(plat::Prim, uint32_t, const void*, uint32_t) override {
    ++draws;
    return plat::Status::Ok;
  }
  plat::Status CreateVertexBuffer(uint32_t n, plat::BufferUse, plat::BufferId& out) override { return Make(n, out); }
  plat::Status CreateIndexBuffer16(uint32_t n, plat::BufferId& out) override { return Make(2 * n, out); }
  plat::Status LockBuffer(plat::BufferId id, plat::LockMode, void*& out) override {
    out = buffers_[id - 1].data();
    return plat::Status::Ok;
  }
  plat::Status UnlockBuffer(plat::BufferId id) override {
    ++uploads;
    bytes += static_cast<int64_t>(buffers_[id - 1].size());
    return plat::Status::Ok;
  }
  plat::Status BindVertexBuffer(plat::BufferId, uint32_t) override { return plat::Status::Ok; }
  plat::Status BindIndexBuffer(plat::BufferId) override { return plat::Status::Ok; }
  plat::Status DrawIndexed(plat::Prim, uint32_t, uint32_t, uint32_t, uint32_t) override {
    ++draws;
    return plat::Status::Ok;
  }
  void ReleaseBuffer(plat::BufferId) override {}
  plat::Status CreateTexture(int, int, plat::TextureId& out) override {
    out = ++textures_;
    return plat::Status::Ok;
  }
  plat::Status CreateTextureFromImage(const plat::Image&, plat::TextureId& out) override {
    out = ++textures_;
    return plat::Status::Ok;
  }
  plat::Status TextureSize(plat::TextureId, int& w, int& h) override {
    w = h = 512;
    return plat::Status::Ok;
  }
  plat::Status LockTexture(plat::TextureId, plat::Locked&) override { return plat::Status::Unsupported; }
  plat::Status UnlockTexture(plat::TextureId) override { return plat::Status::Ok; }
  void ReleaseTexture(plat::TextureId) override {}
  plat::Status ReadBackBuffer(plat::Image&) override { return plat::Status::Unsupported; }

 private:
  plat::Status Make(uint32_t n, plat::BufferId& out) {
    buffers_.emplace_back(n);
    out = static_cast<plat::BufferId>(buffers_.size());
    return plat::Status::Ok;
  }
  std::vector<std::vector<uint8_t>> buffers_;
  plat::TextureId textures_ = 0;
};

// Layer i: a 5 x 5 plate of quads (four vertices each, every vertex its own
// group) over two materials, with a parent joint set toward its parent and a
// child joint set for each of its children, 8 vertices each.
inline testsupport::Mod2LayerSpec PartLayer(int part) {
  testsupport::Mod2LayerSpec l;
  l.light_mode = 1;
  l.radius = 2.0f;
  testsupport::Mod2MaterialSpec m[2];
  m[1].smooth = 0;
  for (int q = 0; q < 25; ++q) {
    const float x = static_cast<float>(q % 5) * 0.2f - 0.5f, z = static_cast<float>(q / 5) * 0.2f - 0.5f;
    const float corners[4][2] = {{0, 0}, {0, 0.2f}, {0.2f, 0.2f}, {0.2f, 0}};
    const int base = static_cast<int>(l.vertices.size());
    for (const auto& c : corners) {
      testsupport::Mod2VertexSpec v;
      v.group = static_cast<int32_t>(l.vertices.size());
      v.x = x + c[0];
      v.z = z + c[1];
      v.y = 0.05f * static_cast<float>(part);
      v.ny = 1.0f;
      v.nz = 0.0f;
      v.colour = 0xFF8080C0u;
      l.vertices.push_back(v);
    }
    m[q % 2].polygons.push_back(testsupport::Fan({base, base + 1, base + 2, base + 3}));
  }
  l.materials = {m[0], m[1]};
  auto set = [](int id, int first) {
    std::vector<uint16_t> groups;
    std::vector<float> rest;
    for (int k = 0; k < 8; ++k) {
      groups.push_back(static_cast<uint16_t>(first + k));
      rest.insert(rest.end(), {0.1f * static_cast<float>(k), 0.0f, 0.0f});
    }
    return testsupport::JointSet(id, groups, rest);
  };
  if (kParent[part] >= 0) l.parent_sets.push_back(set(part, 0));
  for (int c = 0; c < kParts; ++c)
    if (kParent[c] == part) l.child_sets.push_back(set(c, 8 + 8 * static_cast<int>(l.child_sets.size())));
  return l;
}

// A looping 120-frame spline on all nine channels of every part.
inline std::string Motion(double phase) {
  testsupport::AniBuilder a(kParts);
  a.Frames(0, 119);
  for (int p = 0; p < kParts; ++p) {
    for (int c = 0; c < 9; ++c) {
      const double rest = c >= testsupport::kSx ? 1.0 : 0.0;
      std::vector<testsupport::AniKeySpec> keys;
      for (int f = 0; f <= 120; f += 30)
        keys.push_back({f, 0, rest + 0.2 * std::sin(phase + 0.3 * c + 0.1 * p + 0.05 * f), 0.1, 0.0, 0.0});
      a.Keys(p, c, keys);
    }
    a.Pivot(p, 0.0f, 0.1f, 0.0f);
  }
  return a.Bytes();
}

inline bool WriteText(const char* path, const std::string& bytes) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The headless platform with the counting device installed, the render
// set-up, the frustum and lights, and the scene's files, written once into a
// temporary folder that is the current directory while the program runs:
// bench.mod (the ten layers), bench.prt (the model), a.ani and b.ani (the
// two motions) and shadow.mod (a one-quad shadow).
struct Files {
  plat::headless::HeadlessPlatform platform;
  CountingGpu gpu;
  std::string dir;
  bool ok = false;

  Files() {
    char made[] = "/tmp/vostrel-bench-XXXXXX";
    if (mkdtemp(made) == nullptr || chdir(made) != 0) return;
    dir = made;
    plat::headless::SetMainThread();
    platform.Install();
    plat::Platform p = platform.Get();
    p.gpu = &gpu;
    plat::InstallPlatform(p);
    BuildSettingsPath();
    g_d3d.device = &gpu;
    InitRenderState();
    Mat4 view;
    g_common.UpdateFrustum(Vec3{0, 0, 0}, plat::MatIdentity(view));
    SetDefaultLights();

    testsupport::Mod2Builder mod;
    for (int i = 0; i < kParts; ++i) mod.layers.push_back(PartLayer(i));
    testsupport::PrtBuilder prt;
    for (int i = 0; i < kParts; ++i) prt.Part("bench.mod", i);
    for (int i = 1; i < kParts; ++i) prt.Link(kParent[i], i);
    ok = WriteText("bench.mod", mod.Bytes()) && WriteText("bench.prt", prt.Text()) &&
         WriteText("a.ani", Motion(0.0)) && WriteText("b.ani", Motion(1.7)) &&
         WriteText("shadow.mod", testsupport::OneLayer(testsupport::QuadLayer(0.8f, 0x80000000u)).Bytes());
  }
  ~Files() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

// Runs `frame` once in the draw mode (literal: eager uploads and a fan per
// polygon) to settle every buffer, then once per iteration, and reports the
// device's uploads, bytes and draws per frame. `frame` returns false when a
// draw failed; anything reported by the game also fails the run.
template <typename Frame>
void RunFrames(benchmark::State& state, Files& files, uint8_t literal, Frame frame) {
  g_mesh_draw_mode.eager_uploads = literal;
  g_mesh_draw_mode.per_polygon_fans = literal;
  frame();
  files.gpu.uploads = files.gpu.bytes = files.gpu.draws = 0;
  bool ok = true;
  for (auto _ : state) ok &= frame();
  const double frames = static_cast<double>(state.iterations());
  state.counters["uploads"] = static_cast<double>(files.gpu.uploads) / frames;
  state.counters["bytes_uploaded"] = static_cast<double>(files.gpu.bytes) / frames;
  state.counters["draw_calls"] = static_cast<double>(files.gpu.draws) / frames;
  if (!ok) state.SkipWithError("a draw failed");
  if (!files.platform.dialogs.Shown().empty()) state.SkipWithError("something was reported");
}

}  // namespace benchscene
