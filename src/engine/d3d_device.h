#pragma once
// The 3D device and the render set-up every drawing part relies on: creation
// with its fallbacks, the capabilities, the fixed render states, the
// projection with its near and far planes, linear fog, the fixed 2D and snow
// views, the view-space frustum normals, the large-texture test, and the two
// one-slot caches (stage-0 texture, cull mode) through which drawing code
// changes device state. Main thread only.
#include <cstdint>

#include "engine/vector3.h"
#include "platform/gpu.h"

// Process-wide device and set-up state (one instance, g_d3d).
struct D3DState {
  plat::Gpu* device = nullptr;        // the installed Gpu once a device exists; null when absent
  plat::DeviceParams params;          // of the device that was created
  plat::PixelFormat desktop_format = plat::PixelFormat::Unknown;
  plat::PixelFormat back_format = plat::PixelFormat::Unknown;  // what the screenshot expects
  plat::Caps caps;                    // of the adapter's hardware device
  int width = 0, height = 0;          // device size
  bool windowed = true;               // the shell writes WINDOW_MODE from it
  // projection
  float fov = 1.0471976f;             // radians (60 degrees)
  float near_plane = 1.0f, far_plane = 100.0f;
  int aspect_width = 640, aspect_height = 480;  // WIDTH and HEIGHT read again by the set-up
  Mat4 projection{};                  // of the current planes
  Mat4 fixed_projection{};            // near 1, far 100: the 2D and snow passes, whatever the stage's planes
  // fog
  uint8_t table_fog = 0;              // 1: table fog, 0: vertex fog
  float fog_start = 5.0f, fog_end = 100.0f;  // view distances as given
  uint32_t fog_color = 0xFFFFFFFF;    // the last colour sent
  bool fog_enable = false;            // the last enable sent
  // views
  Mat4 camera_view{};                 // written by the camera; restored after the snow
  Mat4 view_2d{};                     // shows the layout plane z = 0 from (0, 0) to (64, 48)
  Mat4 snow_view{};
  Mat4 identity_world{};
  Vec3 frustum_normals[5] = {};       // view space, unit, inward: far, then four sides
  uint8_t large_texture = 0;          // 1: a 512x512 texture is possible
  // one-slot caches, always equal to the device's state
  plat::TextureId texture_cache = 0;  // stage-0 texture
  uint8_t cull_cache = 0;             // 1: culling off; 0: counter-clockwise faces culled
};
extern D3DState g_d3d;

// Creates the device: the Gpu must be installed ("Direct3D の作成に失敗しました。"
// otherwise); ADAPTER and COLOR are read; the desktop format is used when
// windowed, COLOR in full screen; hardware vertex processing is tried first
// when T&L is set (and T&L := 0 when it is refused), then software, then the
// reference device. Then ClearScreen, ApplyFillMode and the hardware caps.
// 1: done. 0: reported; the program ends.
int CreateD3DDevice(int width, int height, int windowed);
// Destroys the device if there is one; the caches return to their start.
void ReleaseD3D();
// Reads the adapter's caps into g_d3d.caps. 0: reported.
int QueryDeviceCaps(int adapter);
// Clears the whole target to opaque black and depth 1, presents, and recovers
// the device when the present failed.
void ClearScreen();
// After a failed Present: Recover, and when it succeeds, the fixed states,
// fill mode, camera view, identity world, current planes with their fog
// distances and the last fog colour and enable again, and both caches set to
// what the device now holds (no texture, counter-clockwise culling).
void RecoverDevice();

void ApplyFillMode();                           // wireframe when WIREFRAME is nonzero
void SetZBuffer(int on);                        // depth off for any value but 1
// Binds the texture on stage 0 unless the cache holds it already. 0 (after
// "SetTexture" is reported) leaves the cache as it was, so the next call retries.
int SetTextureCached(int stage, plat::TextureId texture);
// Every texture release of the game: clears the cache when it holds the
// texture (the device unbinds it too). 0 is ignored.
void ReleaseTextureCached(plat::TextureId texture);
void SetCullNone(uint8_t none);                 // nonzero: culling off; sent only when it changes
uint8_t GetCullNone();

// The fixed render states, projection, frustum normals, layout, fog, views
// and the large-texture test (WIDTH and HEIGHT are read again for the aspect).
void InitRenderState();
// The part of InitRenderState a device recovery repeats: depth, blending,
// filters, modulate, lighting, projection, frustum normals, layout and fog.
void ApplyFixedRenderState();
void SetupFog();                                // table or vertex fog by the caps, or none
void SetFogColor(uint32_t argb);
void SetFogEnable(int on);                      // sends nothing without FOG_ON
void SetFogStart(float distance);               // stored, then sent for the current planes
void SetFogEnd(float distance);
// Stores the planes, rebuilds and sets the projection and resends the fog
// distances. A far plane that is not finite or not beyond the near plane is
// reported and replaced by near + 1.
void SetNearFar(float far_plane, float near_plane);
