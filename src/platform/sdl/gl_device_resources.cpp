// The OpenGL device's buffers and textures. Buffers keep a CPU copy that each
// unlock uploads whole; textures are uploaded from the image and read back
// into a staging copy while locked.
#include <algorithm>
#include <cstring>

#include "platform/last_error.h"
#include "platform/sdl/gl_device.h"
#include "platform/sdl/gl_loader.h"

namespace plat::sdl {

namespace {

Status Invalid(const char* why) {
  SetLastErrorText(why);
  return Status::InvalidCall;
}

GLenum Usage(BufferUse u) { return u == BufferUse::Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW; }

}  // namespace

// ---- buffers ---------------------------------------------------------------

Status GlDevice::CreateVertexBuffer(uint32_t bytes, BufferUse use, BufferId& out) {
  if (!Alive()) return Invalid("no device");
  if (bytes == 0) return Invalid("empty buffer");
  Buffer b;
  b.use = use;
  // The zeros are uploaded too, so the CPU copy and the GL buffer agree before the first lock.
  b.staging.assign(bytes, 0);
  gl_->GenBuffers(1, &b.name);
  gl_->BindBuffer(GL_ARRAY_BUFFER, b.name);
  gl_->BufferData(GL_ARRAY_BUFFER, bytes, b.staging.data(), Usage(use));
  // While an array buffer is bound, GL takes vertex pointers as offsets into it, so none is left
  // bound.
  gl_->BindBuffer(GL_ARRAY_BUFFER, 0);
  if (Status s = CheckGl("CreateVertexBuffer"); s != Status::Ok) {
    // b is not in buffers_ yet, so Destroy would not find this name.
    gl_->DeleteBuffers(1, &b.name);
    return s;
  }
  // Buffers and textures draw from the same counter, so no two objects share an id. A failed call
  // uses up no id and leaves out untouched.
  out = next_id_++;
  buffers_[out] = std::move(b);
  return Status::Ok;
}

Status GlDevice::CreateIndexBuffer16(uint32_t count, BufferId& out) {
  if (!Alive()) return Invalid("no device");
  if (count == 0) return Invalid("empty buffer");
  Buffer b;
  b.index = true;
  // Two bytes per index: 6 indices take 12 bytes.
  b.staging.assign(static_cast<size_t>(count) * 2, 0);
  gl_->GenBuffers(1, &b.name);
  gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.name);
  gl_->BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.staging.size()), b.staging.data(),
                  GL_STATIC_DRAW);
  gl_->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (Status s = CheckGl("CreateIndexBuffer16"); s != Status::Ok) {
    gl_->DeleteBuffers(1, &b.name);
    return s;
  }
  out = next_id_++;
  buffers_[out] = std::move(b);
  return Status::Ok;
}

Status GlDevice::LockBuffer(BufferId id, LockMode mode, void*& out) {
  const auto it = buffers_.find(id);
  if (it == buffers_.end()) return Invalid("unknown or released buffer");
  if (it->second.locked) return Invalid("buffer already locked");
  // Locking makes no GL call. The caller gets the CPU copy with its old contents in either mode;
  // the mode is only stored, for UnlockBuffer to choose the kind of upload.
  it->second.locked = true;
  it->second.lock_mode = mode;
  out = it->second.staging.data();
  return Status::Ok;
}

Status GlDevice::UnlockBuffer(BufferId id) {
  const auto it = buffers_.find(id);
  if (it == buffers_.end()) return Invalid("unknown or released buffer");
  Buffer& b = it->second;
  if (!b.locked) return Invalid("buffer not locked");
  // Cleared before the upload, so a GL error does not leave the buffer locked.
  b.locked = false;
  // Marks any swizzled copy as out of date, since the bytes it was made from may have changed.
  b.uploaded_stride = 0;
  // Without BGRA arrays the vertex copy is swizzled at the next draw.
  if (!b.index && !bgra_arrays_) return Status::Ok;
  const GLenum target = b.index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  gl_->BindBuffer(target, b.name);
  const auto size = static_cast<GLsizeiptr>(b.staging.size());
  // New storage lets the driver finish pending draws from the old one without a wait. Nothing is
  // lost, because the CPU copy is sent whole.
  if (b.lock_mode == LockMode::Discard) {
    gl_->BufferData(target, size, b.staging.data(), b.index ? GL_STATIC_DRAW : Usage(b.use));  // orphans the old storage
  } else {
    // Overwrites the existing storage in place, with the full size even if the caller changed a
    // single vertex.
    gl_->BufferSubData(target, 0, size, b.staging.data());
  }
  gl_->BindBuffer(target, 0);
  return CheckGl("UnlockBuffer");
}

