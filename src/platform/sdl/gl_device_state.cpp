// The OpenGL device's state: diffing, pushing what differs before a draw,
// transforms, and the draws themselves.
#include <algorithm>
#include <cstring>

#include "platform/last_error.h"
#include "platform/sdl/gl_device.h"
#include "platform/sdl/gl_loader.h"

namespace plat::sdl {

namespace {

// The switch has no default, so a compiler can warn when Blend gains a value without a case here.
GLenum GlBlend(Blend b) {
  switch (b) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
  }
  return GL_ONE;
}

GLenum GlPrim(Prim p) {
  switch (p) {
    case Prim::Points: return GL_POINTS;
    case Prim::Lines: return GL_LINES;
    case Prim::LineStrip: return GL_LINE_STRIP;
    case Prim::Triangles: return GL_TRIANGLES;
    case Prim::TriangleStrip: return GL_TRIANGLE_STRIP;
    case Prim::TriangleFan: return GL_TRIANGLE_FAN;
  }
  // Reached only by a value outside the cases above. Both draws run CheckDraw first, which refuses
  // a primitive whose vertex count comes out as 0.
  return GL_TRIANGLES;
}

// Lets a failed check set the error text and return in one statement. Its callers leave through it
// before they touch GL or the wanted state.
Status Invalid(const char* why) {
  SetLastErrorText(why);
  return Status::InvalidCall;
}

// GL's clip z runs from -w to w, Direct3D's from 0 to w: z_gl = 2 z - w.
const Mat4 kZFix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, -1, 1}}};

}  // namespace

// Sets one bit for each group with a difference, so 0 means that nothing needs pushing. A field
// added to the state has to be compared here and pushed under the same bit in ApplyGroups, or a
// change to it alone never reaches GL.
uint32_t GlStateDiff(const GlRenderState& w, const GlRenderState& h) {
  uint32_t d = 0;
  // Only on or off counts: moving between two depth modes other than Off sets no bit, as
  // ApplyGroups would make the same glEnable call for both.
  if ((w.depth != Depth::Off) != (h.depth != Depth::Off)) d |= kGlDepth;
  if (w.depth_write != h.depth_write) d |= kGlDepthWrite;
  if (w.fill != h.fill) d |= kGlFill;
  if (w.shade != h.shade) d |= kGlShade;
  if (w.cull != h.cull) d |= kGlCull;
  if (w.blend_enable != h.blend_enable || w.src_blend != h.src_blend || w.dst_blend != h.dst_blend) d |= kGlBlend;
  if (w.fog_enable != h.fog_enable || w.fog_table != h.fog_table || w.fog_vertex != h.fog_vertex ||
      w.fog_color != h.fog_color || w.fog_start != h.fog_start || w.fog_end != h.fog_end)
    d |= kGlFog;
  if (w.point_sprite != h.point_sprite || w.point_scale != h.point_scale || w.point_size != h.point_size ||
      w.point_size_min != h.point_size_min || w.point_a != h.point_a || w.point_b != h.point_b ||
      w.point_c != h.point_c)
    d |= kGlPoints;
  if (w.modulate != h.modulate) d |= kGlTexEnv;
  if (w.texture != h.texture) d |= kGlTexture;
  return d;
}

// Stores the matrix and marks what depends on it; ApplyMatrices loads it at the next draw. World
// and view share a flag because GL holds only their product, so setting both before a draw costs
// one multiplication.
void GlDevice::SetTransform(Slot slot, const Mat4& m) {
  switch (slot) {
    case Slot::World:
      world_ = m;
      modelview_dirty_ = true;
      break;
    case Slot::View:
      view_ = m;
      modelview_dirty_ = true;
      break;
    case Slot::Projection:
      projection_ = m;
      projection_dirty_ = true;
      break;
  }
}

// Changes only the wanted state; the GL binding follows at the next draw. Id 0 means no texture
// and needs no lookup, and a refused id leaves the earlier choice in place.
Status GlDevice::BindTexture(TextureId id) {
  if (id != 0 && !textures_.count(id)) return Invalid("unknown or released texture");
  want_.texture = id;
  return Status::Ok;
}

