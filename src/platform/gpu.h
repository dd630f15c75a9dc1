#pragma once
// The 3D device, in place of the Direct3D 8 device: a fixed-function pipeline
// with the render states, transforms, vertex layouts, buffers and textures the
// game uses. Our enums carry the Direct3D values, so a recorded call reads
// like the device call the game was written for. Main thread only.
//
// Contracts shared by every backend:
// - Setters never fail and are always applied (or logged); the engine's own
//   one-slot caches decide what reaches the device.
// - Draws are INVALID_CALL outside BeginFrame/EndFrame, before SetLayout, with
//   prim_count 0, or with a stride other than the layout's size. Clear,
//   creation, locks and uploads work anywhere.
// - Ids are never reused in a run; an unknown or released id is INVALID_CALL
//   (release calls ignore it).
#include <cstdint>

#include "platform/matrix.h"
#include "platform/status.h"

namespace plat {

struct Image;

enum class PixelFormat : int32_t {
  Unknown = 0,
  R8G8B8 = 20,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  R5G6B5 = 23,
  X1R5G5B5 = 24,
  A1R5G5B5 = 25,
  A4R4G4B4 = 26,
};
enum class DeviceKind : uint8_t { Hardware = 1, Reference = 2 };
enum class VertexProcessing : uint8_t { Software = 0x20, Hardware = 0x40 };
enum class Depth : uint8_t { Off = 0, ZBuffer = 1, WBuffer = 2 };                 // ZENABLE [7]
enum class Fill : uint8_t { Wireframe = 2, Solid = 3 };                          // FILLMODE [8]
enum class Shade : uint8_t { Flat = 1, Gouraud = 2 };                            // SHADEMODE [9]
enum class Blend : uint8_t {                                                     // SRCBLEND [19], DESTBLEND [20]
  Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6, DestColor = 9, InvDestColor = 10 };
enum class Cull : uint8_t { None = 1, Clockwise = 2, CounterClockwise = 3 };     // CULLMODE [22], faces culled as seen
enum class FogMode : uint8_t { None = 0, Linear = 3 };                           // FOGTABLEMODE [35], FOGVERTEXMODE [140]
enum class Filter : uint8_t { Point = 1, Linear = 2 };                           // stage 0 MAGFILTER [16], MINFILTER [17]
enum class Address : uint8_t { Wrap = 1, Clamp = 3 };                            // stage 0 ADDRESSU [13], ADDRESSV [14]
enum class Slot : uint16_t { View = 2, Projection = 3, World = 256 };
enum class Layout : uint16_t { None = 0, PosColor = 0x042, PosColorUv = 0x142 }; // vertex format (FVF)
enum class Prim : uint8_t { Points = 1, Lines = 2, LineStrip = 3, Triangles = 4, TriangleStrip = 5, TriangleFan = 6 };
enum class BufferUse : uint8_t { Static, Dynamic };  // written rarely / rewritten often
enum class LockMode : uint8_t { Keep, Discard };     // Keep: old contents; Discard: undefined contents

struct DisplayMode {
  int width = 0, height = 0;
  PixelFormat format = PixelFormat::Unknown;
};
struct DeviceParams {
  int width = 0, height = 0;  // the render target
  bool windowed = true;       // must match the open window
  PixelFormat back_format = PixelFormat::Unknown;
  DeviceKind kind = DeviceKind::Hardware;
  VertexProcessing vp = VertexProcessing::Software;
};
struct Caps {
  bool fog_table = false, fog_vertex = false, w_fog = false, w_buffer = false;
  int max_texture_size = 0;    // largest side of a texture
  float max_point_size = 0.0f; // pixels
};
struct Locked {
  uint8_t* bits = nullptr;
  int pitch = 0, width = 0, height = 0;
};
using TextureId = uint32_t;
using BufferId = uint32_t;

// The fixed-function states right after Create, as every backend holds them:
// the defaults the game's set-up starts from.
struct FixedFunctionState {
  Depth depth = Depth::ZBuffer;
  bool depth_write = true;
  Fill fill = Fill::Solid;
  Shade shade = Shade::Gouraud;
  Cull cull = Cull::CounterClockwise;
  bool blend_enable = false;
  Blend src_blend = Blend::One, dst_blend = Blend::Zero;
  bool fog_enable = false;
  FogMode fog_table = FogMode::None, fog_vertex = FogMode::None;
  uint32_t fog_color = 0;
  float fog_start = 0.0f, fog_end = 1.0f;
  bool point_sprite = false, point_scale = false;
  float point_size = 1.0f, point_size_min = 1.0f;
  float point_a = 1.0f, point_b = 0.0f, point_c = 0.0f;
  bool modulate = false;  // false: stage 0 colour MODULATE(TEXTURE, CURRENT), alpha SELECTARG1(TEXTURE)
  TextureId texture = 0;
};

// Bytes per vertex of a layout; 0 for Layout::None.
constexpr uint32_t LayoutStride(Layout l) {
  return l == Layout::PosColorUv ? 24u : l == Layout::PosColor ? 16u : 0u;
}
// Vertices a draw of `prim_count` primitives reads.
constexpr uint32_t PrimVertexCount(Prim p, uint32_t prim_count) {
  switch (p) {
    case Prim::Points: return prim_count;
    case Prim::Lines: return 2 * prim_count;
    case Prim::LineStrip: return prim_count + 1;
    case Prim::Triangles: return 3 * prim_count;
    case Prim::TriangleStrip:
    case Prim::TriangleFan: return prim_count + 2;
  }
  return 0;
}

class Gpu {
 public:
  virtual ~Gpu() = default;
  // device
  virtual Status DesktopMode(int adapter, DisplayMode& out) = 0;  // INVALID_CALL for a display that does not exist
  // One attempt; the caller walks the fallbacks. Back formats 20..25 (others
  // UNSUPPORTED), size > 0 (else INVALID_CALL). State afterwards: the defaults.
  virtual Status Create(int adapter, const DeviceParams& p) = 0;
  virtual Status QueryCaps(int adapter, Caps& out) = 0;  // zeroes `out` first
  virtual void Destroy() = 0;                            // frees every texture and buffer still alive; safe twice
  // frame
  virtual Status Clear(uint32_t argb, float depth) = 0;  // whole target, colour and depth; ignores depth write and fill
  virtual Status BeginFrame() = 0;                       // INVALID_CALL when a frame is open
  virtual Status EndFrame() = 0;                         // INVALID_CALL when none is open
  virtual Status Present() = 0;                          // shows the last ended frame
  virtual Status Recover() = 0;                          // after a failed Present
  // fixed-function state
  virtual void SetDepth(Depth d) = 0;                    // [7]
  virtual void SetDepthWrite(bool on) = 0;               // ZWRITEENABLE [14]
  virtual void SetFill(Fill f) = 0;                      // [8]
  virtual void SetShade(Shade s) = 0;                    // [9]
  virtual void SetCull(Cull c) = 0;                      // [22]
  virtual void SetBlendEnable(bool on) = 0;              // ALPHABLENDENABLE [27]
  virtual void SetBlend(Blend src, Blend dst) = 0;       // [19], [20]
  virtual void SetLighting(bool on) = 0;                 // LIGHTING [137]; vertex colours are lit on the CPU
  virtual void SetFogEnable(bool on) = 0;                // [28]
  virtual void SetFogModes(FogMode table, FogMode vertex) = 0;  // [35], [140]
  virtual void SetFogColor(uint32_t argb) = 0;           // [34]; alpha ignored
  virtual void SetFogStart(float v) = 0;                 // [36]: eye distance with w-fog
  virtual void SetFogEnd(float v) = 0;                   // [37]
  virtual void SetPointSprite(bool on) = 0;              // [156]
  virtual void SetPointScaleEnable(bool on) = 0;         // [157]
  virtual void SetPointSize(float size) = 0;             // [154]; with scaling: a fraction of the target height
  virtual void SetPointSizeMin(float size) = 0;          // [155]
  virtual void SetPointScale(float a, float b, float c) = 0;  // [158], [159], [160]
  virtual void SetSamplerFilter(Filter mag, Filter min) = 0;  // stage 0; no mipmaps
  virtual void SetAddress(Address u, Address v) = 0;          // stage 0
  virtual void SetModulate() = 0;                        // stage 0 colour and alpha := MODULATE(TEXTURE, DIFFUSE)
  virtual void SetTransform(Slot slot, const Mat4& m) = 0;
  virtual void SetLayout(Layout l) = 0;                  // vertex format of the next draws
  virtual Status BindTexture(TextureId id) = 0;          // stage 0; 0 = none: draws show the vertex colour
  // drawing
  virtual Status DrawUser(Prim p, uint32_t prim_count, const void* vertices, uint32_t stride) = 0;  // unbinds the vertex buffer
  virtual Status CreateVertexBuffer(uint32_t bytes, BufferUse use, BufferId& out) = 0;
  virtual Status CreateIndexBuffer16(uint32_t count, BufferId& out) = 0;
  virtual Status LockBuffer(BufferId id, LockMode mode, void*& out) = 0;  // whole buffer, write-only
  virtual Status UnlockBuffer(BufferId id) = 0;                           // uploads the whole buffer
  virtual Status BindVertexBuffer(BufferId id, uint32_t stride) = 0;      // stream 0
  virtual Status BindIndexBuffer(BufferId id) = 0;                        // base vertex 0
  virtual Status DrawIndexed(Prim p, uint32_t min_index, uint32_t vertex_count, uint32_t start_index,
                             uint32_t prim_count) = 0;
  virtual void ReleaseBuffer(BufferId id) = 0;           // 0 and unknown ids ignored; unbinds when bound
  // textures: always A8R8G8B8, level 0 only
  virtual Status CreateTexture(int w, int h, TextureId& out) = 0;          // cleared to 0; sides clamped to max_texture_size
  virtual Status CreateTextureFromImage(const Image& img, TextureId& out) = 0;  // UNSUPPORTED above max_texture_size
  virtual Status TextureSize(TextureId id, int& w, int& h) = 0;            // the real size after clamping
  virtual Status LockTexture(TextureId id, Locked& out) = 0;              // B,G,R,A rows top-down, contents kept
  virtual Status UnlockTexture(TextureId id) = 0;                          // uploads
  virtual void ReleaseTexture(TextureId id) = 0;         // 0 and unknown ids ignored; unbinds when bound
  // read-back: the last completed frame, rows top-down, in its real format
  virtual Status ReadBackBuffer(Image& out) = 0;
};

}  // namespace plat
