// The shared scene resources: lights, the default lights, the frustum
// planes, the common textures and the texture lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "device_test_fixture.h"
#include "engine/common_data.h"
#include "support/image_writers.h"

namespace {

using devicetest::DeviceFixture;

// Exercises the scene resources held in the global g_common: the light slots, the frustum planes,
// the common textures and the lookup of listed textures by name. Because g_common outlives a
// single test, the fixture clears it after the base set-up and releases it before the base
// tear-down. Tests that need the device create it themselves. The texture tests write small
// picture files into the test's folder first and then compare the number of live textures on the
// headless Gpu.
void WriteBytesAt(const std::string& path, const std::vector<uint8_t>& bytes) {
  testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

class CommonDataTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    g_common.Clear();
  }
  void TearDown() override {
    // Released before the base tear-down, while the Gpu that its textures belong to is still set
    // up for the test.
    g_common.Release();
    DeviceFixture::TearDown();
  }
  static void ExpectVec(const Vec3& v, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
  }
  static void WriteBmp(const std::string& path) {
    WriteBytesAt(path, testsupport::WriteBmp(testsupport::Picture(2, 2), testsupport::BmpOptions{}));
  }
};

TEST_F(CommonDataTest, LightsAreStoredNormalised) {
  Vec3 d;
  g_common.SetLight(2, Vec3{3, 0, 4}, 0.5f);
  // The length of (3, 0, 4) is 5, which gives (0.6, 0, 0.8).
  ExpectVec(g_common.GetLightDirection(d, 2), 0.6f, 0.0f, 0.8f);
  EXPECT_EQ(g_common.GetLightIntensity(2), 0.5f);
  g_common.SetLight(3, Vec3{0.0004f, 0, 0}, 1.0f);  // within the tolerance of zero: kept as it is
  ExpectVec(g_common.GetLightDirection(d, 3), 0.0004f, 0.0f, 0.0f, 0.0f);
  g_common.SetLightIntensity(2, 0.25f);
  EXPECT_EQ(g_common.GetLightIntensity(2), 0.25f);
  g_common.SetLight(8, Vec3{1, 0, 0}, 1.0f);  // no light 8
  g_common.SetLight(-1, Vec3{1, 0, 0}, 1.0f);
  // Slots outside 0 to 7 are ignored on writing and read as zero, so a bad index changes no light.
  EXPECT_EQ(g_common.GetLightIntensity(8), 0.0f);
  ExpectVec(g_common.GetLightDirection(d, -1), 0, 0, 0, 0.0f);
  g_common.ResetLights();
  for (int i = 0; i < 8; ++i) {
    ExpectVec(g_common.GetLightDirection(d, i), 0, 0, 0, 0.0f);
    EXPECT_EQ(g_common.GetLightIntensity(i), 0.0f);
  }
}

TEST_F(CommonDataTest, DefaultLights) {
  // The upper four lights get values of their own first, so that the loop at the end can tell
  // whether the defaults left them alone.
  for (int i = 4; i < 8; ++i) g_common.SetLight(i, Vec3{1, 0, 0}, 0.1f * static_cast<float>(i));
  SetDefaultLights();
  // The default directions are (0, 2, 1) and its turned variants, divided by their length sqrt 5.
  const float a = 2.0f / std::sqrt(5.0f), b = 1.0f / std::sqrt(5.0f);
  const Vec3 want[4] = {{0, a, b}, {0, a, -b}, {b, a, 0}, {-b, a, 0}};
  Vec3 d;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ExpectVec(g_common.GetLightDirection(d, i), want[i].x, want[i].y, want[i].z);
    EXPECT_EQ(g_common.GetLightIntensity(i), 0.75f);
  }
  for (int i = 4; i < 8; ++i) {
    ExpectVec(g_common.GetLightDirection(d, i), 1, 0, 0);
    EXPECT_FLOAT_EQ(g_common.GetLightIntensity(i), 0.1f * static_cast<float>(i));
  }
}

