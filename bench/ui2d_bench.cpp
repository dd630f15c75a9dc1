// The 2D layer against the 17 ms frame:
// - 200 registered 2D objects, half blinking and half in an eased move:
//   Task::Update plus the 2D draw on the headless device, under 2 % (340 us);
// - one 960 x 48 text line of 20 full-width characters with outline and
//   shadow rendered and pushed with the FreeType rasteriser, under 1 ms;
// - a text menu of 100 strings in 5 rows stepping down every frame (box
//   font): Scroll with its renders, under 1 % (170 us) on average.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "engine/task.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/freetype_text.h"
#include "ui2d/c2d_object.h"
#include "ui2d/string_object.h"
#include "ui2d/title_menu.h"

namespace {

// The platform for every benchmark: headless, with the FreeType rasteriser
// when asked, the device made, in a temporary folder with one 32 x 32 BMP.
class BenchWorld {
 public:
  explicit BenchWorld(bool freetype) {
    std::string templ = (std::filesystem::temp_directory_path() / "vostrel-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr || chdir(templ.c_str()) != 0) std::abort();
    dir_ = templ;
    plat::headless::SetMainThread();
    plat::Platform p = headless_.Get();
    if (freetype) p.text = &freetype_;
    plat::InstallPlatform(p);
    WriteBmp("a.bmp", 32, 32);
    g_settings = GameSettings{};
    g_d3d = D3DState{};
    BuildSettingsPath();
    if (!CreateD3DDevice(640, 480, 1)) std::abort();
    InitRenderState();
  }
  ~BenchWorld() {
    ReleaseD3D();
    std::filesystem::remove_all(dir_);
  }
  void ClearLogs() {
    headless_.gpu.calls.clear();
    headless_.gpu.draws.clear();
  }
  plat::headless::HeadlessPlatform headless_;

 private:
  static void WriteBmp(const char* path, int w, int h) {
    const int stride = (w * 3 + 3) / 4 * 4;
    std::vector<unsigned char> b(54 + static_cast<size_t>(stride) * h, 0x80);
    auto put = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size()));
    put(6, 0);
    put(10, 54);
    put(14, 40);
    put(18, static_cast<uint32_t>(w));
    put(22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[27] = 0;
    b[28] = 24;
    b[29] = 0;
    for (size_t i = 30; i < 54; ++i) b[i] = 0;
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) std::abort();
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
  plat::sdl::FreeTypeTextRasterizer freetype_;
  std::string dir_;
};

void BM_TwoHundred2DObjects(benchmark::State& state) {
  BenchWorld world(false);
  std::vector<std::unique_ptr<C2DObject>> objects;
  Task task;
  task.SetMode(1);
  for (int i = 0; i < 200; ++i) {
    auto o = std::make_unique<C2DObject>();
    if (!o->LoadImageFile("a.bmp")) std::abort();
    o->SetPosition(static_cast<float>(i % 20) * 30.0f, static_cast<float>(i / 20) * 40.0f + 40.0f);
    o->SetZ(static_cast<float>(i % 7));
    if (i % 2) {
      o->SetBlinkPeriod(20);
      o->SetBlink(true);
    } else {
      o->MoveToward(600.0f - o->position_x * 10.0f, 480.0f - o->position_y * 10.0f);
    }
    task.SetTask(o.get());
    objects.push_back(std::move(o));
  }
  plat::Gpu& gpu = *g_d3d.device;
  for (auto _ : state) {
    if (!task.Update()) std::abort();
    gpu.BeginFrame();
    if (!task.Draw2D()) std::abort();
    gpu.EndFrame();
    state.PauseTiming();
    world.ClearLogs();
    state.ResumeTiming();
  }
  task.Clear();
  for (auto& o : objects) o->Release();
}
BENCHMARK(BM_TwoHundred2DObjects)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeLineRender(benchmark::State& state) {
  BenchWorld world(true);
  StringObject s;
  // 20 full-width characters.
  const char* line = "表示ソフトの文字列を二十文字で描画する。";
  if (!s.Create(960, 48, line, 0, 48, true, 0xFFFFFF, 0)) std::abort();
  s.SetShadow(true, 5, 0x808080);
  for (auto _ : state) {
    if (!s.Render()) std::abort();
    state.PauseTiming();
    world.ClearLogs();
    state.ResumeTiming();
  }
  s.Release();
}
BENCHMARK(BM_FreeTypeLineRender)->Unit(benchmark::kMicrosecond);

void BM_TextMenuScroll(benchmark::State& state) {
  BenchWorld world(false);
  std::vector<std::string> texts;
  for (int i = 0; i < 100; ++i) texts.push_back("項目 " + std::to_string(i) + " の文字列");
  std::vector<const char*> table;
  for (const auto& t : texts) table.push_back(t.c_str());
  TitleMenuStr menu;
  menu.SetRowHeight(48);
  menu.SetStrings(table.data(), 100, 5, 0);
  menu.SetCentreOffset(120, 120);
  menu.SetPosition(60, 240);
  menu.wrap = 1;
  menu.Show();
  for (auto _ : state) {
    menu.StepDown();  // refused while the scroll lags: it steps as fast as it may
    menu.Scroll();
    state.PauseTiming();
    world.ClearLogs();
    state.ResumeTiming();
  }
  menu.Hide();
  menu.Release();
  g_task.Clear();
}
BENCHMARK(BM_TextMenuScroll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