// Pushes the groups named in `g` from want_, each one whole, without looking at have_. ApplyState
// records them as held afterwards.
void GlDevice::ApplyGroups(uint32_t g) {
  const GlRenderState& s = want_;
  if (g & kGlDepth) s.depth != Depth::Off ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
  if (g & kGlDepthWrite) glDepthMask(s.depth_write ? GL_TRUE : GL_FALSE);
  if (g & kGlFill) glPolygonMode(GL_FRONT_AND_BACK, s.fill == Fill::Wireframe ? GL_LINE : GL_FILL);
  if (g & kGlShade) glShadeModel(s.shade == Shade::Flat ? GL_FLAT : GL_SMOOTH);
  if (g & kGlCull) {
    if (s.cull == Cull::None) {
      glDisable(GL_CULL_FACE);
    } else {
      // Both APIs see the winding as the viewer does; Direct3D's front faces
      // are the clockwise ones, so culling CCW keeps GL_CW as the front.
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      // The other culling mode is the mirror image: with GL_CCW as the front, clockwise triangles
      // are the back faces and are dropped.
      glFrontFace(s.cull == Cull::CounterClockwise ? GL_CW : GL_CCW);
    }
  }
  if (g & kGlBlend) {
    s.blend_enable ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    // The factors are set even while blending is off, because have_ will record them as held and
    // GL has to match that record.
    glBlendFunc(GlBlend(s.src_blend), GlBlend(s.dst_blend));
  }
  if (g & kGlFog) {
    // Fog needs both the switch and a mode: enabled with table and vertex modes at None, it stays
    // off. Whichever mode is set, the equation is linear between start and end.
    const bool on = s.fog_enable && (s.fog_table != FogMode::None || s.fog_vertex != FogMode::None);
    if (on) {
      glEnable(GL_FOG);
      glFogi(GL_FOG_MODE, GL_LINEAR);
      glHint(GL_FOG_HINT, s.fog_table != FogMode::None ? GL_NICEST : GL_FASTEST);
      // The colour is packed as alpha, red, green, blue from the top byte down, while GL takes red
      // first: 0x00FF8000 becomes 1.0, 0.502, 0.0 with alpha 0.0.
      const GLfloat color[4] = {((s.fog_color >> 16) & 0xFF) / 255.0f, ((s.fog_color >> 8) & 0xFF) / 255.0f,
                                (s.fog_color & 0xFF) / 255.0f, ((s.fog_color >> 24) & 0xFF) / 255.0f};
      glFogfv(GL_FOG_COLOR, color);
      glFogf(GL_FOG_START, s.fog_start);
      glFogf(GL_FOG_END, s.fog_end);
    } else {
      glDisable(GL_FOG);
    }
  }
  if (g & kGlPoints) {
    s.point_sprite ? glEnable(GL_POINT_SPRITE) : glDisable(GL_POINT_SPRITE);
    // With scaling the size is a fraction of the target height, attenuated by
    // the eye distance; without, it is in pixels. GL refuses sizes of 0.
    const float size = s.point_scale ? s.point_size * static_cast<float>(params_.height) : s.point_size;
    // A scaled size of 0.05 on a target 480 high gives 24 pixels before attenuation; a size of 0
    // becomes 0.001.
    glPointSize(std::max(size, 1e-3f));
    // GL multiplies the size by sqrt(1 / (a + b d + c d^2)) at eye distance d. Factors 0, 0, 1
    // turn 24 pixels into 2.4 at distance 10, while 1, 0, 0 leave unscaled points at their pixel
    // size at every distance.
    const GLfloat att[3] = {s.point_scale ? s.point_a : 1.0f, s.point_scale ? s.point_b : 0.0f,
                            s.point_scale ? s.point_c : 0.0f};
    gl_->PointParameterfv(GL_POINT_DISTANCE_ATTENUATION, att);
    gl_->PointParameterf(GL_POINT_SIZE_MIN, std::max(s.point_size_min, 0.0f));
  }
  if (g & kGlTexEnv) {
    if (s.modulate) {
      // The two modes differ in alpha: with texture alpha 1.0 and vertex alpha 0.5 this one gives
      // 0.5, the combiner below 1.0.
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    } else {
      // Colour MODULATE(TEXTURE, CURRENT), alpha SELECTARG1(TEXTURE).
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    }
  }
  if (g & kGlTexture) {
    const auto it = textures_.find(s.texture);
    // An id without an entry is handled like 0, so the end iterator is never dereferenced.
    if (s.texture == 0 || it == textures_.end()) {
      glDisable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, 0);
    } else {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, it->second.name);
    }
  }
}

