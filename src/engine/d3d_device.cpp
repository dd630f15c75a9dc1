// Device creation and release, the caps, the clear at start-up, the recovery
// after a failed present, and the two one-slot caches.
#include "engine/d3d_device.h"

#include "engine/error_report.h"
#include "engine/settings.h"
#include "engine/task.h"
#include "platform/platform.h"

D3DState g_d3d;

namespace {

struct Attempt {
  plat::DeviceKind kind;
  plat::VertexProcessing vp;
};

}  // namespace

int CreateD3DDevice(int width, int height, int windowed) {
  plat::Gpu* gpu = plat::Installed().gpu;
  if (gpu == nullptr) {
    ShowError("Direct3D の作成に失敗しました。");
    return 0;
  }
  ReadDeviceSettings();
  const int adapter = g_settings.adapter;

  // A display that cannot be read leaves the format unknown, which the
  // windowed creation below then refuses with its message.
  plat::DisplayMode desktop;
  gpu->DesktopMode(adapter, desktop);
  g_d3d.desktop_format = desktop.format;

  plat::DeviceParams p;
  p.width = width;
  p.height = height;
  p.windowed = windowed != 0;
  p.back_format = p.windowed ? desktop.format : static_cast<plat::PixelFormat>(g_settings.color);

  using plat::DeviceKind;
  using plat::VertexProcessing;
  const Attempt with_tnl[] = {{DeviceKind::Hardware, VertexProcessing::Hardware},
                              {DeviceKind::Hardware, VertexProcessing::Software},
                              {DeviceKind::Reference, VertexProcessing::Software}};
  const Attempt without_tnl[] = {{DeviceKind::Hardware, VertexProcessing::Software},
                                 {DeviceKind::Reference, VertexProcessing::Software}};
  const bool tnl = g_settings.t_and_l != 0;
  const Attempt* attempts = tnl ? with_tnl : without_tnl;
  const size_t count = tnl ? 3 : 2;

  plat::Status s = plat::Status::Failed;
  for (size_t i = 0; i < count; ++i) {
    p.kind = attempts[i].kind;
    p.vp = attempts[i].vp;
    s = gpu->Create(adapter, p);
    if (s == plat::Status::Ok) break;
    if (p.vp == VertexProcessing::Hardware) g_settings.t_and_l = 0;  // hardware vertex processing refused
  }
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, "Direct3DDeviceの作成に失敗");
    return 0;
  }
  g_d3d.device = gpu;
  g_d3d.params = p;
  g_d3d.back_format = p.back_format;
  g_d3d.windowed = p.windowed;
  g_d3d.texture_cache = 0;
  g_d3d.cull_cache = 0;

  ClearScreen();
  ApplyFillMode();
  // The hardware device's caps, also when creation fell back to the reference device.
  if (!QueryDeviceCaps(adapter)) return 0;

  g_d3d.width = width;
  g_d3d.height = height;
  return 1;
}

void ReleaseD3D() {
  if (g_d3d.device != nullptr) g_d3d.device->Destroy();
  g_d3d.device = nullptr;
  g_d3d.texture_cache = 0;
  g_d3d.cull_cache = 0;
}

int QueryDeviceCaps(int adapter) {
  g_d3d.caps = plat::Caps{};
  if (g_d3d.device == nullptr) return 0;
  const plat::Status s = g_d3d.device->QueryCaps(adapter, g_d3d.caps);
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, "デバイスの能力の取得に失敗");
    return 0;
  }
  return 1;
}

void ClearScreen() {
  plat::Gpu* d = g_d3d.device;
  if (d == nullptr) return;
  d->Clear(0xFF000000u, 1.0f);
  if (d->Present() != plat::Status::Ok) RecoverDevice();
}

void RecoverDevice() {
  plat::Gpu* d = g_d3d.device;
  if (d == nullptr) return;
  if (d->Recover() != plat::Status::Ok) return;  // the next frame draws as usual

  // The fixed set-up resets the fog to its start values; the stage's own
  // distances, colour and enable are put back after it.
  const float fog_start = g_d3d.fog_start, fog_end = g_d3d.fog_end;
  const uint32_t fog_color = g_d3d.fog_color;
  const bool fog_enable = g_d3d.fog_enable;
  ApplyFixedRenderState();
  ApplyFillMode();
  d->SetTransform(plat::Slot::View, g_d3d.camera_view);
  d->SetTransform(plat::Slot::World, g_d3d.identity_world);
  g_d3d.fog_start = fog_start;
  g_d3d.fog_end = fog_end;
  SetNearFar(g_d3d.far_plane, g_d3d.near_plane);
  SetFogColor(fog_color);
  SetFogEnable(fog_enable ? 1 : 0);

  // A reset device holds no texture and culls counter-clockwise faces; the
  // caches say so, and the device is told the same in case it kept its state.
  g_d3d.texture_cache = 0;
  d->BindTexture(0);
  g_d3d.cull_cache = 0;
  d->SetCull(plat::Cull::CounterClockwise);
  // The fixed states hold mode 0's blend pair (SrcAlpha / InvSrcAlpha).
  g_task.alpha_mode = 0;
}

int SetTextureCached(int /*stage*/, plat::TextureId texture) {
  if (texture == g_d3d.texture_cache) return 1;
  if (g_d3d.device == nullptr) return 0;
  // One cache serves every stage; all callers use stage 0.
  const plat::Status s = g_d3d.device->BindTexture(texture);
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, "SetTexture");
    return 0;
  }
  g_d3d.texture_cache = texture;
  return 1;
}

void ReleaseTextureCached(plat::TextureId texture) {
  if (texture == 0) return;
  // The device unbinds a released texture; the cache must not keep it either.
  if (g_d3d.texture_cache == texture) g_d3d.texture_cache = 0;
  if (g_d3d.device != nullptr) g_d3d.device->ReleaseTexture(texture);
}

void SetCullNone(uint8_t none) {
  if (none == g_d3d.cull_cache) return;
  g_d3d.cull_cache = none;
  if (g_d3d.device != nullptr)
    g_d3d.device->SetCull(none ? plat::Cull::None : plat::Cull::CounterClockwise);
}

uint8_t GetCullNone() { return g_d3d.cull_cache; }
