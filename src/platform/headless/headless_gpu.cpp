/*
 * Implements the recording device's scripting, logging, lifetime, frame and state calls. A call
 * that can fail logs itself first, then asks Scripted for a planned result, then checks its own
 * preconditions, and only then changes state; it ends through Done or Fault, which store the
 * result in the log entry. Setters just log and write to the shared RenderState, which draws later
 * copy. Create must succeed before frames, clears or presents are accepted, and BeginFrame and
 * EndFrame must alternate.
 */
#include "platform/headless/headless_gpu.h"

#include <algorithm>

#include "platform/headless/input_script.h"
#include "platform/last_error.h"

namespace plat::headless {

namespace {

// Widens enums and other values to the integer type of the log's argument slots.
int64_t E(auto v) { return static_cast<int64_t>(v); }

// Accepts a range of enum values, so it depends on the numeric order of PixelFormat: a format
// added between these two ends is accepted without further change here.
bool BackFormatOk(PixelFormat f) {
  const auto v = static_cast<int32_t>(f);
  return v >= static_cast<int32_t>(PixelFormat::R8G8B8) && v <= static_cast<int32_t>(PixelFormat::A1R5G5B5);
}

}  // namespace

// Reset sets the scripts, records and state, so a new device and a reset one start alike.
HeadlessGpu::HeadlessGpu(const ScriptedInput* frames) : frames_(frames) { Reset(); }

// next_id_ is left alone on purpose: an id kept from before the reset is then reported as unknown
// instead of matching a new object. Zeroing op_counts_ makes FailCall count from 1 again.
void HeadlessGpu::Reset() {
  failures_.clear();
  refusals_.clear();
  std::fill(std::begin(op_counts_), std::end(op_counts_), 0);
  textures_.clear();
  buffers_.clear();
  desktop = {1024, 768, PixelFormat::X8R8G8B8};
  displays = 1;
  caps = GlDefaultCaps();
  recover_drops_state = false;
  readback.reset();
  calls.clear();
  draws.clear();
  faults.clear();
  clears.clear();
  state = DefaultRenderState();
  created = false;
  params = DeviceParams{};
  in_frame = false;
  begin_frames = end_frames = presents = recovers = 0;
}

void HeadlessGpu::RefuseCreate(DeviceKind kind, VertexProcessing vp, Status s) { refusals_.push_back({kind, vp, s}); }

void HeadlessGpu::FailCall(GpuOp op, int nth, Status s) { failures_.push_back({op, nth, s}); }

int64_t HeadlessGpu::Frame() const { return frames_ ? frames_->frame() : -1; }

// The reference points into the calls vector, and the next Log may reallocate it, so a method must
// finish with its entry before anything logs again. The result defaults to Ok, which is why
// setters never call Done.
GpuCall& HeadlessGpu::Log(GpuOp op) {
  GpuCall c;
  c.op = op;
  c.frame = Frame();
  calls.push_back(c);
  return calls.back();
}

// Runs before the precondition checks, so a call that turns out to be misuse still uses up a
// number. With FailCall(Present, 2), the first Present gives 1 and passes, the second gives 2 and
// fails, and the third passes again. If two entries name the same call, the one added first
// decides.
Status HeadlessGpu::Scripted(GpuOp op) {
  const int n = ++op_counts_[static_cast<size_t>(op)];
  for (const Failure& f : failures_)
    if (f.op == op && f.nth == n) {
      SetLastErrorText("scripted failure");
      return f.status;
    }
  return Status::Ok;
}

// For misuse by the caller only: scripted failures and unsupported requests go through Done and
// leave the faults list untouched. The list entry carries the operation name as a prefix, while
// the last-error text holds the reason alone.
Status HeadlessGpu::Fault(GpuCall& call, std::string why) {
  faults.push_back(std::string(GpuOpName(call.op)) + ": " + why);
  SetLastErrorText(why);
  call.result = Status::InvalidCall;
  return Status::InvalidCall;
}

Status HeadlessGpu::Done(GpuCall& call, Status s) {
  call.result = s;
  return s;
}

int HeadlessGpu::Count(GpuOp op) const {
  // Counts logged calls, failed ones included, unlike op_counts_, which covers only operations
  // that ask Scripted.
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [op](const GpuCall& c) { return c.op == op; }));
}

