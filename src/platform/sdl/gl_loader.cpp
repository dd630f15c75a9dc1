/*
 * Prepares SDL's context attributes and then, once a context is current, checks its version and
 * extensions and fills the function table. The window attributes come first, the loading after
 * context creation, because the queries and lookups need a live context. Required pieces end the
 * load with an error text at the first one missing, while BGRA vertex colours are only recorded as
 * a feature for the draws to adapt to.
 */
#include "platform/sdl/gl_loader.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/last_error.h"

namespace plat::sdl {

namespace {

// Searches the space-separated extension list for a whole word. A plain strstr would find
// GL_EXT_texture inside GL_EXT_texture3D, so both neighbours of a hit are checked and the search
// goes on after a partial one. A null list counts as having no extensions.
bool HasExtension(const char* name) {
  const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (all == nullptr) return false;
  const size_t n = std::strlen(name);
  for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += n) {
    const bool starts = p == all || p[-1] == ' ';
    const bool ends = p[n] == '\0' || p[n] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// Tries the core name, then the extension name if one is given. A non-null result does not prove
// support, since some platforms return an address for functions the context lacks; LoadGlFunctions
// therefore checks version or extensions as well.
template <typename F>
bool Load(F& out, const char* core, const char* ext = nullptr) {
  out = reinterpret_cast<F>(SDL_GL_GetProcAddress(core));
  if (out == nullptr && ext != nullptr) out = reinterpret_cast<F>(SDL_GL_GetProcAddress(ext));
  return out != nullptr;
}

Status Missing(const char* what) {
  SetLastErrorText(what);
  return Status::Unsupported;
}

}  // namespace

void SetGlWindowAttributes() {
  // Clears attributes left by an earlier window, so that only the ones below apply.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
}

// Both outputs are reset first. After a failure the table may be partly filled, so it is usable
// only when the result is Ok.
Status LoadGlFunctions(GlFunctions& gl, GlFeatures& features) {
  gl = GlFunctions{};
  features = GlFeatures{};
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // The version string has to begin with the numbers: "3.2.0" gives 3 and 2, while one starting
  // with "OpenGL ES" matches nothing and is refused.
  if (version == nullptr || std::sscanf(version, "%d.%d", &features.major, &features.minor) != 2)
    return Missing("OpenGL version unreadable");
  // Packs the version for simple comparisons: 2.1 becomes 21 and 3.2 becomes 32.
  const int v = features.major * 10 + features.minor;
  if (v < 21) return Missing("OpenGL 2.1 is required");

  // The ARB extension uses the core names without a suffix, so it counts as core here.
  const bool fbo_core = v >= 30 || HasExtension("GL_ARB_framebuffer_object");
  const bool fbo_ext = HasExtension("GL_EXT_framebuffer_object");
  if (!fbo_core && !fbo_ext) return Missing("framebuffer objects are required");
  // One choice covers the whole set, so core and EXT functions are never mixed, not even when a
  // single name is missing.
  auto fbo = [&](auto& f, const char* core, const char* ext) { return Load(f, fbo_core ? core : ext); };
  bool ok = fbo(gl.GenFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT") &&
            fbo(gl.DeleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT") &&
            fbo(gl.BindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT") &&
            fbo(gl.FramebufferTexture2D, "glFramebufferTexture2D", "glFramebufferTexture2DEXT") &&
            fbo(gl.FramebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT") &&
            fbo(gl.CheckFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT") &&
            fbo(gl.GenRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT") &&
            fbo(gl.DeleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT") &&
            fbo(gl.BindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT") &&
            fbo(gl.RenderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT");
  if (!ok) return Missing("framebuffer object entry points missing");

  const bool provoking = v >= 32 || HasExtension("GL_ARB_provoking_vertex") || HasExtension("GL_EXT_provoking_vertex");
  if (!provoking || !Load(gl.ProvokingVertex, "glProvokingVertex", "glProvokingVertexEXT"))
    return Missing("the provoking-vertex call is required");

  ok = Load(gl.GenBuffers, "glGenBuffers", "glGenBuffersARB") &&
       Load(gl.DeleteBuffers, "glDeleteBuffers", "glDeleteBuffersARB") &&
       Load(gl.BindBuffer, "glBindBuffer", "glBindBufferARB") &&
       Load(gl.BufferData, "glBufferData", "glBufferDataARB") &&
       Load(gl.BufferSubData, "glBufferSubData", "glBufferSubDataARB") &&
       Load(gl.PointParameterf, "glPointParameterf", "glPointParameterfARB") &&
       Load(gl.PointParameterfv, "glPointParameterfv", "glPointParameterfvARB") &&
       Load(gl.ActiveTexture, "glActiveTexture", "glActiveTextureARB");
  if (!ok) return Missing("OpenGL 2.1 entry points missing");

  // Optional: when it is false, the draws swap red and blue themselves before handing colours to
  // GL.
  features.vertex_array_bgra = v >= 32 || HasExtension("GL_ARB_vertex_array_bgra") ||
                               HasExtension("GL_EXT_vertex_array_bgra");
  return Status::Ok;
}

const char* GlErrorName(GLenum e) {
  switch (e) {
    case GL_NO_ERROR: return "GL_NO_ERROR";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default: return "GL error";
  }
}

}  // namespace plat::sdl
