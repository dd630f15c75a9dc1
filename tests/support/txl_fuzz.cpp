/*
 * Feeds one byte string at a time to the texture-list loader and checks what the engine and the
 * platform show afterwards. TxlFuzzSetUp must run first, since the lists need a device and the
 * image they name. Each FuzzTxlOnce call then loads, looks up, releases and tidies, so that the
 * next input starts from the same state. TxlSeeds supplies the starting inputs.
 */
#include "support/txl_fuzz.h"

#include <string>

#include "engine/common_data.h"
#include "support/fuzz_common.h"
#include "support/txl_writer.h"

namespace testsupport {

namespace {

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 2 x 2 bottom-up 24-bit BMP (rows padded to four bytes).
std::string TinyBmp() {
  std::string b = "BM";
  // 54 is the 14-byte file header plus the 40-byte info header; 16 is two rows of 8 bytes.
  PutU32(b, 54 + 16);
  PutU32(b, 0);
  PutU32(b, 54);
  PutU32(b, 40);
  PutU32(b, 2);
  PutU32(b, 2);
  // The explicit length is needed because the literal contains zero bytes, which would otherwise
  // end the string.
  b += std::string("\x01\x00\x18\x00", 4);  // one plane, 24 bits
  PutU32(b, 0);                              // no compression
  PutU32(b, 16);
  PutU32(b, 2835);
  PutU32(b, 2835);
  PutU32(b, 0);
  PutU32(b, 0);
  for (int row = 0; row < 2; ++row) b += std::string("\x10\x20\x30\x40\x50\x60\x00\x00", 8);
  return b;
}

}  // namespace

void TxlFuzzSetUp(plat::headless::HeadlessPlatform& platform) {
  CreateFuzzDevice(platform);
  const std::string bmp = TinyBmp();
  WriteFuzzFile(kTxlFuzzImage, reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
}

std::string FuzzTxlOnce(plat::headless::HeadlessPlatform& platform, const uint8_t* data, size_t size) {
  if (!WriteFuzzFile("fuzz.txl", data, size)) return "cannot write the input";
  // Baseline for the leak check: the count must be back to this value after the release.
  const size_t textures = platform.gpu.LiveTextures();
  std::string broke;
  const int ok = g_common.LoadTextureList("fuzz.txl");
  const size_t reports = platform.dialogs.Shown().size();
  if (ok && reports != 0) broke = "a loaded list reported";
  // A failed load has to report exactly once; silence and repeated reports both count as broken. A
  // later failed check overwrites the text of an earlier one.
  if (!ok && reports != 1) broke = "a failed list gave " + std::to_string(reports) + " reports";
  if (ok) {
    for (size_t i = 0; i < g_common.list_textures.size(); ++i) {
      if (g_common.GetTexture(static_cast<int>(i)) == 0) broke = "a loaded entry has no texture";
      if (g_common.FindTexture(g_common.list_names[i].c_str()) == 0) broke = "a loaded name is not found";
    }
    g_common.FreeTextureNames();
    // Freeing the names must end lookup by name, while the textures stay until ReleaseTextureList.
    if (g_common.FindTexture(kTxlFuzzImage) != 0) broke = "a freed name is still found";
  }
  // Indices far outside the list, tried after every load, failed ones included; the results are
  // ignored, so only a crash or a sanitizer would show here.
  g_common.GetTexture(-1);
  g_common.GetTexture(1 << 30);
  g_common.ReleaseTextureList();
  if (platform.gpu.LiveTextures() != textures) broke = "textures left alive";
  TidyAfterFuzzInput(platform);
  return broke;
}

// The names tell which rule each seed bends: "ends_before_a_name" declares 3 names and holds 2.
// "not_an_image" names the list file itself, which exists when FuzzTxlOnce loads it but holds no
// picture.
std::vector<std::pair<std::string, std::string>> TxlSeeds() {
  using End = TxlBuilder::End;
  const std::string img = kTxlFuzzImage;
  return {
      {"one_lf", TxlBuilder().Name(img).Build()},
      {"three_mixed_ends", TxlBuilder().Name(img).Name(img, End::Nul).Name(img, End::None).Build()},
      {"empty", TxlBuilder().Build()},
      {"wrong_magic", TxlBuilder().Magic("TXT ").Name(img).Build()},
      {"count_minus_one", TxlBuilder().Count(-1).Name(img).Build()},
      {"count_huge", TxlBuilder().Count(0x7fffffff).Name(img).Build()},
      {"ends_before_a_name", TxlBuilder().Count(3).Name(img).Name(img).Build()},
      {"truncated_in_a_name", TxlBuilder().Count(2).Name(img).Name("t.b", End::None).Build()},
      {"name_256_bytes", TxlBuilder().Name(img).Name(std::string(256, 'x')).Build()},
      {"cr_lf_name", TxlBuilder().Name(img, End::CrLf).Build()},
      {"missing_image", TxlBuilder().Name("gone.bmp").Build()},
      {"not_an_image", TxlBuilder().Name("fuzz.txl").Build()},
  };
}

}  // namespace testsupport
