#pragma once
// A check of a vector's three components against expected values.
#include <gtest/gtest.h>

#include "platform/matrix.h"

namespace testsupport {

inline void ExpectVec(const plat::Vec3& v, float x, float y, float z, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

}  // namespace testsupport
