// The recording device's draws, buffers, textures and read-back.
#include <algorithm>
#include <cstring>

#include "platform/headless/headless_gpu.h"
#include "platform/last_error.h"

namespace plat::headless {

namespace {

// Bounds the memory of each draw record. The cut is by bytes and may split a vertex: at stride 24,
// 2730 whole vertices take 65520 bytes and the last 16 belong to the next one.
constexpr size_t kVertexCopyLimit = 64 * 1024;

int64_t E(auto v) { return static_cast<int64_t>(v); }

}  // namespace

// ---- drawing ---------------------------------------------------------------

Status HeadlessGpu::CheckDraw(GpuCall& c, Prim p, uint32_t prim_count, uint32_t stride) {
  // The first failed check decides the reported reason, so the order runs from the most general
  // cause to the most specific. Fault has already stored the result in the log entry, so callers
  // return this status as it is, without Done.
  if (!created) return Fault(c, "no device");
  if (!in_frame) return Fault(c, "draw outside BeginFrame/EndFrame");
  if (state.layout == Layout::None) return Fault(c, "draw before SetLayout");
  if (prim_count == 0) return Fault(c, "prim_count 0");
  if (stride != LayoutStride(state.layout))
    return Fault(c, "stride " + std::to_string(stride) + " differs from the layout's " +
                        std::to_string(LayoutStride(state.layout)));
  // A nonzero prim_count has been established above, so a vertex count of 0 is taken to mean an
  // unknown primitive type.
  if (PrimVertexCount(p, prim_count) == 0) return Fault(c, "unknown primitive");
  // Drawing with no texture bound is allowed. The lock is tested here and not at bind time,
  // because a texture can be locked after it was bound.
  if (state.texture != 0) {
    const TextureObject* t = Texture(state.texture);
    if (!t) return Fault(c, "bound texture was released");
    if (t->locked) return Fault(c, "bound texture is locked");
  }
  return Status::Ok;
}

DrawRecord& HeadlessGpu::RecordDraw(bool indexed, Prim p, uint32_t prim_count, uint32_t stride) {
  // Called once the draw is accepted, so draws holds no failed attempts; those appear only in
  // calls. The caller fills in vertices and indices through the returned reference, which is good
  // until the next record is added.
  DrawRecord d;
  d.frame = Frame();
  d.indexed = indexed;
  d.prim = p;
  d.prim_count = prim_count;
  d.stride = stride;
  d.layout = state.layout;
  d.texture = state.texture;
  d.state = state;
  draws.push_back(std::move(d));
  return draws.back();
}

Status HeadlessGpu::DrawUser(Prim p, uint32_t prim_count, const void* vertices, uint32_t stride) {
  GpuCall& c = Log(GpuOp::DrawUser);
  c.i[0] = E(p);
  c.i[1] = prim_count;
  c.i[2] = stride;
  if (Status s = Scripted(GpuOp::DrawUser); s != Status::Ok) return Done(c, s);
  if (Status s = CheckDraw(c, p, prim_count, stride); s != Status::Ok) return s;
  if (vertices == nullptr) return Fault(c, "no vertices");
  DrawRecord& d = RecordDraw(false, p, prim_count, stride);
  // Multiplied as size_t, because a large primitive count times the stride could pass 32 bits.
  // Only these bytes are read from the caller's memory, and they are copied, so the caller may
  // reuse its array after the call.
  const size_t bytes = std::min(static_cast<size_t>(PrimVertexCount(p, prim_count)) * stride, kVertexCopyLimit);
  const auto* src = static_cast<const uint8_t*>(vertices);
  d.vertices.assign(src, src + bytes);
  // A user-pointer draw leaves no vertex buffer bound, as on Direct3D 8.
  state.vertex_buffer = 0;
  // Done after RecordDraw, so the snapshot of this draw still shows the buffer bound before it.
  // The index buffer binding is not touched.
  state.vertex_stride = 0;
  return Done(c, Status::Ok);
}

Status HeadlessGpu::DrawIndexed(Prim p, uint32_t min_index, uint32_t vertex_count, uint32_t start_index,
                                uint32_t prim_count) {
  GpuCall& c = Log(GpuOp::DrawIndexed);
  c.i[0] = E(p);
  c.i[1] = min_index;
  c.i[2] = vertex_count;
  c.i[3] = start_index;
  c.i[4] = prim_count;
  if (Status s = Scripted(GpuOp::DrawIndexed); s != Status::Ok) return Done(c, s);
  // With no vertex buffer bound the stride is 0. Passing the layout's own stride instead lets the
  // check succeed, so that the missing buffer is reported below and not a stride mismatch.
  if (Status s = CheckDraw(c, p, prim_count, state.vertex_stride ? state.vertex_stride : LayoutStride(state.layout));
      s != Status::Ok)
    return s;
  const BufferObject* vb = Buffer(state.vertex_buffer);
  if (state.vertex_buffer == 0 || !vb) return Fault(c, "no vertex buffer bound (a user-pointer draw unbinds it)");
  const BufferObject* ib = Buffer(state.index_buffer);
  if (state.index_buffer == 0 || !ib) return Fault(c, "no index buffer bound");
  if (vb->locked || ib->locked) return Fault(c, "draw from a locked buffer");
  const uint32_t stride = state.vertex_stride;
  // Indices are 16 bits wide, so two bytes each.
  const size_t index_count = ib->bytes.size() / 2;
  const size_t used = PrimVertexCount(p, prim_count);
  // A draw that uses 6 indices from start 6 just fits a buffer of 12; from start 7 it would need
  // 13 and is refused. This must come before the copy, which would otherwise read past the buffer.
  if (static_cast<size_t>(start_index) + used > index_count) return Fault(c, "indices past the index buffer");
  std::vector<uint16_t> indices(used);
  std::memcpy(indices.data(), ib->bytes.data() + static_cast<size_t>(start_index) * 2, used * 2);
  // Each index must satisfy both the range the caller declared and the real size of the buffer.
  // With min_index 4 and vertex_count 4, indices 4 to 7 pass and 8 is a fault. The sum is formed
  // in 64 bits so that it cannot wrap around.
  for (uint16_t i : indices) {
    if (i < min_index || static_cast<uint64_t>(i) >= static_cast<uint64_t>(min_index) + vertex_count)
      return Fault(c, "index " + std::to_string(i) + " outside [" + std::to_string(min_index) + ", " +
                          std::to_string(static_cast<uint64_t>(min_index) + vertex_count) + ")");
    if ((static_cast<size_t>(i) + 1) * stride > vb->bytes.size()) return Fault(c, "index past the vertex buffer");
  }
  // Reached only after every index has passed, so a rejected draw leaves no half-filled record.
  DrawRecord& d = RecordDraw(true, p, prim_count, stride);
  // The saved bytes start at min_index, not at vertex 0: with min_index 4, index 5 refers to the
  // second vertex in the record. The declared range may run past the end of the buffer as long as
  // no index does, hence the clamps.
  const size_t from = static_cast<size_t>(min_index) * stride;
  const size_t bytes =
      std::min({static_cast<size_t>(vertex_count) * stride, vb->bytes.size() - std::min(from, vb->bytes.size()),
                kVertexCopyLimit});
  d.vertices.assign(vb->bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, vb->bytes.size())),
                    vb->bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, vb->bytes.size()) + bytes));
  d.indices = std::move(indices);
  return Done(c, Status::Ok);
}

