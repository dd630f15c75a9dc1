// Relighting, colours and drawing of a part.
#include <algorithm>

#include "assets/model_part.h"
#include "engine/common_data.h"
#include "engine/d3d_device.h"

int CModelPart::Relight() {
  if (light_mode != 1 || !loaded || !mesh) return 1;
  // Starting from the file colours keeps the light of earlier frames from adding up.
  mesh->LightAll(world, 1);  // each vertex: RestoreColour, then Light
  return mesh->Upload(0);
}

int CModelPart::SetVertexColour(uint32_t argb) {
  if (!loaded || !mesh) return 1;
  for (int32_t v = 0; v < mesh->vertex_count; ++v) mesh->SetColour(v, argb);
  return mesh->Upload(0);
}

// last_alpha changes only when this call writes the buffer; a part whose shared buffer already
// holds the value keeps its old one.
int CModelPart::SetAlpha(int alpha) {
  alpha = std::clamp(alpha, 0, 255);
  if (!loaded || !mesh) return 1;
  // The buffer, shared by every copy, knows whether it holds this alpha.
  if (mesh->held_alpha == alpha) return 1;
  mesh->SetAlpha(static_cast<uint8_t>(alpha));
  last_alpha = alpha;
  return mesh->Upload(0);
}

int CModelPart::Draw() {
  if (!loaded || !mesh) return 1;
  float r = radius;
  if (animation_on) {
    const CAniCursor* c = slots[current_slot].cursors;
    // The largest scale keeps the sphere around the part: radius 2 with scales 1, 3 and 1 gives 6.
    // A centre 7 behind a plane is then culled, one 5 behind it is still drawn.
    r *= std::max({c[kAniSx].value, c[kAniSy].value, c[kAniSz].value});
  }
  Vec3 centre_world;
  Vec3TransformCoord(centre_world, centre, world);
  for (const Plane& plane : g_common.frustum)
    if (PlaneDistance(plane, centre_world) < -r) return 1;  // outside: nothing drawn
  // Without a device there is nothing to draw on, which counts as success.
  plat::Gpu* d = g_d3d.device;
  if (d == nullptr) return 1;
  d->SetTransform(plat::Slot::World, world);
  if (!mesh->Bind()) return 0;
  for (int32_t k = 0; k < material_count; ++k)
    if (!materials[static_cast<size_t>(k)].Draw()) return 0;
  return 1;
}
