/*
 * Runs one input through a model loader and, if it loads, through playback or drawing, and returns
 * a text for what broke or an empty one. ModelFuzzSetUp has to run first, since the loaders and
 * draw calls use the device it creates. Once its file is written, each input ends in
 * TidyAfterFuzzInput, which prepares for the next.
 */
#include "support/model_fuzz.h"

#include <string>

#include "assets/ani_data.h"
#include "assets/model_part.h"
#include "engine/common_data.h"
#include "support/fuzz_common.h"
#include "support/mod2_writer.h"

namespace testsupport {

namespace {

std::string Faults(const plat::headless::HeadlessGpu& gpu) {
  std::string out;
  for (const std::string& f : gpu.faults) out += f + "; ";
  return out;
}

}  // namespace

void ModelFuzzSetUp(plat::headless::HeadlessPlatform& platform) {
  CreateFuzzDevice(platform);
  platform.gpu.SetLayout(plat::Layout::PosColorUv);
  SetDefaultLights();  // so that loading and relighting light the colours
}

std::string FuzzAniOnce(plat::headless::HeadlessPlatform& platform, const uint8_t* data, size_t size) {
  if (!WriteFuzzFile("fuzz.ani", data, size)) return "cannot write the input";
  std::string broke;
  {
    // The inner block destroys the animation and the part before the tidying below.
    CAniData ani;
    const int ok = ani.Load("fuzz.ani", 1);
    if (!ok && ani.GetPartCount() != 0) broke = "a failed load kept parts";
    if (ok) {
      // Play every part forward, blended and backward for a few frames.
      CModelPart part;
      // The limit of four parts bounds the work that one input can cause.
      for (int i = 0; i < ani.GetPartCount() && i < 4; ++i) {
        part.SetAnimation(&ani, i, 0);
        for (int f = 0; f < 8; ++f) part.Animate(nullptr);
        part.SetAnimation(&ani, 0, 3);
        for (int f = 0; f < 5; ++f) part.Animate(nullptr);
        part.SetSpeed(0.7);
        part.RewindToEnd();
        part.SetReverse(1);
        for (int f = 0; f < 8; ++f) part.Animate(nullptr);
      }
      ani.Release();
      part.Animate(nullptr);  // still holds its reference to the keys
    }
  }
  TidyAfterFuzzInput(platform);
  return broke;
}

std::string FuzzMod2Once(plat::headless::HeadlessPlatform& platform, const uint8_t* data, size_t size) {
  if (!WriteFuzzFile("fuzz.mod", data, size)) return "cannot write the input";
  // Taken before any part exists, so the comparison after the loop sees only what this input
  // created.
  const size_t buffers = platform.gpu.LiveBuffers(), textures = platform.gpu.LiveTextures();
  std::string broke;
  for (int layer = 0; layer < 2 && broke.empty(); ++layer) {
    // Declared inside the loop so that its destructor has run before the live objects are counted.
    CModelPart part;
    const int ok = part.LoadMod2("fuzz.mod", layer);
    if (!ok && (part.loaded || part.mesh)) broke = "a failed load kept data";
    if (ok) {
      // Declared after part and therefore destroyed first, while the parent it is given below
      // still exists.
      CModelPart copy;
      copy.CopyFrom(part);
      copy.SetParent(&part);
      copy.ResolveJointSets();
      copy.StitchJoints();
      part.Relight();
      copy.SetAlpha(64);
      platform.gpu.BeginFrame();
      part.Draw();
      copy.Draw();
      platform.gpu.EndFrame();
      if (!platform.gpu.faults.empty()) broke = "device refused: " + Faults(platform.gpu);
    }
  }
  // Skipped when something already broke, so the first message is kept.
  if (broke.empty() && (platform.gpu.LiveBuffers() != buffers || platform.gpu.LiveTextures() != textures))
    broke = "device objects left alive";
  TidyAfterFuzzInput(platform);
  return broke;
}

std::vector<NamedFile> AniSeeds() { return AniVariants(); }

std::vector<NamedFile> Mod2Seeds() {
  std::vector<NamedFile> seeds = Mod2Variants();
  seeds.push_back({"skinned_pair", SkinnedPairMod2().Bytes(), true});
  return seeds;
}

}  // namespace testsupport