// The dirty flags stand apart from the want_/have_ diff: SetTransform causes a reload even when it
// stores an equal matrix.
void GlDevice::ApplyMatrices() {
  if (modelview_dirty_) {
    Mat4 mv;
    // With row vectors the left factor applies first, so a vertex goes through world and then
    // view.
    MatMultiply(mv, world_, view_);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&mv.m[0][0]);  // row vectors, row-major = GL's column-major layout
    modelview_dirty_ = false;
  }
  if (projection_dirty_) {
    Mat4 p;
    // The depth correction comes last because it works on clip coordinates. At w = 1 a z of 0
    // becomes -1, 0.5 becomes 0 and 1 stays 1; x, y and w pass through unchanged.
    MatMultiply(p, projection_, kZFix);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&p.m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    projection_dirty_ = false;
  }
}

// Filters and addressing belong to the texture object in GL and to the stage
// in Direct3D: the stage's current values go onto the bound texture where it
// holds others.
void GlDevice::ApplySampler() {
  // Looks at have_, not want_, because glTexParameteri changes the texture that is bound now. With
  // none bound there is nothing to set.
  const auto it = textures_.find(have_.texture);
  if (have_.texture == 0 || it == textures_.end()) return;
  Texture& t = it->second;
  auto filter = [](Filter f) { return f == Filter::Linear ? GL_LINEAR : GL_NEAREST; };
  auto wrap = [](Address a) { return a == Address::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT; };
  // The texture entry remembers what was last set on its GL object, so each call is made only when
  // the stage's value differs from it.
  if (t.mag != mag_) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter(mag_)), t.mag = mag_;
  if (t.min != min_) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter(min_)), t.min = min_;
  if (t.u != address_u_) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(address_u_)), t.u = address_u_;
  if (t.v != address_v_) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(address_v_)), t.v = address_v_;
}

// Brings GL in line with want_ before a draw. While have_valid_ is false the context's contents
// are unknown and all groups are pushed. ApplySampler must follow the copy into have_, since it
// looks up the bound texture there.
void GlDevice::ApplyState() {
  const uint32_t groups = have_valid_ ? GlStateDiff(want_, have_) : kGlAllGroups;
  if (groups) ApplyGroups(groups);
  have_ = want_;
  have_valid_ = true;
  ApplyMatrices();
  ApplySampler();
}

// Must run after code that binds textures outside ApplyGroups. The all-ones id marks the binding
// as unknown, so the next diff binds again; 0 would not do, as it means no texture and a wanted 0
// would then be skipped.
void GlDevice::RestoreBinding() {
  // Creation and uploads bind textures; the held binding is unknown afterwards.
  have_.texture = ~TextureId{0};
}

// Holds the checks both draws share, and runs before any state is pushed. Zero primitives are
// refused first, so a vertex count of 0 further down can only point to the primitive type.
Status GlDevice::CheckDraw(Prim p, uint32_t prim_count, uint32_t stride) {
  if (!Alive()) return Invalid("no device");
  if (!in_frame_) return Invalid("draw outside BeginFrame/EndFrame");
  if (layout_ == Layout::None) return Invalid("draw before SetLayout");
  if (prim_count == 0) return Invalid("prim_count 0");
  if (stride != LayoutStride(layout_)) return Invalid("stride differs from the layout's");
  if (PrimVertexCount(p, prim_count) == 0) return Invalid("unknown primitive");
  // Tests want_, since the texture is not bound yet. BindTexture accepted the id, but the texture
  // may have been released or locked since.
  if (want_.texture != 0) {
    const auto it = textures_.find(want_.texture);
    if (it == textures_.end()) return Invalid("bound texture was released");
    if (it->second.locked) return Invalid("bound texture is locked");
  }
  return Status::Ok;
}

// Describes one vertex: position at byte 0, colour at 12 and, with PosColorUv, texture coordinates
// at 16. GL ties each pointer to the array buffer bound at the time of the call, so the caller has
// to bind the right buffer, or 0, first.
void GlDevice::SetClientArrays(const uint8_t* base, uint32_t stride) {
  // `base` is null for a bound buffer: the pointers are then offsets into it.
  const auto at = [base](uintptr_t offset) {
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + offset);
  };
  const auto s = static_cast<GLsizei>(stride);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, s, at(0));
  glEnableClientState(GL_COLOR_ARRAY);
  // GL_BGRA in place of the component count makes GL read the stored byte order directly.
  glColorPointer(bgra_arrays_ ? GL_BGRA : 4, GL_UNSIGNED_BYTE, s, at(12));
  if (layout_ == Layout::PosColorUv) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, s, at(16));
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

