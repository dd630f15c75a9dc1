// libFuzzer harness of the text path that outside texts take (creator names,
// replay texts, the ranking server's lines): the bytes are a text. The
// decoder's byte counts must cover the input exactly; a text sprite on the
// box font must take it (when short enough) and leave every pixel either
// opaque or fully transparent; a longer one must be refused and the shown
// text kept.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/d3d_device.h"
#include "engine/settings.h"
#include "harness.h"
#include "platform/cp932.h"
#include "ui2d/string_object.h"

namespace {

using fuzzharness::Platform;
using fuzzharness::Require;

StringObject& Sprite() {
  static StringObject sprite;
  return sprite;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzharness::InstallPlatform();
  BuildSettingsPath();
  Require(CreateD3DDevice(640, 480, 1) == 1);
  InitRenderState();
  // Half-width cells of 6 px in a 200 x 40 box: long texts run off its edges.
  Require(Sprite().Create(200, 40, "", 6, 12, true, 0x0000FF, 0xFFFFFF) == 1);
  Require(Sprite().SetShadow(true, 3, 0x808080) == 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const plat::Cp932Char& c : plat::DecodeCp932(text)) {
    Require(c.bytes == 1 || c.bytes == 2);
    total += c.bytes;
  }
  Require(total == size);

  StringObject& s = Sprite();
  const std::string shown = s.text;
  const std::string cut = text.substr(0, text.find('\0'));  // the sprite sees a C string
  const int result = s.SetString(cut.c_str());
  if (cut.size() > 255) {
    Require(result == 0 && shown == s.text);
  } else {
    Require(result == 1 && cut == s.text);
  }
  const auto* tex = Platform().gpu.Texture(s.texture);
  Require(tex != nullptr);
  for (size_t i = 3; i < tex->pixels.size(); i += 4) Require(tex->pixels[i] == 0 || tex->pixels[i] == 255);
  // The logs of the headless device grow with every render.
  Platform().gpu.calls.clear();
  Platform().dialogs.Reset();
  return 0;
}