std::vector<GpuCall> HeadlessGpu::Calls(GpuOp op) const {
  std::vector<GpuCall> out;
  for (const GpuCall& c : calls)
    if (c.op == op) out.push_back(c);
  return out;
}

const HeadlessGpu::TextureObject* HeadlessGpu::Texture(TextureId id) const {
  const auto it = textures_.find(id);
  return it == textures_.end() ? nullptr : &it->second;
}

const HeadlessGpu::BufferObject* HeadlessGpu::Buffer(BufferId id) const {
  const auto it = buffers_.find(id);
  return it == buffers_.end() ? nullptr : &it->second;
}

const std::vector<uint8_t>* HeadlessGpu::Pixels(TextureId id) const {
  const TextureObject* t = Texture(id);
  return t ? &t->pixels : nullptr;
}

std::string HeadlessGpu::LeakReport() const {
  // Built from live objects only, one line each; a locked object is by definition still alive, so
  // it needs no separate pass.
  std::string r;
  for (const auto& [id, t] : textures_)
    r += "texture " + std::to_string(id) + " (" + t.source + (t.locked ? ", locked" : "") + ")\n";
  for (const auto& [id, b] : buffers_)
    r += std::string(b.index ? "index" : "vertex") + " buffer " + std::to_string(id) + " (" +
         std::to_string(b.bytes.size()) + " bytes" + (b.locked ? ", locked" : "") + ")\n";
  return r;
}

// ---- device ----------------------------------------------------------------

Status HeadlessGpu::DesktopMode(int adapter, DisplayMode& out) {
  GpuCall& c = Log(GpuOp::DesktopMode);
  c.i[0] = adapter;
  if (Status s = Scripted(GpuOp::DesktopMode); s != Status::Ok) return Done(c, s);
  if (adapter < 0 || adapter >= displays) return Fault(c, "no such display");
  out = desktop;
  // The mode is logged only on success; after a failure these slots stay 0 and out is untouched.
  c.i[1] = desktop.width;
  c.i[2] = desktop.height;
  c.i[3] = E(desktop.format);
  return Done(c, Status::Ok);
}

Status HeadlessGpu::Create(int adapter, const DeviceParams& p) {
  GpuCall& c = Log(GpuOp::Create);
  c.i[0] = adapter;
  c.i[1] = p.width;
  c.i[2] = p.height;
  // Five slots must hold seven values, so two are packed. Bit 0 is the windowed flag and the
  // format starts at bit 8: a windowed target whose format value is 22 logs 22 * 256 + 1 = 5633.
  // The next slot packs kind and vertex processing the same way.
  c.i[3] = (p.windowed ? 1 : 0) | (E(p.back_format) << 8);
  c.i[4] = E(p.kind) | (E(p.vp) << 8);
  if (Status s = Scripted(GpuOp::Create); s != Status::Ok) return Done(c, s);
  if (created) return Fault(c, "a device exists");
  if (p.width <= 0 || p.height <= 0) return Fault(c, "target size must be positive");
  if (!BackFormatOk(p.back_format)) {
    // An unsupported format is a legitimate answer from a device, not misuse, so it is not added
    // to faults.
    SetLastErrorText("back-buffer format not supported");
    return Done(c, Status::Unsupported);
  }
  // A refusal needs both kind and vertex processing to match, so a caller that retries with
  // another combination can succeed. Nothing has changed by this point, so the retry starts clean.
  for (const Refusal& r : refusals_)
    if (r.kind == p.kind && r.vp == p.vp) {
      SetLastErrorText("device refused");
      return Done(c, r.status);
    }
  created = true;
  params = p;
  state = DefaultRenderState();
  in_frame = false;
  return Done(c, Status::Ok);
}

