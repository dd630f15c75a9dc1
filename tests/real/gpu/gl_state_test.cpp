// The GL state diffing alone (no display): each field of the wanted state
// belongs to exactly one group, and equal states push nothing.
#include <gtest/gtest.h>

#include "platform/sdl/gl_state.h"

namespace {

using plat::sdl::GlRenderState;
using plat::sdl::GlStateDiff;

TEST(GlStateTest, EachFieldMarksItsGroup) {
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer, so a row can hold the
    // edit next to the group it should mark.
    void (*change)(GlRenderState&);
    // Compared with the whole returned mask, so a change that also marked a second group would
    // fail its row.
    uint32_t group;
  };
  const Case cases[] = {
      {"depth off", [](GlRenderState& s) { s.depth = plat::Depth::Off; }, plat::sdl::kGlDepth},
      {"depth write", [](GlRenderState& s) { s.depth_write = false; }, plat::sdl::kGlDepthWrite},
      {"fill", [](GlRenderState& s) { s.fill = plat::Fill::Wireframe; }, plat::sdl::kGlFill},
      {"shade", [](GlRenderState& s) { s.shade = plat::Shade::Flat; }, plat::sdl::kGlShade},
      {"cull", [](GlRenderState& s) { s.cull = plat::Cull::None; }, plat::sdl::kGlCull},
      {"blend enable", [](GlRenderState& s) { s.blend_enable = true; }, plat::sdl::kGlBlend},
      {"blend factor", [](GlRenderState& s) { s.dst_blend = plat::Blend::InvSrcAlpha; }, plat::sdl::kGlBlend},
      {"fog enable", [](GlRenderState& s) { s.fog_enable = true; }, plat::sdl::kGlFog},
      {"fog mode", [](GlRenderState& s) { s.fog_table = plat::FogMode::Linear; }, plat::sdl::kGlFog},
      {"fog colour", [](GlRenderState& s) { s.fog_color = 0xFF0000FF; }, plat::sdl::kGlFog},
      {"fog end", [](GlRenderState& s) { s.fog_end = 50; }, plat::sdl::kGlFog},
      {"sprite", [](GlRenderState& s) { s.point_sprite = true; }, plat::sdl::kGlPoints},
      {"point size", [](GlRenderState& s) { s.point_size = 0.2f; }, plat::sdl::kGlPoints},
      {"point scale c", [](GlRenderState& s) { s.point_c = 1; }, plat::sdl::kGlPoints},
      {"modulate", [](GlRenderState& s) { s.modulate = true; }, plat::sdl::kGlTexEnv},
      {"texture", [](GlRenderState& s) { s.texture = 5; }, plat::sdl::kGlTexture},
  };
  // The rows rely on these defaults: each must set a field to a different value, or the diff would
  // be 0 and the row would fail. Depth write starts on, so its row turns it off.
  const GlRenderState base;
  EXPECT_EQ(GlStateDiff(base, base), 0u);
  for (const Case& c : cases) {
    GlRenderState changed = base;
    c.change(changed);
    // Checked both ways round, since a group must be pushed when a field returns to its default as
    // well as when it leaves it.
    EXPECT_EQ(GlStateDiff(changed, base), c.group) << c.name;
    EXPECT_EQ(GlStateDiff(base, changed), c.group) << c.name;
  }
  // A Z-buffer and a W-buffer both mean "depth test on" on GL.
  GlRenderState w = base;
  // The "depth off" row shows that the default depth differs from Off, so moving from it to
  // WBuffer must leave the depth group unmarked.
  w.depth = plat::Depth::WBuffer;
  EXPECT_EQ(GlStateDiff(w, base), 0u);
}

}  // namespace
