// The fixed render set-up, fog, the near and far planes, fill mode and depth.
#include <cmath>
#include <cstdio>

#include "engine/d3d_device.h"
#include "engine/error_report.h"
#include "engine/settings.h"

namespace {

constexpr float kSetupNear = 1.0f, kSetupFar = 100.0f;
constexpr float kLayoutEyeDistance = 41.56f;  // the 60-degree view spans 48 units at this distance

plat::Gpu* Device() { return g_d3d.device; }

float Aspect() { return static_cast<float>(g_d3d.aspect_width) / static_cast<float>(g_d3d.aspect_height); }

// WIDTH and HEIGHT for the aspect ratio. A size that is not positive reads as
// 640x480, as the shell reads it, so the aspect never divides by zero.
void ReadAspectSize() {
  const int32_t w = ProfileInt("GAME", "WIDTH", 640);
  const int32_t h = ProfileInt("GAME", "HEIGHT", 480);
  g_d3d.aspect_width = w > 0 ? w : 640;
  g_d3d.aspect_height = h > 0 ? h : 480;
}

// What the device gets for a fog distance: with table fog but no w-fog the
// fraction of the way from the near to the far plane, else the distance.
float FogValue(float distance) {
  if (g_d3d.table_fog && !g_d3d.caps.w_fog) {
    const double n = g_d3d.near_plane, f = g_d3d.far_plane;
    return static_cast<float>((distance - n) / (f - n));
  }
  return distance;
}

void SetFrustumNormals(float aspect) {
  const float v = g_d3d.fov / 2.0f;
  const float h = g_d3d.fov * aspect / 2.0f;
  Mat4 r;
  Vec3Set(g_d3d.frustum_normals[0], 0.0f, 0.0f, -1.0f);
  Vec3TransformCoord(g_d3d.frustum_normals[1], Vec3{-1.0f, 0.0f, 0.0f}, plat::MatRotationY(r, h));
  Vec3TransformCoord(g_d3d.frustum_normals[2], Vec3{1.0f, 0.0f, 0.0f}, plat::MatRotationY(r, -h));
  Vec3TransformCoord(g_d3d.frustum_normals[3], Vec3{0.0f, 1.0f, 0.0f}, plat::MatRotationX(r, v));
  Vec3TransformCoord(g_d3d.frustum_normals[4], Vec3{0.0f, -1.0f, 0.0f}, plat::MatRotationX(r, -v));
}

// A 512x512 texture that keeps its size means text sprites may use 512-pixel
// textures. A failed test is silent and leaves the flag at 0.
void TestLargeTexture() {
  g_d3d.large_texture = 0;
  plat::TextureId id = 0;
  if (Device()->CreateTexture(512, 512, id) != plat::Status::Ok) return;
  int w = 0, h = 0;
  if (Device()->TextureSize(id, w, h) == plat::Status::Ok && w >= 512) g_d3d.large_texture = 1;
  ReleaseTextureCached(id);
}

}  // namespace

void ApplyFillMode() {
  if (Device() == nullptr) return;
  Device()->SetFill(g_settings.wireframe != 0 ? plat::Fill::Wireframe : plat::Fill::Solid);
}

void SetZBuffer(int on) {
  if (Device() == nullptr) return;
  if (on != 1) {
    Device()->SetDepth(plat::Depth::Off);
  } else {
    Device()->SetDepth(g_d3d.caps.w_buffer ? plat::Depth::WBuffer : plat::Depth::ZBuffer);
  }
}

void ApplyFixedRenderState() {
  plat::Gpu* d = Device();
  if (d == nullptr) return;
  SetZBuffer(1);
  d->SetBlend(plat::Blend::SrcAlpha, plat::Blend::InvSrcAlpha);
  d->SetBlendEnable(false);
  d->SetSamplerFilter(plat::Filter::Linear, plat::Filter::Linear);
  d->SetModulate();
  d->SetLighting(false);  // the model code lights the vertex colours itself
  const float aspect = Aspect();
  plat::MatProjectionFovLH(g_d3d.projection, g_d3d.fov, aspect, kSetupNear, kSetupFar);
  d->SetTransform(plat::Slot::Projection, g_d3d.projection);
  plat::MatProjectionFovLH(g_d3d.fixed_projection, g_d3d.fov, aspect, kSetupNear, kSetupFar);
  SetFrustumNormals(aspect);
  d->SetLayout(plat::Layout::PosColorUv);
  SetupFog();
}