// ---- buffers ---------------------------------------------------------------

Status HeadlessGpu::CreateVertexBuffer(uint32_t bytes, BufferUse use, BufferId& out) {
  GpuCall& c = Log(GpuOp::CreateVertexBuffer);
  c.i[0] = bytes;
  c.i[1] = E(use);
  if (Status s = Scripted(GpuOp::CreateVertexBuffer); s != Status::Ok) return Done(c, s);
  if (!created) return Fault(c, "no device");
  if (bytes == 0) return Fault(c, "empty buffer");
  BufferObject b;
  b.use = use;
  // Zero-filled, so a draw before the first lock reads defined bytes. The vector keeps this size
  // for life, which LockBuffer depends on.
  b.bytes.assign(bytes, 0);
  // Buffers and textures draw from one counter, so a texture id passed as a buffer is unknown
  // instead of hitting the wrong object. It starts at 1 because 0 means nothing bound.
  out = next_id_++;
  buffers_[out] = std::move(b);
  c.i[2] = out;
  return Done(c, Status::Ok);
}

Status HeadlessGpu::CreateIndexBuffer16(uint32_t count, BufferId& out) {
  GpuCall& c = Log(GpuOp::CreateIndexBuffer16);
  // Logs the number of indices, whereas the object stores twice that in bytes.
  c.i[0] = count;
  if (Status s = Scripted(GpuOp::CreateIndexBuffer16); s != Status::Ok) return Done(c, s);
  if (!created) return Fault(c, "no device");
  if (count == 0) return Fault(c, "empty buffer");
  BufferObject b;
  b.index = true;
  b.bytes.assign(static_cast<size_t>(count) * 2, 0);
  out = next_id_++;
  buffers_[out] = std::move(b);
  c.i[1] = out;
  return Done(c, Status::Ok);
}

