// The OpenGL device: context and target, frames, Present and read-back.
#include "platform/sdl/gl_device.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/last_error.h"
#include "platform/letterbox.h"
#include "platform/sdl/gl_loader.h"
#include "platform/sdl/sdl_error.h"
#include "platform/sdl/sdl_window.h"

namespace plat::sdl {

namespace {

// Relies on the order of PixelFormat's enumerators: whatever is declared from R8G8B8 to A1R5G5B5
// is accepted. The format is only checked; CreateTarget makes an RGBA8 target whichever is asked
// for.
bool BackFormatOk(PixelFormat f) {
  const auto v = static_cast<int32_t>(f);
  return v >= static_cast<int32_t>(PixelFormat::R8G8B8) && v <= static_cast<int32_t>(PixelFormat::A1R5G5B5);
}

Status Invalid(const char* why) {
  SetLastErrorText(why);
  return Status::InvalidCall;
}

constexpr int kMaxSide = 16384;
constexpr float kMaxPointSize = 64.0f;

}  // namespace

// Ids start at 1 because 0 means that nothing is bound.
GlDevice::GlDevice(SdlWindow* window) : window_(window), context_(nullptr), next_id_(1) { ResetMembers(); }

GlDevice::~GlDevice() { Destroy(); }

// Only forgets the GL names and deletes no GL object, so with a live device Destroy must delete
// them first. The constructor also relies on it to give most members their first value.
void GlDevice::ResetMembers() {
  // next_id_ keeps counting: ids are never reused in a run.
  context_ = nullptr;
  gl_.reset();
  bgra_arrays_ = true;
  params_ = DeviceParams{};
  caps_ = Caps{};
  fbo_ = color_tex_ = depth_rb_ = 0;
  in_frame_ = false;
  want_ = GlRenderState{};
  have_ = GlRenderState{};
  have_valid_ = false;
  mag_ = min_ = Filter::Point;
  address_u_ = address_v_ = Address::Wrap;
  layout_ = Layout::None;
  MatIdentity(world_);
  MatIdentity(view_);
  MatIdentity(projection_);
  modelview_dirty_ = projection_dirty_ = true;
  vertex_buffer_ = index_buffer_ = 0;
  vertex_stride_ = 0;
  textures_.clear();
  buffers_.clear();
  scratch_.clear();
}

// The error found may come from any GL call since the last check, not just from the step named in
// what. GL can hold several error flags; the first is reported and the rest are drained, so that
// they are not blamed on a later step.
Status GlDevice::CheckGl(const char* what) {
  const GLenum first = glGetError();
  if (first == GL_NO_ERROR) return Status::Ok;
  while (glGetError() != GL_NO_ERROR) {
  }
  SetLastErrorText(std::string(what) + ": " + GlErrorName(first));
  return first == GL_OUT_OF_MEMORY ? Status::OutOfMemory : Status::Failed;
}

// Makes no GL call. It must follow any code that changes context state without recording it in
// have_, or the next draw would skip state it wrongly believes is set.
void GlDevice::MarkAllDirty() {
  have_valid_ = false;
  modelview_dirty_ = projection_dirty_ = true;
}

// ---- device ----------------------------------------------------------------

Status GlDevice::DesktopMode(int adapter, DisplayMode& out) {
  const int n = SDL_GetNumVideoDisplays();
  if (n < 0) return SdlFailure("SDL_GetNumVideoDisplays");
  if (adapter < 0 || adapter >= n) return Invalid("no such display");
  SDL_DisplayMode m;
  if (SDL_GetDesktopDisplayMode(adapter, &m) != 0) return SdlFailure("SDL_GetDesktopDisplayMode");
  out.width = m.w;
  out.height = m.h;
  // Depths other than 15 and 16 are reported as X8R8G8B8, so 24-bit and 32-bit desktops look the
  // same to the caller.
  const int bits = SDL_BITSPERPIXEL(m.format);
  out.format = bits == 16 ? PixelFormat::R5G6B5 : bits == 15 ? PixelFormat::X1R5G5B5 : PixelFormat::X8R8G8B8;
  return Status::Ok;
}

// The arguments and the window are checked before anything is made. From the moment the context
// exists, each failure goes through Destroy, so the caller is left either with a complete device
// or with none.
Status GlDevice::Create(int /*adapter*/, const DeviceParams& p) {
  if (Alive()) return Invalid("a device exists");
  if (p.width <= 0 || p.height <= 0) return Invalid("target size must be positive");
  if (!BackFormatOk(p.back_format)) {
    SetLastErrorText("back-buffer format not supported");
    return Status::Unsupported;
  }
  SDL_Window* win = window_ ? window_->Handle() : nullptr;
  if (win == nullptr) return Invalid("no window is open");
  if (p.windowed == window_->Fullscreen()) return Invalid("windowed flag does not match the window");

  SDL_GLContext ctx = SDL_GL_CreateContext(win);
  if (ctx == nullptr) return SdlFailure("SDL_GL_CreateContext");
  // Stored before the context is made current: Destroy looks at context_ to decide whether there
  // is anything to delete.
  context_ = ctx;
  if (SDL_GL_MakeCurrent(win, ctx) != 0) {
    // The failure is recorded before Destroy makes further SDL calls.
    const Status s = SdlFailure("SDL_GL_MakeCurrent");
    Destroy();
    return s;
  }
  SDL_GL_SetSwapInterval(0);  // the frame wait alone paces the game
  gl_ = std::make_unique<GlFunctions>();
  GlFeatures features;
  Status s = LoadGlFunctions(*gl_, features);
  if (s != Status::Ok) {
    Destroy();
    return s;
  }
  bgra_arrays_ = features.vertex_array_bgra;

  GLint max_tex = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_tex);
  GLfloat range[2] = {1.0f, 1.0f};
  glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
  caps_.fog_table = caps_.fog_vertex = caps_.w_fog = true;
  caps_.w_buffer = false;
  // A driver that reports 32768 is cut to 16384; CreateTexture and CreateTextureFromImage both
  // work against this limit.
  caps_.max_texture_size = std::min(static_cast<int>(max_tex), kMaxSide);
  caps_.max_point_size = range[1];
  // Must come before CreateTarget, which takes its size from params_.
  params_ = p;

