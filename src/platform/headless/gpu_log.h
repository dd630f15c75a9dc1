#pragma once
// What the headless device records: one entry per call in order, the state
// every setter left behind, and a record per draw with a snapshot of that
// state, so tests assert what the device was asked to do.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu.h"
#include "platform/matrix.h"
#include "platform/status.h"

namespace plat::headless {

enum class GpuOp : uint8_t {
  DesktopMode, Create, QueryCaps, Destroy,
  Clear, BeginFrame, EndFrame, Present, Recover,
  SetDepth, SetDepthWrite, SetFill, SetShade, SetCull, SetBlendEnable, SetBlend, SetLighting,
  SetFogEnable, SetFogModes, SetFogColor, SetFogStart, SetFogEnd,
  SetPointSprite, SetPointScaleEnable, SetPointSize, SetPointSizeMin, SetPointScale,
  SetSamplerFilter, SetAddress, SetModulate, SetTransform, SetLayout, BindTexture,
  DrawUser, CreateVertexBuffer, CreateIndexBuffer16, LockBuffer, UnlockBuffer, BindVertexBuffer,
  BindIndexBuffer, DrawIndexed, ReleaseBuffer,
  CreateTexture, CreateTextureFromImage, TextureSize, LockTexture, UnlockTexture, ReleaseTexture,
  ReadBackBuffer,
  kCount
};

inline const char* GpuOpName(GpuOp op) {
  static const char* const kNames[] = {
      "DesktopMode", "Create", "QueryCaps", "Destroy",
      "Clear", "BeginFrame", "EndFrame", "Present", "Recover",
      "SetDepth", "SetDepthWrite", "SetFill", "SetShade", "SetCull", "SetBlendEnable", "SetBlend", "SetLighting",
      "SetFogEnable", "SetFogModes", "SetFogColor", "SetFogStart", "SetFogEnd",
      "SetPointSprite", "SetPointScaleEnable", "SetPointSize", "SetPointSizeMin", "SetPointScale",
      "SetSamplerFilter", "SetAddress", "SetModulate", "SetTransform", "SetLayout", "BindTexture",
      "DrawUser", "CreateVertexBuffer", "CreateIndexBuffer16", "LockBuffer", "UnlockBuffer", "BindVertexBuffer",
      "BindIndexBuffer", "DrawIndexed", "ReleaseBuffer",
      "CreateTexture", "CreateTextureFromImage", "TextureSize", "LockTexture", "UnlockTexture", "ReleaseTexture",
      "ReadBackBuffer"};
  static_assert(sizeof kNames / sizeof kNames[0] == static_cast<size_t>(GpuOp::kCount));
  const auto i = static_cast<size_t>(op);
  return i < static_cast<size_t>(GpuOp::kCount) ? kNames[i] : "?";
}

// One call: integer arguments in order (enums by their Direct3D values, ids,
// sizes, colours), float arguments in order (exact), the matrix of
// SetTransform, the result (Ok for setters) and the frame it was made in.
struct GpuCall {
  GpuOp op = GpuOp::Clear;
  int64_t frame = -1;
  Status result = Status::Ok;
  int64_t i[5] = {0, 0, 0, 0, 0};
  float f[3] = {0.0f, 0.0f, 0.0f};
  Mat4 matrix{};
};

// Everything the setters and bindings hold: the fixed-function states of
// every backend, plus what the GL backend keeps elsewhere.
struct RenderState : FixedFunctionState {
  bool lighting = true;
  Filter mag_filter = Filter::Point, min_filter = Filter::Point;
  Address address_u = Address::Wrap, address_v = Address::Wrap;
  Mat4 world{}, view{}, projection{};
  Layout layout = Layout::None;
  BufferId vertex_buffer = 0;
  uint32_t vertex_stride = 0;
  BufferId index_buffer = 0;
};

// The state right after Create (and after a state-dropping Recover).
inline RenderState DefaultRenderState() {
  RenderState s;
  MatIdentity(s.world);
  MatIdentity(s.view);
  MatIdentity(s.projection);
  return s;
}

struct DrawRecord {
  int64_t frame = -1;
  bool indexed = false;
  Prim prim = Prim::Triangles;
  uint32_t prim_count = 0;
  uint32_t stride = 0;
  Layout layout = Layout::None;
  TextureId texture = 0;
  std::vector<uint8_t> vertices;  // the vertex bytes read (first 64 KiB)
  std::vector<uint16_t> indices;  // indexed draws: the indices used, in order
  RenderState state;              // the whole state at the draw
};

}  // namespace plat::headless