Status HeadlessGpu::LockBuffer(BufferId id, LockMode mode, void*& out) {
  GpuCall& c = Log(GpuOp::LockBuffer);
  c.i[0] = id;
  c.i[1] = E(mode);
  if (Status s = Scripted(GpuOp::LockBuffer); s != Status::Ok) return Done(c, s);
  auto it = buffers_.find(id);
  if (it == buffers_.end()) return Fault(c, "unknown or released buffer " + std::to_string(id));
  if (it->second.locked) return Fault(c, "buffer already locked");
  it->second.locked = true;
  // Hands out the storage itself, so writes take effect at once and Unlock has nothing to copy.
  // The pointer lasts until the buffer is released or the device destroyed; creating other buffers
  // does not move it, since map nodes stay put. The mode is only logged and does not discard old
  // contents.
  out = it->second.bytes.data();
  return Done(c, Status::Ok);
}

Status HeadlessGpu::UnlockBuffer(BufferId id) {
  GpuCall& c = Log(GpuOp::UnlockBuffer);
  c.i[0] = id;
  if (Status s = Scripted(GpuOp::UnlockBuffer); s != Status::Ok) return Done(c, s);
  auto it = buffers_.find(id);
  if (it == buffers_.end()) return Fault(c, "unknown or released buffer " + std::to_string(id));
  if (!it->second.locked) return Fault(c, "buffer not locked");
  // A scripted unlock failure returns before this line, so the buffer stays locked, shows as
  // locked in LeakReport and cannot be drawn from.
  it->second.locked = false;
  return Done(c, Status::Ok);
}

Status HeadlessGpu::BindVertexBuffer(BufferId id, uint32_t stride) {
  GpuCall& c = Log(GpuOp::BindVertexBuffer);
  c.i[0] = id;
  c.i[1] = stride;
  if (Status s = Scripted(GpuOp::BindVertexBuffer); s != Status::Ok) return Done(c, s);
  // Id 0 unbinds. The kind check keeps index data from being read as vertices; on any fault the
  // earlier binding stays.
  if (id != 0) {
    const BufferObject* b = Buffer(id);
    if (!b) return Fault(c, "unknown or released buffer " + std::to_string(id));
    if (b->index) return Fault(c, "an index buffer bound as vertices");
  }
  state.vertex_buffer = id;
  // Unbinding also clears the stride, whatever was passed, which DrawIndexed uses to recognise the
  // unbound case.
  state.vertex_stride = id ? stride : 0;
  return Done(c, Status::Ok);
}