TEST_F(CommonDataTest, TheFrustumFollowsTheCamera) {
  CreateAndSetUp();
  // A camera at (10, 2, 0) turned a quarter about y: it looks along +x.
  Mat4 cam;
  plat::MatRotationY(cam, 1.5707964f);
  cam.m[3][0] = 10.0f;
  cam.m[3][1] = 2.0f;
  const Vec3 eye{10, 2, 0};
  g_common.UpdateFrustum(eye, cam);
  const Plane* p = g_common.frustum;
  ExpectVec(p[0].n, -1, 0, 0, 1e-5f);  // the far plane faces back toward the eye
  // The camera stands at x = 10 and the far distance is 100, so the point at x = 110 lies on the
  // plane.
  EXPECT_NEAR(PlaneDistance(p[0], Vec3{110, 2, 0}), 0.0f, 1e-4f);  // 100 ahead
  for (int i = 1; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(PlaneDistance(p[i], eye), 0.0f, 1e-4f);  // sides through the eye
    EXPECT_GT(PlaneDistance(p[i], Vec3{50, 2, 0}), 0.0f);  // inward
    EXPECT_NEAR(Vec3Length(p[i].n), 1.0f, 1e-5f);
  }
  // Side 1 is the view-space normal (-1, 0, 0) turned by RotationY(h), then by the camera.
  Vec3 n;
  // Transforming the normal as a point also adds the camera's position, which the subtraction of
  // the eye takes off again. What is left is the normal turned by the camera alone.
  Vec3TransformCoord(n, g_d3d.frustum_normals[1], cam);
  Vec3Sub(n, n, eye);
  ExpectVec(p[1].n, n.x, n.y, n.z, 1e-5f);
  // The far distance comes first and the near one second. The far plane moves to 10 + 300 = 310
  // only with the UpdateFrustum that follows.
  SetNearFar(300.0f, 1.0f);
  g_common.UpdateFrustum(eye, cam);
  EXPECT_NEAR(PlaneDistance(g_common.frustum[0], Vec3{310, 2, 0}), 0.0f, 1e-3f);
}

TEST_F(CommonDataTest, CommonTexturesLoadInSlotOrderAndAreReleased) {
  CreateAndSetUp();
  for (const char* f : kCommonTextureFiles) {
    const std::string path = f;
    if (path.ends_with(".dds")) {
      const testsupport::DdsMaskFormat argb{32, 0x41, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
      WriteBytesAt(path, testsupport::WriteDdsMasked(testsupport::Picture(1, 1), argb));
    } else {
      WriteBmp(path);
    }
  }
  EXPECT_EQ(std::string(kCommonTextureFiles[0]), "model/common_data/common_shadow.dds");
  EXPECT_EQ(std::string(kCommonTextureFiles[9]), "model/common_data/shadow_sikaku.dds");
  // Counted before loading, so the checks depend only on the ten textures added and not on what
  // the device set-up holds.
  const size_t textures = Gpu().LiveTextures();
  ASSERT_EQ(g_common.LoadCommonTextures(), 1);
  EXPECT_EQ(Gpu().LiveTextures(), textures + 10);
  for (plat::TextureId t : g_common.common_textures) EXPECT_NE(t, 0u);
  g_common.Release();
  EXPECT_EQ(Gpu().LiveTextures(), textures);
  for (plat::TextureId t : g_common.common_textures) EXPECT_EQ(t, 0u);

  // This file belongs to slot 3: slot 2 is filled before the failure, and the textures loaded up
  // to then stay in place until the tear-down releases them.
  std::remove("model/common_data/fboost_core.bmp");
  EXPECT_EQ(g_common.LoadCommonTextures(), 0);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("D3DXCreateTextureFromFileExに失敗"), std::string::npos);
  EXPECT_NE(g_common.common_textures[2], 0u);
  EXPECT_EQ(g_common.common_textures[3], 0u);  // stopped at the first failure
}

TEST_F(CommonDataTest, TheTextureListIsSearchedByExactName) {
  // The two lists run in parallel: a name found at index 1 gives the id at index 1, here 12.
  g_common.list_textures = {11, 12};
  g_common.list_names = {"a.bmp", "b.bmp"};
  EXPECT_EQ(g_common.FindTexture("b.bmp"), 12u);
  EXPECT_EQ(g_common.FindTexture("B.bmp"), 0u);
  EXPECT_EQ(g_common.FindTexture("c.bmp"), 0u);
  // Ids without names cannot be found, so the lookup answers 0 although list_textures still has
  // two entries.
  g_common.list_names.clear();
  EXPECT_EQ(g_common.FindTexture("a.bmp"), 0u);
  g_common.Clear();
  EXPECT_TRUE(g_common.list_textures.empty());
}

TEST_F(CommonDataTest, ATextureFromAFileThatCannotBeRead) {
  CreateAndSetUp();
  // A value that stands for no real result, to show that a failed load leaves the caller's id as
  // it was.
  plat::TextureId t = 77;
  EXPECT_EQ(LoadTextureFromFile("none.bmp", &t), 0);
  EXPECT_EQ(t, 77u);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].find("D3DXCreateTextureFromFileExに失敗"), std::string::npos);
}

}  // namespace
