// Screenshots from scripted read-backs: the file bytes for every frame format,
// the names, and every failure leaving no file behind.
#include "engine/screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device_test_fixture.h"
#include "platform/image.h"

namespace devicetest {
namespace {

using testsupport::FileExists;
using testsupport::Headless;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Scripts the frame that the Gpu reads back, calls ScreenShot() and compares the resulting BMP
// file with bytes built here. The frame goes in through Gpu().readback, and the results come out
// as a return value, a file in the screenshot folder, g_last_screenshot_name and the alerts. Files
// of earlier calls stay in the folder within a test, so the number in the next name depends on
// them. The failure tests arrange one fault at a time and check that no new file remains.
class ScreenShotTest : public DeviceFixture {
 protected:
  // The base set-up must come first. A failed ASSERT here keeps the test body from running without
  // a device.
  void SetUp() override {
    DeviceFixture::SetUp();
    ASSERT_EQ(CreateD3DDevice(640, 480, 1), 1);
  }

  // A missing folder, or a plain file of that name, counts as 0, so failures that occur before the
  // folder is made pass the same check as later ones.
  static size_t FilesIn(const std::string& dir) {
    if (!std::filesystem::is_directory(dir)) return 0;
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
};

// Shifting puts the low byte first on any host: 54 becomes 36 00 00 00 in hex.
std::string Le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// The 54 header bytes of a w x h 24-bit file.
std::string Header(uint32_t w, uint32_t h) {
  // BMP rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and are stored as 12, 640
  // take 1920 with no padding, 642 take 1926 and are stored as 1928.
  const uint32_t row = (w * 3 + 3) & ~3u;
  std::string s = "BM" + Le32(54 + row * h) + Le32(0) + Le32(54) + Le32(40) + Le32(w) + Le32(h);
  // The explicit length 4 is needed because the literal contains zero bytes, which would otherwise
  // end the string early. It holds one plane and 24 (0x18) bits per pixel.
  s += std::string("\x01\x00\x18\x00", 4) + Le32(0) + Le32(row * h) + std::string(16, '\0');
  return s;
}

TEST_F(ScreenShotTest, EveryFrameFormatGivesExactBytes) {
  struct Case {
    const char* name;
    plat::PixelFormat format;
    int bpp;
    std::vector<uint32_t> pixels;  // 3x2, row 0 = top; stored little-endian in bpp bytes
    std::string bgr;               // expected rows bottom first, 9 bytes each
  };
  // Narrow channels are shifted up with zeros below: in R5G6B5, 0xFFFF becomes f8 fc f8, and
  // 0x8410 holds 16, 32 and 16, which all become 0x80. In the 1-5-5-5 formats 0x8000 must come out
  // black, since the top bit is no colour. A format without a conversion still succeeds, with a
  // black picture.
  const Case cases[] = {
      {"R5G6B5", plat::PixelFormat::R5G6B5, 2, {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410},
       std::string("\xf8\xfc\xf8\x00\x00\x00\x80\x80\x80", 9) + std::string("\x00\x00\xf8\x00\xfc\x00\xf8\x00\x00", 9)},
      {"X1R5G5B5", plat::PixelFormat::X1R5G5B5, 2, {0x7C00, 0x03E0, 0x001F, 0xFFFF, 0x8000, 0x4210},
       std::string("\xf8\xf8\xf8\x00\x00\x00\x80\x80\x80", 9) + std::string("\x00\x00\xf8\x00\xf8\x00\xf8\x00\x00", 9)},
      {"A1R5G5B5", plat::PixelFormat::A1R5G5B5, 2, {0x7C00, 0x03E0, 0x001F, 0xFFFF, 0x8000, 0x4210},
       std::string("\xf8\xf8\xf8\x00\x00\x00\x80\x80\x80", 9) + std::string("\x00\x00\xf8\x00\xf8\x00\xf8\x00\x00", 9)},
      {"R8G8B8", plat::PixelFormat::R8G8B8, 3, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112},
       std::string("\x0c\x0b\x0a\x0f\x0e\x0d\x12\x11\x10\x03\x02\x01\x06\x05\x04\x09\x08\x07", 18)},
      {"A8R8G8B8", plat::PixelFormat::A8R8G8B8, 4,
       {0x80010203, 0x00040506, 0xFF070809, 0x7F0A0B0C, 0x010D0E0F, 0x02101112},
       std::string("\x0c\x0b\x0a\x0f\x0e\x0d\x12\x11\x10\x03\x02\x01\x06\x05\x04\x09\x08\x07", 18)},
      {"X8R8G8B8", plat::PixelFormat::X8R8G8B8, 4,
       {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112},
       std::string("\x0c\x0b\x0a\x0f\x0e\x0d\x12\x11\x10\x03\x02\x01\x06\x05\x04\x09\x08\x07", 18)},
      {"A4R4G4B4 (no conversion): black", plat::PixelFormat::A4R4G4B4, 2,
       {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, std::string(18, '\0')},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Image img;
    img.width = 3;
    img.height = 2;
    img.format = c.format;
    img.pitch = 3 * c.bpp + 5;  // wider than the row: the padding must not be read as pixels
    img.bytes.assign(static_cast<size_t>(img.pitch) * 2, 0xEE);
    // Pixel i sits in row i / 3 and column i % 3, low byte first, so 0xF800 is stored as 00 F8.
    // Filler bytes of 0xEE would show up in the file if the pitch were ignored.
    for (int i = 0; i < 6; ++i)
      for (int b = 0; b < c.bpp; ++b)
        img.bytes[static_cast<size_t>(i / 3) * img.pitch + (i % 3) * c.bpp + b] =
            static_cast<uint8_t>(c.pixels[i] >> (8 * b));
    Gpu().readback = img;
    ASSERT_EQ(ScreenShot(), 1);
    char name[32];
    // The earlier cases' files are still there, so each case must get the next number, from 00 to
    // 06.
    std::snprintf(name, sizeof name, "screenshot%02d.bmp", n++);
    EXPECT_EQ(g_last_screenshot_name, name);
    // The 9 colour bytes of each row are followed by 3 zero bytes, giving 54 + 2 * 12 = 78 bytes
    // in total.
    const std::string want =
        Header(3, 2) + c.bgr.substr(0, 9) + std::string(3, '\0') + c.bgr.substr(9, 9) + std::string(3, '\0');
    EXPECT_EQ(ReadFile(std::string("screenshot/") + name), want);
  }
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(ScreenShotTest, LargeFramesAreStoredBottomUpWithPaddedRows) {
  plat::Image img;
  img.width = 640;
  img.height = 480;
  img.pitch = 1280;
  img.format = plat::PixelFormat::R5G6B5;
  img.bytes.assign(1280 * 480, 0);
  img.bytes[0] = 0x00, img.bytes[1] = 0xF8;                    // top-left red
  img.bytes[1280 * 479] = 0x1F, img.bytes[1280 * 479 + 1] = 0;  // bottom-left blue
  Gpu().readback = img;
  ASSERT_EQ(ScreenShot(), 1);
  const std::string file = ReadFile("screenshot/screenshot00.bmp");
  // 54 header bytes plus 480 rows of 1920 bytes. The bottom row comes first, so the blue pixel is
  // at offset 54 and the red one from the top row is at 54 + 1920 * 479.
  ASSERT_EQ(file.size(), 921654u);
  EXPECT_EQ(file.substr(54, 3), std::string("\xf8\x00\x00", 3));
  EXPECT_EQ(file.substr(54 + 1920 * 479, 3), std::string("\x00\x00\xf8", 3));

  img.width = 642;
  img.height = 2;
  img.pitch = 642 * 4;
  img.format = plat::PixelFormat::X8R8G8B8;
  img.bytes.assign(642 * 4 * 2, 0xFF);
  Gpu().readback = img;
  ASSERT_EQ(ScreenShot(), 1);
  const std::string wide = ReadFile("screenshot/screenshot01.bmp");
  ASSERT_EQ(wide.size(), 54u + 1928 * 2);
  // Every source byte is 0xFF, so zeros at 1926 and 1927 can only be padding that was written on
  // purpose, while byte 1925 is still the last pixel's red.
  EXPECT_EQ(wide.substr(54 + 1926, 2), std::string(2, '\0'));
  EXPECT_EQ(wide[54 + 1925], '\xff');
}

TEST_F(ScreenShotTest, DefaultFrameIsTheClearColour) {
  Gpu().Clear(0xFF336699u, 1.0f);
  ASSERT_EQ(ScreenShot(), 1);
  const std::string file = ReadFile("screenshot/screenshot00.bmp");
  ASSERT_EQ(file.size(), 921654u);
  EXPECT_EQ(file.substr(0, 54), Header(640, 480));
  // Offset 30 is the eleventh pixel of a row in the middle of the picture; colour 336699 is stored
  // blue first as 99 66 33.
  EXPECT_EQ(file.substr(54 + 1920 * 200 + 30, 3), "\x99\x66\x33");
}

TEST_F(ScreenShotTest, TakesTheFirstFreeName) {
  WriteFile("screenshot/screenshot00.bmp", "x");
  // The upper-case name must block number 02 as well, so after 01 the next free name is 03.
  WriteFile("screenshot/SCREENSHOT02.BMP", "x");
  ASSERT_EQ(ScreenShot(), 1);
  EXPECT_EQ(g_last_screenshot_name, "screenshot01.bmp");
  EXPECT_TRUE(FileExists("screenshot/screenshot01.bmp"));
  ASSERT_EQ(ScreenShot(), 1);
  EXPECT_EQ(g_last_screenshot_name, "screenshot03.bmp");
}

TEST_F(ScreenShotTest, AllNamesTakenIsAFailure) {
  for (int n = 0; n < 100; ++n) {
    char name[40];
    std::snprintf(name, sizeof name, "screenshot/screenshot%02d.bmp", n);
    WriteFile(name, "old");
  }
  // A name left from an earlier shot must not survive the failure, or a caller could take it for a
  // new picture.
  g_last_screenshot_name = "screenshot42.bmp";
  EXPECT_EQ(ScreenShot(), 0);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"スクリーンショットを保存するだけのスペースがありません"});
  EXPECT_EQ(g_last_screenshot_name, "");
  EXPECT_EQ(FilesIn("screenshot"), 100u);
  EXPECT_EQ(ReadFile("screenshot/screenshot00.bmp"), "old");
}

TEST_F(ScreenShotTest, FailuresLeaveNoFile) {
  struct Case {
    const char* name;
    void (*arrange)();
    const char* message;
  };
  const Case cases[] = {
      {"read-back fails", [] { Gpu().FailCall(GpuOp::ReadBackBuffer, 1, plat::Status::DeviceLost); },
       "ScreenShot/LockRectに失敗"},
      {"read-back rows do not fit",
       [] {
         // Four pixels of 4 bytes need 16 bytes a row, but the pitch is only 8. Copying such rows
         // would run past the 32 bytes, so the frame has to be refused like a failed read-back.
         plat::Image img;
         img.width = 4, img.height = 4, img.pitch = 8, img.format = plat::PixelFormat::X8R8G8B8;
         img.bytes.assign(32, 0);
         Gpu().readback = img;
       },
       "ScreenShot/LockRectに失敗"},
      {"disk full after the headers", [] { Headless().files.FailWriteAfter("screenshot/*", 54); },
       "スクリーンショットのファイルの書き込みに失敗"},
      {"disk full in the headers", [] { Headless().files.FailWriteAfter("screenshot/*", 10); },
       "スクリーンショットのファイルの書き込みに失敗"},
      {"cannot create", [] { Headless().files.FailOpen("screenshot/*", plat::OpenMode::WriteBinary); },
       "スクリーンショットを保存するファイルの生成に失敗"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults, alerts and the scripted frame outlast a case, so all three are cleared before the
    // next fault is arranged.
    Headless().files.Reset();
    Headless().dialogs.Reset();
    Gpu().readback.reset();
    c.arrange();
    EXPECT_EQ(ScreenShot(), 0);
    EXPECT_EQ(Alerts(), std::vector<std::string>{c.message});
    // The two disk-full cases have already created a file when the write fails, so it must be
    // deleted again. That also keeps number 00 free for the next case.
    EXPECT_EQ(FilesIn("screenshot"), 0u);
    EXPECT_EQ(g_last_screenshot_name, "screenshot00.bmp");  // set before the file is made
  }
}

TEST_F(ScreenShotTest, AFileNamedLikeTheFolderFailsCreation) {
  WriteFile("screenshot", "not a folder");
  EXPECT_EQ(ScreenShot(), 0);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"スクリーンショットを保存するファイルの生成に失敗"});
  // The folder cannot be made while a file has its name, and that file must be left as it was.
  EXPECT_EQ(ReadFile("screenshot"), "not a folder");
}

}  // namespace
}  // namespace devicetest