Status HeadlessGpu::BindIndexBuffer(BufferId id) {
  GpuCall& c = Log(GpuOp::BindIndexBuffer);
  c.i[0] = id;
  if (Status s = Scripted(GpuOp::BindIndexBuffer); s != Status::Ok) return Done(c, s);
  if (id != 0) {
    const BufferObject* b = Buffer(id);
    if (!b) return Fault(c, "unknown or released buffer " + std::to_string(id));
    if (!b->index) return Fault(c, "a vertex buffer bound as indices");
  }
  state.index_buffer = id;
  return Done(c, Status::Ok);
}

void HeadlessGpu::ReleaseBuffer(BufferId id) {
  Log(GpuOp::ReleaseBuffer).i[0] = id;
  // Releasing 0 or an unknown id is logged but is no fault, so a double release shows only in
  // calls.
  if (buffers_.erase(id) == 0) return;
  // Clears the bindings so that state never keeps the id of a buffer released here; the next
  // indexed draw then reports a missing binding.
  if (state.vertex_buffer == id) {
    state.vertex_buffer = 0;
    state.vertex_stride = 0;
  }
  if (state.index_buffer == id) state.index_buffer = 0;
}

// ---- textures --------------------------------------------------------------

Status HeadlessGpu::CreateTexture(int w, int h, TextureId& out) {
  GpuCall& c = Log(GpuOp::CreateTexture);
  c.i[0] = w;
  c.i[1] = h;
  if (Status s = Scripted(GpuOp::CreateTexture); s != Status::Ok) return Done(c, s);
  if (!created) return Fault(c, "no device");
  if (w <= 0 || h <= 0) return Fault(c, "texture size must be positive");
  TextureObject t;
  // An oversized request is clamped and still succeeds. With a limit of 16384, asking for 20000 by
  // 100 gives 16384 by 100, while the log and source keep the requested size; callers learn the
  // real one from TextureSize or LockTexture.
  t.width = std::min(w, caps.max_texture_size);
  t.height = std::min(h, caps.max_texture_size);
  t.pixels.assign(static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4, 0);
  t.source = std::to_string(w) + "x" + std::to_string(h);
  out = next_id_++;
  textures_[out] = std::move(t);
  c.i[2] = out;
  return Done(c, Status::Ok);
}

Status HeadlessGpu::CreateTextureFromImage(const Image& img, TextureId& out) {
  GpuCall& c = Log(GpuOp::CreateTextureFromImage);
  c.i[0] = img.width;
  c.i[1] = img.height;
  if (Status s = Scripted(GpuOp::CreateTextureFromImage); s != Status::Ok) return Done(c, s);
  if (!created) return Fault(c, "no device");
  // The last row need not be padded to the full pitch. A 3 by 2 image with pitch 16 needs 16 + 12
  // = 28 bytes, not 32. Checking height first keeps height - 1 from going negative in the size
  // formula.
  if (img.format != PixelFormat::A8R8G8B8 || img.width <= 0 || img.height <= 0 || img.pitch < img.width * 4 ||
      img.bytes.size() < static_cast<size_t>(img.pitch) * static_cast<size_t>(img.height - 1) +
                             static_cast<size_t>(img.width) * 4)
    return Fault(c, "not a whole A8R8G8B8 image");
  // Unlike CreateTexture, this refuses instead of clamping, because the pixels given would no
  // longer fit. It is a device limit and not misuse, so faults stays unchanged.
  if (img.width > caps.max_texture_size || img.height > caps.max_texture_size) {
    SetLastErrorText("texture larger than the device allows");
    return Done(c, Status::Unsupported);
  }
  TextureObject t;
  t.width = img.width;
  t.height = img.height;
  t.pixels.resize(static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4);
  // Copied row by row to drop the source padding: the texture's own pitch is exactly 4 times its
  // width, as LockTexture reports.
  for (int y = 0; y < img.height; ++y)
    std::memcpy(&t.pixels[static_cast<size_t>(y) * t.width * 4], &img.bytes[static_cast<size_t>(y) * img.pitch],
                static_cast<size_t>(t.width) * 4);
  t.source = "image " + std::to_string(img.width) + "x" + std::to_string(img.height);
  out = next_id_++;
  textures_[out] = std::move(t);
  c.i[2] = out;
  return Done(c, Status::Ok);
}