Status HeadlessGpu::QueryCaps(int adapter, Caps& out) {
  GpuCall& c = Log(GpuOp::QueryCaps);
  c.i[0] = adapter;
  // Cleared first, so a failed query leaves default capabilities and not the caller's old values.
  out = Caps{};
  if (Status s = Scripted(GpuOp::QueryCaps); s != Status::Ok) return Done(c, s);
  if (adapter < 0 || adapter >= displays) return Fault(c, "no such display");
  out = caps;
  return Done(c, Status::Ok);
}

// Live objects are dropped without a fault, so LeakReport must be read before this call to show
// what was not released. Logs, counters and params survive for later assertions.
void HeadlessGpu::Destroy() {
  Log(GpuOp::Destroy);
  textures_.clear();
  buffers_.clear();
  created = false;
  in_frame = false;
  state = DefaultRenderState();
}

// ---- frame -----------------------------------------------------------------

Status HeadlessGpu::Clear(uint32_t argb, float depth) {
  GpuCall& c = Log(GpuOp::Clear);
  c.i[0] = argb;
  c.f[0] = depth;
  if (Status s = Scripted(GpuOp::Clear); s != Status::Ok) return Done(c, s);
  if (!created) return Fault(c, "no device");
  clears.push_back({argb, depth});
  return Done(c, Status::Ok);
}

Status HeadlessGpu::BeginFrame() {
  GpuCall& c = Log(GpuOp::BeginFrame);
  if (Status s = Scripted(GpuOp::BeginFrame); s != Status::Ok) return Done(c, s);
  if (!created) return Fault(c, "no device");
  if (in_frame) return Fault(c, "a frame is open");
  in_frame = true;
  ++begin_frames;
  return Done(c, Status::Ok);
}

Status HeadlessGpu::EndFrame() {
  GpuCall& c = Log(GpuOp::EndFrame);
  if (Status s = Scripted(GpuOp::EndFrame); s != Status::Ok) return Done(c, s);
  // No separate device check is needed: BeginFrame requires a device, and Destroy closes the
  // frame.
  if (!in_frame) return Fault(c, "no frame is open");
  in_frame = false;
  ++end_frames;
  return Done(c, Status::Ok);
}

Status HeadlessGpu::Present() {
  GpuCall& c = Log(GpuOp::Present);
  // Counts attempts, failed ones included, as recovers does; begin_frames and end_frames count
  // successes only.
  ++presents;
  if (Status s = Scripted(GpuOp::Present); s != Status::Ok) return Done(c, s);
  if (!created) return Fault(c, "no device");
  if (in_frame) return Fault(c, "a frame is open");
  return Done(c, Status::Ok);
}

Status HeadlessGpu::Recover() {
  GpuCall& c = Log(GpuOp::Recover);
  ++recovers;
  if (Status s = Scripted(GpuOp::Recover); s != Status::Ok) return Done(c, s);
  if (!created) return Fault(c, "no device");
  // Textures and buffers survive either way; only the states and bindings fall back to the
  // defaults, so a caller that relies on cached state must set it again.
  if (recover_drops_state) state = DefaultRenderState();
  return Done(c, Status::Ok);
}

// ---- state -----------------------------------------------------------------