Status GlDevice::BindVertexBuffer(BufferId id, uint32_t stride) {
  // Binding only records the id and stride and makes no GL call. Id 0 unbinds; a rejected id
  // leaves the earlier binding in force.
  if (id != 0) {
    const auto it = buffers_.find(id);
    if (it == buffers_.end()) return Invalid("unknown or released buffer");
    if (it->second.index) return Invalid("an index buffer bound as vertices");
  }
  vertex_buffer_ = id;
  vertex_stride_ = id ? stride : 0;
  return Status::Ok;
}

Status GlDevice::BindIndexBuffer(BufferId id) {
  if (id != 0) {
    const auto it = buffers_.find(id);
    if (it == buffers_.end()) return Invalid("unknown or released buffer");
    if (!it->second.index) return Invalid("a vertex buffer bound as indices");
  }
  index_buffer_ = id;
  return Status::Ok;
}

void GlDevice::ReleaseBuffer(BufferId id) {
  const auto it = buffers_.find(id);
  // Unknown ids, including 0 and ones already released, are ignored.
  if (it == buffers_.end()) return;
  if (Alive()) gl_->DeleteBuffers(1, &it->second.name);
  // Frees the CPU copy too, so a pointer from LockBuffer is dead from here on.
  buffers_.erase(it);
  // Drops the bindings that name this buffer, so that a later draw does not refer to a deleted
  // one.
  if (vertex_buffer_ == id) vertex_buffer_ = 0, vertex_stride_ = 0;
  if (index_buffer_ == id) index_buffer_ = 0;
}

// ---- textures --------------------------------------------------------------

namespace {

// A new texture object: level 0 only, so the filters must not ask for
// mipmaps (GL's default minification filter would leave it incomplete).
GLuint NewTexture(int w, int h, const void* pixels, int row_pixels) {
  GLuint name = 0;
  glGenTextures(1, &name);
  // Replaces the texture bound to the unit, which is why both callers run RestoreBinding
  // afterwards.
  glBindTexture(GL_TEXTURE_2D, name);
  // The filters and wrap modes set here match the starting values of the Texture record, which has
  // to describe what the GL object really holds.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Counted in pixels, not bytes: an image 100 wide with a pitch of 512 bytes passes 128, and GL
  // skips 28 pixels after each row.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, row_pixels == w ? 0 : row_pixels);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  // Back to tight rows, which the upload in UnlockTexture expects.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  return name;
}

}  // namespace

Status GlDevice::CreateTexture(int w, int h, TextureId& out) {
  if (!Alive()) return Invalid("no device");
  if (w <= 0 || h <= 0) return Invalid("texture size must be positive");
  Texture t;
  // Too large a size is cut down, not refused: with a limit of 16384, a width of 20000 becomes
  // 16384. TextureSize tells the caller what was really made.
  t.width = std::min(w, caps_.max_texture_size);
  t.height = std::min(h, caps_.max_texture_size);
  // The texture starts as transparent black; passing no pixels would leave its contents undefined.
  const std::vector<uint8_t> zero(static_cast<size_t>(t.width) * t.height * 4, 0);
  t.name = NewTexture(t.width, t.height, zero.data(), t.width);
  RestoreBinding();
  if (Status s = CheckGl("CreateTexture"); s != Status::Ok) {
    glDeleteTextures(1, &t.name);
    return s;
  }
  out = next_id_++;
  textures_[out] = std::move(t);
  return Status::Ok;
}

