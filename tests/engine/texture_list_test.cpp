// The stage's texture list: reading "TXL " files, the ".dds" fallback, the
// lookups by index and by name, freeing the names, releasing, and every kind
// of broken list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_test_fixture.h"
#include "engine/common_data.h"
#include "support/image_writers.h"
#include "support/txl_writer.h"

namespace {

using devicetest::DeviceFixture;
using testsupport::TxlBuilder;
using End = testsupport::TxlBuilder::End;

// Loads texture lists through the global g_common and judges the outcome by the lookups, the
// dialogs raised and the number of textures alive on the headless GPU. The images and lists are
// real files written under short relative names, so the names inside a list resolve to the
// pictures made in SetUp. The fixture sets up the device before anything loads and, after each
// test, requires that g_common.Release() leaves no texture behind. A failed load keeps what it had
// loaded so far until the list is released, so the tests count live textures both before and after
// the release.
void WriteAt(const std::string& path, const testsupport::Bytes& bytes) {
  testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

class TextureListTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    CreateAndSetUp();
    // g_common outlives a single test, so it is reset here before the test loads anything into it.
    g_common.Clear();
    WriteAt("a.bmp", testsupport::WriteBmp(testsupport::Picture(2, 2, {10, 20, 30, 255}), {}));
    WriteAt("b.bmp", testsupport::WriteBmp(testsupport::Picture(4, 2, {40, 50, 60, 255}), {}));
    const testsupport::DdsMaskFormat argb{32, 0x41, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    // This picture exists only as .dds, which the fallback test relies on: a list naming c.bmp has
    // no such file to find.
    WriteAt("c.dds", testsupport::WriteDdsMasked(testsupport::Picture(2, 4, {1, 2, 3, 4}), argb));
  }
  void TearDown() override {
    // The release comes before the base TearDown, while the GPU can still be asked for its count;
    // a texture leaked by a test is reported here.
    g_common.Release();
    EXPECT_EQ(Gpu().LiveTextures(), 0u);
    DeviceFixture::TearDown();
  }
  // An id the GPU does not know gives -1, which cannot be mistaken for the width of a picture.
  static int TextureWidth(plat::TextureId id) {
    int w = 0, h = 0;
    return Gpu().TextureSize(id, w, h) == plat::Status::Ok ? w : -1;
  }
};

TEST_F(TextureListTest, NamesEndedEveryWayAreLoadedInOrder) {
  // Only the last name can go without an end mark, because there the end of the file closes it;
  // earlier in the list it would run into the next name.
  ASSERT_EQ(TxlBuilder().Name("a.bmp", End::Lf).Name("c.dds", End::Nul).Name("b.bmp", End::None).Write("s.txl"), 1);
  ASSERT_EQ(g_common.LoadTextureList("s.txl"), 1);
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(Gpu().LiveTextures(), 3u);
  // a.bmp and c.dds are both 2 wide, so the widths single out only b.bmp; the name lookups below
  // confirm the order of the other two.
  EXPECT_EQ(TextureWidth(g_common.GetTexture(0)), 2);
  EXPECT_EQ(TextureWidth(g_common.GetTexture(1)), 2);
  EXPECT_EQ(TextureWidth(g_common.GetTexture(2)), 4);
  EXPECT_EQ(g_common.FindTexture("a.bmp"), g_common.GetTexture(0));
  EXPECT_EQ(g_common.FindTexture("c.dds"), g_common.GetTexture(1));
  EXPECT_EQ(g_common.FindTexture("b.bmp"), g_common.GetTexture(2));
  EXPECT_EQ(g_common.FindTexture("A.bmp"), 0u);  // exact comparison
  EXPECT_EQ(g_common.FindTexture("a.bm"), 0u);
  // The list holds indices 0 to 2, so these are one below, one past the end and far beyond; each
  // gives id 0, as an unknown name does.
  for (int i : {-1, 3, 1000}) EXPECT_EQ(g_common.GetTexture(i), 0u) << i;
}

TEST_F(TextureListTest, AnEmptyListLoadsNothing) {
  ASSERT_EQ(TxlBuilder().Write("s.txl"), 1);
  ASSERT_EQ(g_common.LoadTextureList("s.txl"), 1);
  EXPECT_EQ(g_common.GetTexture(0), 0u);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(TextureListTest, AMissingBmpFallsBackToTheDdsBesideIt) {
  ASSERT_EQ(TxlBuilder().Name("c.bmp").Write("s.txl"), 1);
  ASSERT_EQ(g_common.LoadTextureList("s.txl"), 1);
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(TextureWidth(g_common.GetTexture(0)), 2);
  // The changed name is the one stored.
  EXPECT_EQ(g_common.FindTexture("c.dds"), g_common.GetTexture(0));
  EXPECT_EQ(g_common.FindTexture("c.bmp"), 0u);
}

TEST_F(TextureListTest, FreedNamesFindNothingButTheTexturesStay) {
  ASSERT_EQ(TxlBuilder().Name("a.bmp").Name("b.bmp").Write("s.txl"), 1);
  ASSERT_EQ(g_common.LoadTextureList("s.txl"), 1);
  // The id is taken before the names are freed, so the check below shows that the slot still holds
  // the same texture.
  const plat::TextureId b = g_common.GetTexture(1);
  g_common.FreeTextureNames();
  for (const char* name : {"a.bmp", "b.bmp", ""}) EXPECT_EQ(g_common.FindTexture(name), 0u) << name;
  EXPECT_EQ(g_common.GetTexture(1), b);
  EXPECT_EQ(Gpu().LiveTextures(), 2u);
}

TEST_F(TextureListTest, ASecondListReleasesTheFirst) {
  ASSERT_EQ(TxlBuilder().Name("a.bmp").Name("b.bmp").Write("one.txl"), 1);
  ASSERT_EQ(TxlBuilder().Name("c.dds").Write("two.txl"), 1);
  ASSERT_EQ(g_common.LoadTextureList("one.txl"), 1);
  EXPECT_EQ(Gpu().LiveTextures(), 2u);
  ASSERT_EQ(g_common.LoadTextureList("two.txl"), 1);
  // One texture, not three: the two from one.txl went when two.txl was loaded.
  EXPECT_EQ(Gpu().LiveTextures(), 1u);
  EXPECT_EQ(g_common.FindTexture("a.bmp"), 0u);
  // Index 1 was valid in the first list and lies past the end of the second, so no old slot may
  // show through.
  EXPECT_EQ(g_common.GetTexture(1), 0u);
  // A list that fails to open still releases the one before.
  EXPECT_EQ(g_common.LoadTextureList("none.txl"), 0);
  EXPECT_EQ(Gpu().LiveTextures(), 0u);
  g_common.ReleaseTextureList();  // twice is harmless
  EXPECT_EQ(Gpu().LiveTextures(), 0u);
}

// A broken list must return 0 and raise exactly one dialog, and the textures loaded before the
// fault must still be released by ReleaseTextureList.
TEST_F(TextureListTest, BrokenListsGiveOneReportAndLoseNothing) {
  testsupport::WriteFile("junk.bmp", "BM but no picture");
  const std::string long_name(256, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    std::string alert;  // the start of the one report
    // Images load one by one, so a late fault leaves the earlier ones alive: a count of 3 with two
    // names loads both and then runs out, giving 2. A count that cannot fit is refused before the
    // first image: 7 names cannot come from the 6 bytes of "a.bmp" and its end, giving 0.
    size_t loaded;      // textures alive after the failure
  };
  // The reports show how the fallback name is made: the last three characters give way to "dds".
  // So "gone.bmp" becomes "gone.dds", the cut "b.bm" becomes "bdds", and "a.bmp" with a trailing
  // CR becomes "a.bdds". A name as short as "q" is reported unchanged.
  const Case cases[] = {
      {"wrong magic", TxlBuilder().Magic("TXT ").Name("a.bmp").Build(), "このファイルは、TXLファイルではありません。", 0},
      {"no magic", "TX", "このファイルは、TXLファイルではありません。", 0},
      {"no count", "TXL \x01", "LoadTextureList/s.txlが壊れています。", 0},
      {"n = -1", TxlBuilder().Count(-1).Name("a.bmp").Build(), "LoadTextureList/s.txlが壊れています。", 0},
      {"huge n", TxlBuilder().Count(0x7fffffff).Name("a.bmp").Build(), "LoadTextureList/s.txlが壊れています。", 0},
      {"n above the bytes left", TxlBuilder().Count(7).Name("a.bmp").Build(), "LoadTextureList/s.txlが壊れています。", 0},
      {"ends before a name", TxlBuilder().Count(3).Name("a.bmp").Name("b.bmp").Build(), "LoadTextureList/s.txlが壊れています。", 2},
      {"truncated inside a name", TxlBuilder().Count(2).Name("a.bmp").Name("b.bm", End::None).Build(), "LoadTextureList/bddsが存在しません。", 1},
      {"256-byte name", TxlBuilder().Name("a.bmp").Name(long_name).Build(), "GetLinefが領域を越えました。", 1},
      {"CR LF name", TxlBuilder().Name("a.bmp", End::CrLf).Build(), "LoadTextureList/a.bddsが存在しません。", 0},
      {"missing image", TxlBuilder().Name("a.bmp").Name("gone.bmp").Build(), "LoadTextureList/gone.ddsが存在しません。", 1},
      {"too short to change", TxlBuilder().Name("q").Build(), "LoadTextureList/qが存在しません。", 0},
      {"empty name", TxlBuilder().Name("").Build(), "LoadTextureList/が存在しません。", 0},
      {"image that does not decode", TxlBuilder().Name("junk.bmp").Build(), "D3DXCreateTextureFromFileExに失敗", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Dialogs are cleared for each case, so the count of one below belongs to this load alone.
    testsupport::Headless().dialogs.Reset();
    testsupport::WriteFile("s.txl", c.bytes);
    EXPECT_EQ(g_common.LoadTextureList("s.txl"), 0);
    const std::vector<std::string> alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test; text after the
    // expected start is not compared.
    EXPECT_EQ(alerts[0].rfind(c.alert, 0), 0u) << alerts[0];
    EXPECT_EQ(Gpu().LiveTextures(), c.loaded);
    g_common.ReleaseTextureList();
    EXPECT_EQ(Gpu().LiveTextures(), 0u);
  }
}

TEST_F(TextureListTest, EveryTruncatedPrefixFailsOnce) {
  const std::string whole = TxlBuilder().Name("a.bmp").Name("c.dds", End::Nul).Name("b.bmp").Build();
  // The loop stops one byte short of the whole file, so every input here is cut, from the empty
  // file upwards.
  for (size_t n = 0; n < whole.size(); ++n) {
    const std::string prefix = whole.substr(0, n);
    SCOPED_TRACE(n);
    testsupport::Headless().dialogs.Reset();
    testsupport::WriteFile("s.txl", prefix);
    const int result = g_common.LoadTextureList("s.txl");
    // Cut just before the last name's end, the name is still whole.
    if (n == whole.size() - 1) {
      // Only the end mark of "b.bmp" is missing here, and the end of the file stands in for it.
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(Alerts().empty());
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(Alerts().size(), 1u);
    }
    g_common.ReleaseTextureList();
    EXPECT_EQ(Gpu().LiveTextures(), 0u);
  }
}

TEST_F(TextureListTest, ReleaseFreesTheListWithTheCommonTextures) {
  ASSERT_EQ(TxlBuilder().Name("a.bmp").Name("b.bmp").Write("s.txl"), 1);
  ASSERT_EQ(g_common.LoadTextureList("s.txl"), 1);
  // No ReleaseTextureList call comes first: Release alone has to drop the list's textures and its
  // lookups.
  g_common.Release();
  EXPECT_EQ(Gpu().LiveTextures(), 0u);
  EXPECT_EQ(g_common.GetTexture(0), 0u);
  EXPECT_EQ(g_common.FindTexture("a.bmp"), 0u);
}

}  // namespace