// Colours are stored B, G, R, A; without BGRA arrays they are swapped into R, G, B, A.
static void SwizzleColours(uint8_t* v, size_t count, uint32_t stride) {
  // Bytes 12 and 14 are blue and red; green at 13 and alpha at 15 already sit in the right place.
  // A second pass over the same data would undo the first.
  for (size_t i = 0; i < count; ++i) std::swap(v[i * stride + 12], v[i * stride + 14]);
}

// Draws straight from the caller's memory, which GL has finished reading when glDrawArrays
// returns, so `vertices` need not outlive the call.
Status GlDevice::DrawUser(Prim p, uint32_t prim_count, const void* vertices, uint32_t stride) {
  if (Status s = CheckDraw(p, prim_count, stride); s != Status::Ok) return s;
  if (vertices == nullptr) return Invalid("no vertices");
  const uint32_t count = PrimVertexCount(p, prim_count);
  ApplyState();
  // Client arrays: with a buffer bound the pointer would be read as an offset.
  gl_->BindBuffer(GL_ARRAY_BUFFER, 0);
  gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  const auto* base = static_cast<const uint8_t*>(vertices);
  if (!bgra_arrays_) {
    // The swap works on a copy, so the caller's vertices stay as they are. The cast makes the byte
    // count a size_t product.
    scratch_.assign(base, base + static_cast<size_t>(count) * stride);
    SwizzleColours(scratch_.data(), count, stride);
    base = scratch_.data();
  }
  SetClientArrays(base, stride);
  glDrawArrays(GlPrim(p), 0, static_cast<GLsizei>(count));
  // As on Direct3D 8, a user-pointer draw leaves no vertex buffer bound.
  vertex_buffer_ = 0;
  // DrawIndexed is refused after this until a vertex buffer is bound again; the index buffer stays
  // bound.
  vertex_stride_ = 0;
  return Status::Ok;
}

// Swaps the colours of a whole buffer and sends it to GL, at most once per stride while
// uploaded_stride holds. With BGRA arrays there is nothing to convert.
Status GlDevice::UploadVertices(Buffer& b, uint32_t stride) {
  if (bgra_arrays_ || b.uploaded_stride == stride) return Status::Ok;
  // Staging keeps its B, G, R, A order: another stride puts the colours at other bytes, and each
  // conversion has to start from unswapped data.
  std::vector<uint8_t> copy = b.staging;
  SwizzleColours(copy.data(), copy.size() / stride, stride);
  gl_->BindBuffer(GL_ARRAY_BUFFER, b.name);
  gl_->BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(copy.size()), copy.data(),
                  b.use == BufferUse::Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  b.uploaded_stride = stride;
  return CheckGl("vertex upload");
}

Status GlDevice::DrawIndexed(Prim p, uint32_t /*min_index*/, uint32_t /*vertex_count*/, uint32_t start_index,
                             uint32_t prim_count) {
  // A stored stride of 0 falls back to the layout's own, which then passes the stride check in
  // CheckDraw.
  const uint32_t stride = vertex_stride_ ? vertex_stride_ : LayoutStride(layout_);
  if (Status s = CheckDraw(p, prim_count, stride); s != Status::Ok) return s;
  const auto vb = buffers_.find(vertex_buffer_);
  if (vertex_buffer_ == 0 || vb == buffers_.end()) return Invalid("no vertex buffer bound");
  const auto ib = buffers_.find(index_buffer_);
  if (index_buffer_ == 0 || ib == buffers_.end()) return Invalid("no index buffer bound");
  if (vb->second.locked || ib->second.locked) return Invalid("draw from a locked buffer");
  const uint32_t count = PrimVertexCount(p, prim_count);
  // Indices are 16 bits wide, hence the division by 2. A 600-byte buffer holds 300, so start 290
  // with count 12 is refused because 302 is past the end. Widening start_index first keeps the sum
  // from wrapping at 32 bits.
  if (static_cast<size_t>(start_index) + count > ib->second.staging.size() / 2)
    return Invalid("indices past the index buffer");
  ApplyState();
  if (Status s = UploadVertices(vb->second, stride); s != Status::Ok) return s;
  // Bound here in any case, because UploadVertices may return without binding, and SetClientArrays
  // needs this buffer current.
  gl_->BindBuffer(GL_ARRAY_BUFFER, vb->second.name);
  SetClientArrays(nullptr, stride);
  gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->second.name);
  // The loaders validated the indices; the range is not passed on, since a
  // wrong one is undefined in glDrawRangeElements.
  glDrawElements(GlPrim(p), static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                 reinterpret_cast<const void*>(static_cast<uintptr_t>(start_index) * 2));
  return Status::Ok;
}

}  // namespace plat::sdl