  s = CreateTarget();
  if (s != Status::Ok) {
    Destroy();
    return s;
  }
  // What never changes afterwards.
  glDepthFunc(GL_LEQUAL);
  // Flat shading takes the colour of a primitive's first vertex, as Direct3D does; GL's own
  // default is the last vertex.
  gl_->ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_DITHER);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Keeps points within both limits: a driver maximum of 256 gives 64, a maximum of 32 stays 32.
  gl_->PointParameterf(GL_POINT_SIZE_MAX, std::min(kMaxPointSize, caps_.max_point_size));
  glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glViewport(0, 0, p.width, p.height);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  MarkAllDirty();
  s = CheckGl("Create");
  if (s != Status::Ok) Destroy();
  return s;
}

// An RGBA8 colour texture and a 24-bit depth buffer of the device's size.
Status GlDevice::CreateTarget() {
  // The names go straight into the members, so a failing step can simply return: Create then calls
  // Destroy, which deletes whatever was made.
  glGenTextures(1, &color_tex_);
  glBindTexture(GL_TEXTURE_2D, color_tex_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // The null pointer only reserves storage; the pixels are undefined until the first Clear.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, params_.width, params_.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  gl_->GenRenderbuffers(1, &depth_rb_);
  gl_->BindRenderbuffer(GL_RENDERBUFFER, depth_rb_);
  gl_->RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, params_.width, params_.height);
  gl_->GenFramebuffers(1, &fbo_);
  // Stays bound on return. Clear does not bind a framebuffer itself, so it depends on this and on
  // Present binding it again.
  gl_->BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl_->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_tex_, 0);
  gl_->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_rb_);
  const GLenum status = gl_->CheckFramebufferStatus(GL_FRAMEBUFFER);
  // A GL error is reported ahead of the completeness status, since it names the cause, such as
  // lack of memory.
  if (Status s = CheckGl("render target"); s != Status::Ok) return s;
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    SetLastErrorText("render target incomplete");
    return Status::Unsupported;
  }
  return Status::Ok;
}

Status GlDevice::QueryCaps(int adapter, Caps& out) {
  out = Caps{};
  if (!Alive()) return Invalid("no device");
  if (adapter < 0) return Invalid("no such display");
  out = caps_;
  return Status::Ok;
}

