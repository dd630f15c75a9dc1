#pragma once
// Collision spheres for tests, filled member by member (no file needed).
#include <cstdint>

#include "assets/collision_shape.h"
#include "platform/matrix.h"

namespace testsupport {

// Turns `shape` (cleared first) into a sphere with the attribute code, the
// local centre and radius, and the rotate flag, as the loader would leave it:
// never placed, so its world centre and radius equal the local ones until
// its first SetMatrix.
void MakeSphere(CollisionShape& shape, int code, const plat::Vec3& centre, float radius, uint8_t rotates);

// Places a sphere at a translation (a new sweep; keep-previous 0).
void PlaceAt(CollisionShape& shape, float x, float y, float z);

}  // namespace testsupport
