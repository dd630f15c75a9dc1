#pragma once
// Every OpenGL entry point past 1.1 the device uses, in one table filled from
// SDL_GL_GetProcAddress once a context is current. Framebuffer objects and
// the provoking-vertex call are taken from the core names first, then from
// the ARB/EXT extensions that offer them.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "platform/status.h"

namespace plat::sdl {

struct GlFunctions {
  // framebuffer objects (GL 3.0, ARB_framebuffer_object or EXT_framebuffer_object)
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
  // provoking vertex (GL 3.2, ARB_ or EXT_provoking_vertex)
  PFNGLPROVOKINGVERTEXPROC ProvokingVertex = nullptr;
  // buffer objects (GL 1.5)
  PFNGLGENBUFFERSPROC GenBuffers = nullptr;
  PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
  PFNGLBINDBUFFERPROC BindBuffer = nullptr;
  PFNGLBUFFERDATAPROC BufferData = nullptr;
  PFNGLBUFFERSUBDATAPROC BufferSubData = nullptr;
  // point parameters (GL 1.4), texture units (GL 1.3)
  PFNGLPOINTPARAMETERFPROC PointParameterf = nullptr;
  PFNGLPOINTPARAMETERFVPROC PointParameterfv = nullptr;
  PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
};

struct GlFeatures {
  int major = 0, minor = 0;
  bool vertex_array_bgra = false;  // glColorPointer(GL_BGRA, ...) accepted
};

// Sets the context attributes the device needs (2.1, no profile mask, double
// buffer, no window depth buffer: the game draws into its own framebuffer).
// SDL reads them when the window is created, so this goes between joining the
// video subsystem and SDL_CreateWindow.
void SetGlWindowAttributes();

// Fills the table for the current context. UNSUPPORTED (with the missing
// piece as last-error text) below GL 2.1 or without framebuffer objects or
// the provoking-vertex call.
Status LoadGlFunctions(GlFunctions& gl, GlFeatures& features);

// "GL_INVALID_ENUM" etc. for a glGetError value.
const char* GlErrorName(GLenum e);

}  // namespace plat::sdl