// Also cleans up after a Create that stopped half-way, and does no harm when there is no device.
// Ids the caller still holds become unknown; as ids are not reused, they cannot reach an object of
// a later device.
void GlDevice::Destroy() {
  if (!Alive()) {
    ResetMembers();
    return;
  }
  SDL_Window* win = window_ ? window_->Handle() : nullptr;
  // GL deletes objects in the current context, so this one has to be current first.
  if (win != nullptr) SDL_GL_MakeCurrent(win, context_);
  // DeleteBuffers is null when loading the functions failed before reaching it; no buffer, texture
  // or target exists at that point.
  if (gl_ && gl_->DeleteBuffers) {
    for (auto& [id, t] : textures_) glDeleteTextures(1, &t.name);
    for (auto& [id, b] : buffers_) gl_->DeleteBuffers(1, &b.name);
    if (fbo_) {
      gl_->BindFramebuffer(GL_FRAMEBUFFER, 0);
      gl_->DeleteFramebuffers(1, &fbo_);
    }
    if (depth_rb_) gl_->DeleteRenderbuffers(1, &depth_rb_);
    if (color_tex_) glDeleteTextures(1, &color_tex_);
  }
  SDL_GL_MakeCurrent(win, nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  ResetMembers();
}

// ---- frame -----------------------------------------------------------------

Status GlDevice::Clear(uint32_t argb, float depth) {
  if (!Alive()) return Invalid("no device");
  // GL's clear obeys the masks; Direct3D's did not.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  // 0x80FF0000 gives red 1.0, green and blue 0.0 and alpha 128/255.
  glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
               ((argb >> 24) & 0xFF) / 255.0f);
  glClearDepth(depth);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Puts the depth mask back to what have_ records. When have_ is not valid there is nothing to
  // restore, as the next draw pushes all state.
  if (have_valid_ && !have_.depth_write) glDepthMask(GL_FALSE);
  return CheckGl("Clear");
}

// Touches no GL. The flag keeps frames from nesting and makes Present refuse while one is open.
Status GlDevice::BeginFrame() {
  if (!Alive()) return Invalid("no device");
  if (in_frame_) return Invalid("a frame is open");
  in_frame_ = true;
  return Status::Ok;
}

Status GlDevice::EndFrame() {
  // Also covers a missing device, because ResetMembers clears in_frame_.
  if (!in_frame_) return Invalid("no frame is open");
  // Cleared before the GL check, so the frame is closed even if an error is returned.
  in_frame_ = false;
  return CheckGl("EndFrame");
}

void GlDevice::DrawTargetToWindow() {
  SDL_Window* win = window_->Handle();
  // From here on drawing goes to the window. This method restores neither the binding nor the
  // state it changes; Present does so afterwards.
  gl_->BindFramebuffer(GL_FRAMEBUFFER, 0);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(win, &dw, &dh);
  glViewport(0, 0, dw, dh);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  // Clears the whole drawable, so the bars around the picture are black; the second viewport then
  // confines the quad to the letterbox rectangle.
  glClear(GL_COLOR_BUFFER_BIT);
  const Rect r = LetterboxRect(dw, dh, params_.width, params_.height);
  glViewport(r.x, r.y, r.w, r.h);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glDisable(GL_BLEND);
  glDisable(GL_POINT_SPRITE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // With both matrices at identity, the corners from -1 to 1 fill the viewport exactly.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, color_tex_);
  // At equal size each texel meets one pixel and is copied unchanged; any scaling is smoothed.
  const GLint filter = (r.w == params_.width && r.h == params_.height) ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  // The texture's colour is used as it is, whatever vertex colour the last draw left behind.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // The target's row 0 is its bottom in GL; drawn upright, nothing is flipped.
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glTexCoord2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
}

Status GlDevice::Present() {
  if (!Alive()) return Invalid("no device");
  if (in_frame_) return Invalid("a frame is open");
  DrawTargetToWindow();
  SDL_GL_SwapWindow(window_->Handle());
  // Without this the next frame's Clear and draws would land in the window instead of the target.
  gl_->BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, params_.width, params_.height);
  // The quad changed fill, cull, blend, fog, texture and matrices: the next
  // draw pushes the game's state again.
  MarkAllDirty();
  return CheckGl("Present");
}

Status GlDevice::Recover() { return Alive() ? Status::Ok : Invalid("no device"); }

Status GlDevice::ReadBackBuffer(Image& out) {
  if (!Alive()) return Invalid("no device");
  const int w = params_.width, h = params_.height;
  std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
  // Reads the game's target rather than the window, so the image has the device's size and no
  // letterbox bars.
  gl_->BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
  if (Status s = CheckGl("ReadBackBuffer"); s != Status::Ok) return s;
  Image img;
  img.width = w;
  img.height = h;
  img.pitch = w * 4;
  img.format = PixelFormat::X8R8G8B8;
  // Same size as rows, as both are tightly packed. With h = 480, image row 0 is copied from GL row
  // 479.
  img.bytes.resize(rows.size());
  // GL rows run bottom-up: flipped in memory only.
  for (int y = 0; y < h; ++y)
    std::memcpy(&img.bytes[static_cast<size_t>(y) * img.pitch], &rows[static_cast<size_t>(h - 1 - y) * img.pitch],
                static_cast<size_t>(img.pitch));
  // Pixels are stored as B, G, R, X, so the fourth byte is the unused one; it is set to 0xFF to
  // hide whatever alpha drawing left in the target.
  for (size_t i = 3; i < img.bytes.size(); i += 4) img.bytes[i] = 0xFF;
  out = std::move(img);
  return Status::Ok;
}

}  // namespace plat::sdl