Status GlDevice::CreateTextureFromImage(const Image& img, TextureId& out) {
  if (!Alive()) return Invalid("no device");
  // The last row may lack its padding: 100 by 10 pixels with a pitch of 512 needs 512 * 9 + 400 =
  // 5008 bytes, not 5120. The pitch must be a multiple of 4 because NewTexture takes the row
  // length in whole pixels.
  if (img.format != PixelFormat::A8R8G8B8 || img.width <= 0 || img.height <= 0 || img.pitch < img.width * 4 ||
      img.pitch % 4 != 0 ||
      img.bytes.size() < static_cast<size_t>(img.pitch) * (img.height - 1) + static_cast<size_t>(img.width) * 4)
    return Invalid("not a whole A8R8G8B8 image");
  // Refused here, where CreateTexture would shrink: a smaller texture could not hold the whole
  // image.
  if (img.width > caps_.max_texture_size || img.height > caps_.max_texture_size) {
    SetLastErrorText("texture larger than the device allows");
    return Status::Unsupported;
  }
  Texture t;
  t.width = img.width;
  t.height = img.height;
  t.name = NewTexture(t.width, t.height, img.bytes.data(), img.pitch / 4);
  RestoreBinding();
  if (Status s = CheckGl("CreateTextureFromImage"); s != Status::Ok) {
    glDeleteTextures(1, &t.name);
    return s;
  }
  out = next_id_++;
  textures_[out] = std::move(t);
  return Status::Ok;
}

Status GlDevice::TextureSize(TextureId id, int& w, int& h) {
  const auto it = textures_.find(id);
  if (it == textures_.end()) return Invalid("unknown or released texture");
  w = it->second.width;
  h = it->second.height;
  return Status::Ok;
}

Status GlDevice::LockTexture(TextureId id, Locked& out) {
  // No check for a device is needed: ResetMembers empties textures_, so without a device every id
  // is unknown.
  const auto it = textures_.find(id);
  if (it == textures_.end()) return Invalid("unknown or released texture");
  Texture& t = it->second;
  if (t.locked) return Invalid("texture already locked");
  // Textures keep no lasting CPU copy, so unlike a buffer lock this one reads the pixels back from
  // GL, and the caller sees the current contents.
  t.staging.resize(static_cast<size_t>(t.width) * t.height * 4);
  glBindTexture(GL_TEXTURE_2D, t.name);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, t.staging.data());
  RestoreBinding();
  if (Status s = CheckGl("LockTexture"); s != Status::Ok) {
    t.staging.clear();
    return s;
  }
  // Set only once the read has worked, so a failed lock can be tried again.
  t.locked = true;
  // The pointer is good until UnlockTexture or ReleaseTexture, both of which free the staging
  // copy.
  out.bits = t.staging.data();
  out.pitch = t.width * 4;
  out.width = t.width;
  out.height = t.height;
  return Status::Ok;
}

Status GlDevice::UnlockTexture(TextureId id) {
  const auto it = textures_.find(id);
  if (it == textures_.end()) return Invalid("unknown or released texture");
  Texture& t = it->second;
  if (!t.locked) return Invalid("texture not locked");
  t.locked = false;
  glBindTexture(GL_TEXTURE_2D, t.name);
  // Sends the whole texture back, changed or not. GL has copied the pixels by the time the call
  // returns, so staging can be freed straight away.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, GL_BGRA, GL_UNSIGNED_BYTE, t.staging.data());
  RestoreBinding();
  t.staging.clear();
  // clear() alone keeps the capacity; this asks for the memory to be given back.
  t.staging.shrink_to_fit();
  return CheckGl("UnlockTexture");
}

void GlDevice::ReleaseTexture(TextureId id) {
  const auto it = textures_.find(id);
  if (it == textures_.end()) return;
  if (Alive()) glDeleteTextures(1, &it->second.name);
  textures_.erase(it);
  // want_ is what the next draw applies, so it must stop naming the deleted texture.
  if (want_.texture == id) want_.texture = 0;
  // Runs after the erase, so the released id can no longer be found in textures_.
  if (have_.texture == id) RestoreBinding();
}

}  // namespace plat::sdl