Status HeadlessGpu::TextureSize(TextureId id, int& w, int& h) {
  GpuCall& c = Log(GpuOp::TextureSize);
  c.i[0] = id;
  if (Status s = Scripted(GpuOp::TextureSize); s != Status::Ok) return Done(c, s);
  const TextureObject* t = Texture(id);
  if (!t) return Fault(c, "unknown or released texture " + std::to_string(id));
  w = t->width;
  h = t->height;
  return Done(c, Status::Ok);
}

Status HeadlessGpu::LockTexture(TextureId id, Locked& out) {
  GpuCall& c = Log(GpuOp::LockTexture);
  c.i[0] = id;
  if (Status s = Scripted(GpuOp::LockTexture); s != Status::Ok) return Done(c, s);
  auto it = textures_.find(id);
  if (it == textures_.end()) return Fault(c, "unknown or released texture " + std::to_string(id));
  if (it->second.locked) return Fault(c, "texture already locked");
  TextureObject& t = it->second;
  t.locked = true;
  // Points straight into the stored pixels, so changes show in Pixels even before the unlock.
  out.bits = t.pixels.data();
  out.pitch = t.width * 4;
  out.width = t.width;
  out.height = t.height;
  return Done(c, Status::Ok);
}

Status HeadlessGpu::UnlockTexture(TextureId id) {
  GpuCall& c = Log(GpuOp::UnlockTexture);
  c.i[0] = id;
  if (Status s = Scripted(GpuOp::UnlockTexture); s != Status::Ok) return Done(c, s);
  auto it = textures_.find(id);
  if (it == textures_.end()) return Fault(c, "unknown or released texture " + std::to_string(id));
  if (!it->second.locked) return Fault(c, "texture not locked");
  it->second.locked = false;
  return Done(c, Status::Ok);
}

void HeadlessGpu::ReleaseTexture(TextureId id) {
  Log(GpuOp::ReleaseTexture).i[0] = id;
  if (textures_.erase(id) == 0) return;
  // Unbinds the texture as well, so the next draw counts as untextured.
  if (state.texture == id) state.texture = 0;
}

// ---- read-back -------------------------------------------------------------

Status HeadlessGpu::ReadBackBuffer(Image& out) {
  GpuCall& c = Log(GpuOp::ReadBackBuffer);
  if (Status s = Scripted(GpuOp::ReadBackBuffer); s != Status::Ok) return Done(c, s);
  if (!created) return Fault(c, "no device");
  // A scripted image is returned as it is; its size and format are not compared with the target.
  if (readback) {
    out = *readback;
    return Done(c, Status::Ok);
  }
  // The last Clear colour over the whole target, as X8R8G8B8.
  const uint32_t argb = clears.empty() ? 0u : clears.back().argb;
  Image img;
  img.width = params.width;
  img.height = params.height;
  img.pitch = params.width * 4;
  img.format = PixelFormat::X8R8G8B8;
  img.bytes.resize(static_cast<size_t>(img.pitch) * static_cast<size_t>(img.height));
  // Lowest byte first, which gives B, G, R order: 0x80112233 becomes 33 22 11 FF in hex. The
  // fourth byte is fixed because X8R8G8B8 carries no alpha, so the clear colour's alpha is
  // dropped.
  for (size_t i = 0; i < img.bytes.size(); i += 4) {
    img.bytes[i] = static_cast<uint8_t>(argb);
    img.bytes[i + 1] = static_cast<uint8_t>(argb >> 8);
    img.bytes[i + 2] = static_cast<uint8_t>(argb >> 16);
    img.bytes[i + 3] = 0xFF;
  }
  out = std::move(img);
  return Done(c, Status::Ok);
}

}  // namespace plat::headless
