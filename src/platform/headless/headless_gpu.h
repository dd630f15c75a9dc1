#pragma once
// The recording device: logs every call, keeps the state each setter left,
// records every draw with a snapshot of that state and counts the live
// textures and buffers. Nothing is cached: a repeated setter is logged again,
// so only the engine's own caches decide what arrives here. Scripts make
// creation attempts, the n-th call of any operation or a Recover fail, drop
// the state on Recover, and give the pixels ReadBackBuffer returns. Misuse is
// INVALID_CALL and is also written to `faults`.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu.h"
#include "platform/headless/gpu_log.h"
#include "platform/image.h"

namespace plat::headless {

class ScriptedInput;

// The capabilities the OpenGL backend reports on Mesa's llvmpipe.
inline Caps GlDefaultCaps() {
  Caps c;
  c.fog_table = c.fog_vertex = c.w_fog = true;
  c.w_buffer = false;
  c.max_texture_size = 16384;
  c.max_point_size = 255.0f;
  return c;
}

class HeadlessGpu final : public Gpu {
 public:
  struct TextureObject {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // B,G,R,A rows top-down, pitch 4 × width
    bool locked = false;
    std::string source;           // "image WxH" or "WxH"
  };
  struct BufferObject {
    bool index = false;           // 16-bit indices
    BufferUse use = BufferUse::Static;
    std::vector<uint8_t> bytes;   // what the last unlock uploaded (and the lock's copy)
    bool locked = false;
  };
  struct ClearRecord {
    uint32_t argb;
    float depth;
  };

  // `frames` stamps each record with the platform's frame number (-1 without).
  explicit HeadlessGpu(const ScriptedInput* frames = nullptr);

  Status DesktopMode(int adapter, DisplayMode& out) override;
  Status Create(int adapter, const DeviceParams& p) override;
  Status QueryCaps(int adapter, Caps& out) override;
  void Destroy() override;
  Status Clear(uint32_t argb, float depth) override;
  Status BeginFrame() override;
  Status EndFrame() override;
  Status Present() override;
  Status Recover() override;
  void SetDepth(Depth d) override;
  void SetDepthWrite(bool on) override;
  void SetFill(Fill f) override;
  void SetShade(Shade s) override;
  void SetCull(Cull c) override;
  void SetBlendEnable(bool on) override;
  void SetBlend(Blend src, Blend dst) override;
  void SetLighting(bool on) override;
  void SetFogEnable(bool on) override;
  void SetFogModes(FogMode table, FogMode vertex) override;
  void SetFogColor(uint32_t argb) override;
  void SetFogStart(float v) override;
  void SetFogEnd(float v) override;
  void SetPointSprite(bool on) override;
  void SetPointScaleEnable(bool on) override;
  void SetPointSize(float size) override;
  void SetPointSizeMin(float size) override;
  void SetPointScale(float a, float b, float c) override;
  void SetSamplerFilter(Filter mag, Filter min) override;
  void SetAddress(Address u, Address v) override;
  void SetModulate() override;
  void SetTransform(Slot slot, const Mat4& m) override;
  void SetLayout(Layout l) override;
  Status BindTexture(TextureId id) override;
  Status DrawUser(Prim p, uint32_t prim_count, const void* vertices, uint32_t stride) override;
  Status CreateVertexBuffer(uint32_t bytes, BufferUse use, BufferId& out) override;
  Status CreateIndexBuffer16(uint32_t count, BufferId& out) override;
  Status LockBuffer(BufferId id, LockMode mode, void*& out) override;
  Status UnlockBuffer(BufferId id) override;
  Status BindVertexBuffer(BufferId id, uint32_t stride) override;
  Status BindIndexBuffer(BufferId id) override;
  Status DrawIndexed(Prim p, uint32_t min_index, uint32_t vertex_count, uint32_t start_index,
                     uint32_t prim_count) override;
  void ReleaseBuffer(BufferId id) override;
  Status CreateTexture(int w, int h, TextureId& out) override;
  Status CreateTextureFromImage(const Image& img, TextureId& out) override;
  Status TextureSize(TextureId id, int& w, int& h) override;
  Status LockTexture(TextureId id, Locked& out) override;
  Status UnlockTexture(TextureId id) override;
  void ReleaseTexture(TextureId id) override;
  Status ReadBackBuffer(Image& out) override;

  // Drops scripts, logs, objects, state and counters (ids keep counting up).
  void Reset();

  // ---- scripts ----
  // Create with this kind and vertex processing returns `s`.
  void RefuseCreate(DeviceKind kind, VertexProcessing vp, Status s = Status::Failed);
  // The n-th call (1-based, counted from Reset) of `op` returns `s` and does nothing.
  void FailCall(GpuOp op, int nth, Status s = Status::Failed);
  DisplayMode desktop{1024, 768, PixelFormat::X8R8G8B8};
  int displays = 1;                    // adapters 0 .. displays - 1 exist
  Caps caps = GlDefaultCaps();
  bool recover_drops_state = false;    // a successful Recover returns every state to the defaults
  std::optional<Image> readback;       // what ReadBackBuffer returns; default: the last Clear colour

  // ---- records ----
  std::vector<GpuCall> calls;
  std::vector<DrawRecord> draws;
  std::vector<std::string> faults;     // every INVALID_CALL, with its reason
  std::vector<ClearRecord> clears;
  RenderState state = DefaultRenderState();
  bool created = false;
  DeviceParams params;                 // of the successful Create
  bool in_frame = false;
  int begin_frames = 0, end_frames = 0, presents = 0, recovers = 0;

  int Count(GpuOp op) const;
  std::vector<GpuCall> Calls(GpuOp op) const;
  size_t LiveTextures() const { return textures_.size(); }
  size_t LiveBuffers() const { return buffers_.size(); }
  const TextureObject* Texture(TextureId id) const;
  const BufferObject* Buffer(BufferId id) const;
  // The pixels of a live texture (B,G,R,A rows, pitch 4 × width); null when unknown.
  const std::vector<uint8_t>* Pixels(TextureId id) const;
  // "" when no texture or buffer is alive and nothing is locked; else what is.
  std::string LeakReport() const;
  bool AssertNoLeaks() const { return LeakReport().empty(); }

 private:
  struct Failure {
    GpuOp op;
    int nth;
    Status status;
  };
  struct Refusal {
    DeviceKind kind;
    VertexProcessing vp;
    Status status;
  };

  int64_t Frame() const;
  GpuCall& Log(GpuOp op);
  // Counts the call of a failable operation; the scripted result when this
  // call is to fail, else Ok.
  Status Scripted(GpuOp op);
  Status Fault(GpuCall& call, std::string why);
  Status Done(GpuCall& call, Status s);
  Status CheckDraw(GpuCall& call, Prim p, uint32_t prim_count, uint32_t stride);
  DrawRecord& RecordDraw(bool indexed, Prim p, uint32_t prim_count, uint32_t stride);

  const ScriptedInput* frames_;
  std::vector<Failure> failures_;
  std::vector<Refusal> refusals_;
  int op_counts_[static_cast<size_t>(GpuOp::kCount)] = {};
  std::map<TextureId, TextureObject> textures_;
  std::map<BufferId, BufferObject> buffers_;
  uint32_t next_id_ = 1;
};

}  // namespace plat::headless
