#pragma once
// The fixed-function state as the game set it, and which groups of it differ
// from what the GL context holds. Setters only store into the wanted state;
// before each draw the device pushes the groups that differ and then records
// them as held. Plain C++ (no GL), so the diffing is tested without a display.
#include <cstdint>

#include "platform/gpu.h"

namespace plat::sdl {

using GlRenderState = FixedFunctionState;

// Groups pushed together (one bit each).
enum GlStateGroup : uint32_t {
  kGlDepth = 1u << 0,       // depth test on/off
  kGlDepthWrite = 1u << 1,
  kGlFill = 1u << 2,
  kGlShade = 1u << 3,
  kGlCull = 1u << 4,
  kGlBlend = 1u << 5,       // enable and factors
  kGlFog = 1u << 6,         // enable, modes, colour, start, end
  kGlPoints = 1u << 7,      // sprite, scaling, size, minimum, attenuation
  kGlTexEnv = 1u << 8,      // stage 0 combiner
  kGlTexture = 1u << 9,     // the bound texture (and GL_TEXTURE_2D on/off)
  kGlAllGroups = (1u << 10) - 1,
};

// The groups in which `want` and `have` differ.
uint32_t GlStateDiff(const GlRenderState& want, const GlRenderState& have);

}  // namespace plat::sdl
