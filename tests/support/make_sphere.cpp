/*
 * Builds a sphere in its own space and then moves it: MakeSphere sets local and world values
 * alike, and PlaceAt hands SetMatrix a pure translation.
 */
#include "support/make_sphere.h"

namespace testsupport {

void MakeSphere(CollisionShape& shape, int code, const plat::Vec3& centre, float radius, uint8_t rotates) {
  shape.Clear();
  shape.attribute_code = code;
  shape.kind = kShapeSphere;
  shape.rotates = rotates;
  shape.local_centre = centre;
  shape.world_centre = centre;
  shape.local_radius = radius;
  shape.world_radius = radius;
  // Half the radius: 2 gives 1.
  shape.shortest_edge = radius * 0.5f;
}

void PlaceAt(CollisionShape& shape, float x, float y, float z) {
  plat::Mat4 m;
  plat::MatTranslation(m, x, y, z);
  shape.SetMatrix(&m, 0, nullptr);
}

}  // namespace testsupport
