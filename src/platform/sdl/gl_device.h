#pragma once
// The Gpu on OpenGL 2.1 (compatibility profile, fixed function). The game
// draws into a framebuffer object of the device's size; Present shows it on
// the window, letterboxed when the drawable has another size. State is
// applied lazily: setters store, and each draw pushes what differs from what
// the context holds. No GL type appears here; the GL headers stay inside the
// device's sources. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/gpu.h"
#include "platform/image.h"
#include "platform/sdl/gl_state.h"

struct SDL_Window;

namespace plat::sdl {

class SdlWindow;
struct GlFunctions;

class GlDevice final : public Gpu {
 public:
  explicit GlDevice(SdlWindow* window);
  ~GlDevice() override;
  GlDevice(const GlDevice&) = delete;
  GlDevice& operator=(const GlDevice&) = delete;

  void ResetMembers();  // every member back to "no device"
  void Release() { Destroy(); }

  Status DesktopMode(int adapter, DisplayMode& out) override;
  Status Create(int adapter, const DeviceParams& p) override;
  Status QueryCaps(int adapter, Caps& out) override;
  void Destroy() override;
  Status Clear(uint32_t argb, float depth) override;
  Status BeginFrame() override;
  Status EndFrame() override;
  Status Present() override;
  Status Recover() override;  // nothing is lost on GL: OK, all state kept
  void SetDepth(Depth d) override { want_.depth = d; }
  void SetDepthWrite(bool on) override { want_.depth_write = on; }
  void SetFill(Fill f) override { want_.fill = f; }
  void SetShade(Shade s) override { want_.shade = s; }
  void SetCull(Cull c) override { want_.cull = c; }
  void SetBlendEnable(bool on) override { want_.blend_enable = on; }
  void SetBlend(Blend src, Blend dst) override {
    want_.src_blend = src;
    want_.dst_blend = dst;
  }
  void SetLighting(bool) override {}  // GL_LIGHTING stays off: vertex colours are lit on the CPU
  void SetFogEnable(bool on) override { want_.fog_enable = on; }
  void SetFogModes(FogMode table, FogMode vertex) override {
    want_.fog_table = table;
    want_.fog_vertex = vertex;
  }
  void SetFogColor(uint32_t argb) override { want_.fog_color = argb; }
  void SetFogStart(float v) override { want_.fog_start = v; }
  void SetFogEnd(float v) override { want_.fog_end = v; }
  void SetPointSprite(bool on) override { want_.point_sprite = on; }
  void SetPointScaleEnable(bool on) override { want_.point_scale = on; }
  void SetPointSize(float size) override { want_.point_size = size; }
  void SetPointSizeMin(float size) override { want_.point_size_min = size; }
  void SetPointScale(float a, float b, float c) override {
    want_.point_a = a;
    want_.point_b = b;
    want_.point_c = c;
  }
  void SetSamplerFilter(Filter mag, Filter min) override {
    mag_ = mag;
    min_ = min;
  }
  void SetAddress(Address u, Address v) override {
    address_u_ = u;
    address_v_ = v;
  }
  void SetModulate() override { want_.modulate = true; }
  void SetTransform(Slot slot, const Mat4& m) override;
  void SetLayout(Layout l) override { layout_ = l; }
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

 private:
  struct Texture {
    unsigned int name = 0;
    int width = 0, height = 0;
    bool locked = false;
    std::vector<uint8_t> staging;  // while locked
    Filter mag = Filter::Point, min = Filter::Point;  // what the GL object holds
    Address u = Address::Wrap, v = Address::Wrap;
  };
  struct Buffer {
    unsigned int name = 0;
    bool index = false;
    BufferUse use = BufferUse::Static;
    std::vector<uint8_t> staging;  // the CPU copy every upload sends whole
    bool locked = false;
    LockMode lock_mode = LockMode::Keep;
    uint32_t uploaded_stride = 0;  // without BGRA vertex colours: the stride the swizzled copy was made for
  };

  bool Alive() const { return context_ != nullptr; }
  Status CheckGl(const char* what);          // glGetError into a Status and last-error text
  Status CheckDraw(Prim p, uint32_t prim_count, uint32_t stride);
  void ApplyState();                          // pushes what differs before a draw
  void ApplyGroups(uint32_t groups);
  void ApplyMatrices();
  void ApplySampler();                        // stage-0 filters and address onto the bound texture
  void MarkAllDirty();
  void RestoreBinding();                      // unit 0 back to what the context is known to hold
  void SetClientArrays(const uint8_t* base, uint32_t stride);
  Status UploadVertices(Buffer& b, uint32_t stride);
  Status CreateTarget();
  void DrawTargetToWindow();

  SdlWindow* window_;
  void* context_;                             // SDL_GLContext
  std::unique_ptr<GlFunctions> gl_;
  bool bgra_arrays_;
  DeviceParams params_;
  Caps caps_;
  unsigned int fbo_, color_tex_, depth_rb_;
  bool in_frame_;
  // wanted and held state
  GlRenderState want_, have_;
  bool have_valid_;                           // false: the context's state is unknown, push everything
  Filter mag_, min_;
  Address address_u_, address_v_;
  Layout layout_;
  Mat4 world_, view_, projection_;
  bool modelview_dirty_, projection_dirty_;
  BufferId vertex_buffer_, index_buffer_;
  uint32_t vertex_stride_;
  // objects
  std::map<TextureId, Texture> textures_;
  std::map<BufferId, Buffer> buffers_;
  uint32_t next_id_;
  std::vector<uint8_t> scratch_;              // swizzled vertices when GL lacks BGRA arrays
};

}  // namespace plat::sdl