void InitRenderState() {
  if (Device() == nullptr) return;
  ReadAspectSize();
  g_d3d.near_plane = kSetupNear;
  g_d3d.far_plane = kSetupFar;
  ApplyFixedRenderState();
  plat::MatLookAtLH(g_d3d.view_2d, Vec3{32.0f, 24.0f, -kLayoutEyeDistance}, Vec3{32.0f, 24.0f, 0.0f},
                    Vec3{0.0f, 1.0f, 0.0f});
  plat::MatIdentity(g_d3d.identity_world);
  Device()->SetTransform(plat::Slot::World, g_d3d.identity_world);
  plat::MatIdentity(g_d3d.camera_view);
  plat::MatLookAtLH(g_d3d.snow_view, Vec3{0.0f, 0.0f, -kLayoutEyeDistance}, Vec3{0.0f, 0.0f, 0.0f},
                    Vec3{0.0f, 1.0f, 0.0f});
  TestLargeTexture();
}

void SetupFog() {
  if (!g_settings.fog_on || Device() == nullptr) return;
  if (g_d3d.caps.fog_table) {
    Device()->SetFogModes(plat::FogMode::Linear, plat::FogMode::None);
    g_d3d.table_fog = 1;
  } else if (g_d3d.caps.fog_vertex) {
    Device()->SetFogModes(plat::FogMode::None, plat::FogMode::Linear);
    g_d3d.table_fog = 0;
  } else {
    g_settings.fog_on = 0;  // no fog for the rest of the run
    return;
  }
  SetFogColor(0xFFFFFFFFu);
  SetFogStart(5.0f);
  SetFogEnd(100.0f);
  SetFogEnable(1);
}

// Without FOG_ON the device never hears of fog: its fog is never enabled, so
// colour and distances would change nothing.
void SetFogColor(uint32_t argb) {
  if (!g_settings.fog_on || Device() == nullptr) return;
  g_d3d.fog_color = argb;
  Device()->SetFogColor(argb);
}

void SetFogEnable(int on) {
  if (!g_settings.fog_on || Device() == nullptr) return;
  g_d3d.fog_enable = on != 0;
  Device()->SetFogEnable(on != 0);
}

void SetFogStart(float distance) {
  g_d3d.fog_start = distance;
  if (!g_settings.fog_on || Device() == nullptr) return;
  Device()->SetFogStart(FogValue(distance));
}

void SetFogEnd(float distance) {
  g_d3d.fog_end = distance;
  if (!g_settings.fog_on || Device() == nullptr) return;
  Device()->SetFogEnd(FogValue(distance));
}

void SetNearFar(float far_plane, float near_plane) {
  if (!std::isfinite(far_plane) || !(far_plane > near_plane)) {
    char text[192];
    std::snprintf(text, sizeof text, "SetNearFar/遠クリップ面 %g が近クリップ面 %g の奥にありません。%g にします。",
                  static_cast<double>(far_plane), static_cast<double>(near_plane),
                  static_cast<double>(near_plane) + 1.0);
    ShowError(text);
    far_plane = near_plane + 1.0f;
  }
  g_d3d.near_plane = near_plane;
  g_d3d.far_plane = far_plane;
  plat::MatProjectionFovLH(g_d3d.projection, g_d3d.fov, Aspect(), near_plane, far_plane);
  if (Device() != nullptr) Device()->SetTransform(plat::Slot::Projection, g_d3d.projection);
  SetFogStart(g_d3d.fog_start);
  SetFogEnd(g_d3d.fog_end);
}