void HeadlessGpu::SetDepth(Depth d) {
  // Setters check neither the device nor an open frame, and cannot be made to fail by script.
  // Values set before Create are lost, because Create restores the defaults.
  Log(GpuOp::SetDepth).i[0] = E(d);
  state.depth = d;
}
void HeadlessGpu::SetDepthWrite(bool on) {
  Log(GpuOp::SetDepthWrite).i[0] = on;
  state.depth_write = on;
}
void HeadlessGpu::SetFill(Fill f) {
  Log(GpuOp::SetFill).i[0] = E(f);
  state.fill = f;
}
void HeadlessGpu::SetShade(Shade s) {
  Log(GpuOp::SetShade).i[0] = E(s);
  state.shade = s;
}
void HeadlessGpu::SetCull(Cull cull) {
  Log(GpuOp::SetCull).i[0] = E(cull);
  state.cull = cull;
}
void HeadlessGpu::SetBlendEnable(bool on) {
  Log(GpuOp::SetBlendEnable).i[0] = on;
  state.blend_enable = on;
}
void HeadlessGpu::SetBlend(Blend src, Blend dst) {
  GpuCall& c = Log(GpuOp::SetBlend);
  c.i[0] = E(src);
  c.i[1] = E(dst);
  state.src_blend = src;
  state.dst_blend = dst;
}
void HeadlessGpu::SetLighting(bool on) {
  Log(GpuOp::SetLighting).i[0] = on;
  state.lighting = on;
}
void HeadlessGpu::SetFogEnable(bool on) {
  Log(GpuOp::SetFogEnable).i[0] = on;
  state.fog_enable = on;
}
void HeadlessGpu::SetFogModes(FogMode table, FogMode vertex) {
  GpuCall& c = Log(GpuOp::SetFogModes);
  c.i[0] = E(table);
  c.i[1] = E(vertex);
  state.fog_table = table;
  state.fog_vertex = vertex;
}
void HeadlessGpu::SetFogColor(uint32_t argb) {
  Log(GpuOp::SetFogColor).i[0] = argb;
  state.fog_color = argb;
}
void HeadlessGpu::SetFogStart(float v) {
  Log(GpuOp::SetFogStart).f[0] = v;
  state.fog_start = v;
}
void HeadlessGpu::SetFogEnd(float v) {
  Log(GpuOp::SetFogEnd).f[0] = v;
  state.fog_end = v;
}
void HeadlessGpu::SetPointSprite(bool on) {
  Log(GpuOp::SetPointSprite).i[0] = on;
  state.point_sprite = on;
}
void HeadlessGpu::SetPointScaleEnable(bool on) {
  Log(GpuOp::SetPointScaleEnable).i[0] = on;
  state.point_scale = on;
}
void HeadlessGpu::SetPointSize(float size) {
  Log(GpuOp::SetPointSize).f[0] = size;
  state.point_size = size;
}
void HeadlessGpu::SetPointSizeMin(float size) {
  Log(GpuOp::SetPointSizeMin).f[0] = size;
  state.point_size_min = size;
}
void HeadlessGpu::SetPointScale(float a, float b, float c) {
  GpuCall& call = Log(GpuOp::SetPointScale);
  call.f[0] = a;
  call.f[1] = b;
  call.f[2] = c;
  state.point_a = a;
  state.point_b = b;
  state.point_c = c;
}
void HeadlessGpu::SetSamplerFilter(Filter mag, Filter min) {
  GpuCall& c = Log(GpuOp::SetSamplerFilter);
  c.i[0] = E(mag);
  c.i[1] = E(min);
  state.mag_filter = mag;
  state.min_filter = min;
}
void HeadlessGpu::SetAddress(Address u, Address v) {
  GpuCall& c = Log(GpuOp::SetAddress);
  c.i[0] = E(u);
  c.i[1] = E(v);
  state.address_u = u;
  state.address_v = v;
}
void HeadlessGpu::SetModulate() {
  Log(GpuOp::SetModulate);
  // Nothing here switches it off singly; it returns to its default with the whole state.
  state.modulate = true;
}
void HeadlessGpu::SetTransform(Slot slot, const Mat4& m) {
  GpuCall& c = Log(GpuOp::SetTransform);
  c.i[0] = E(slot);
  c.matrix = m;
  switch (slot) {
    case Slot::World: state.world = m; break;
    case Slot::View: state.view = m; break;
    case Slot::Projection: state.projection = m; break;
  }
}
void HeadlessGpu::SetLayout(Layout l) {
  Log(GpuOp::SetLayout).i[0] = E(l);
  state.layout = l;
}

Status HeadlessGpu::BindTexture(TextureId id) {
  GpuCall& c = Log(GpuOp::BindTexture);
  c.i[0] = id;
  if (Status s = Scripted(GpuOp::BindTexture); s != Status::Ok) return Done(c, s);
  // Id 0 unbinds and is always accepted. On a fault the previous binding stays in place. A locked
  // texture may be bound, since the lock is checked at the draw.
  if (id != 0 && !textures_.count(id)) return Fault(c, "unknown or released texture " + std::to_string(id));
  state.texture = id;
  return Done(c, Status::Ok);
}

}  // namespace plat::headless
