// The decoders against files from a real encoder nobody here wrote:
// ImageMagick, called by the absolute path the build found (never the
// `convert` on PATH, which may be a stand-in that alters alpha). A missing
// binary fails these tests.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "support/temp_dir.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the converter
// inherits the environment.
extern char** environ;

namespace imagetest {
namespace {

#ifdef VOSTREL_IMAGEMAGICK
const std::string kConvert = VOSTREL_IMAGEMAGICK;
#else
// Stays empty when the build defines no path; SetUp turns that into a failure.
const std::string kConvert;
#endif

// What a pixel must decode to when its file was written without alpha.
Rgba Opaque(const Rgba& c) { return {c.r, c.g, c.b, 255}; }

// Convert feeds a picture to the external program and reads back the file it made, DecodeOk runs
// our decoder on it, and ExpectExact joins the two for lossless formats. The JPEG and DDS tests
// use the first two directly and apply their own tolerances.
class ImageMagickTest : public testsupport::TempDirTest {
 protected:
  // The ASSERTs keep the test body from running, so Convert never starts without an executable
  // path.
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_FALSE(kConvert.empty()) << "the build found no ImageMagick (convert-im6.q16); install imagemagick";
    ASSERT_EQ(access(kConvert.c_str(), X_OK), 0) << kConvert << " is not executable";
  }

  // Writes the picture as raw top-down bytes, converts it with `options` into
  // `spec` ("PNG32:out.png") and returns the file made.
  static Bytes Convert(const Picture& pic, bool alpha, const std::vector<std::string>& options, const std::string& spec) {
    // Three or four bytes per pixel and no header, which is why size, depth and channel order have
    // to be given on the command line.
    Bytes raw;
    for (const Rgba& c : pic.px) {
      raw.push_back(c.r), raw.push_back(c.g), raw.push_back(c.b);
      if (alpha) raw.push_back(c.a);
    }
    testsupport::WriteBytes("in.raw", raw);
    std::vector<std::string> args = {kConvert, "-size", std::to_string(pic.w) + "x" + std::to_string(pic.h), "-depth",
                                     "8", std::string(alpha ? "rgba:" : "rgb:") + "in.raw"};
    // The options go between input and output, so they apply to the image already read and affect
    // how it is written.
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(spec);
    // The pointers lead into the strings of args, so args must not change until the spawn is done.
    // The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // No shell is involved, so arguments need no quoting. The call returns an error number, with 0
    // for success.
    if (posix_spawn(&pid, kConvert.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      ADD_FAILURE() << "cannot start " << kConvert;
      return {};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A converter killed by a signal has no exit status and counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << "convert failed for " << spec;
      return {};
    }
    // Drops the format prefix: "PNG32:out.png" gives "out.png". Without a colon, npos + 1 wraps to
    // 0 and the whole spec is the path.
    const std::string path = spec.substr(spec.find(':') + 1);
    return testsupport::ReadBytes(path);
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
  // the caller still gets the image, and its own comparison fails as well.
  static plat::Image DecodeOk(const Bytes& file) {
    plat::Image img;
    EXPECT_EQ(Decode(file, img), plat::Status::Ok);
    return img;
  }

  // A picture converted with `options` into `spec` that decodes to exactly
  // its pixels (opaque where it was written without alpha).
  struct ExactCase {
    const char* name;
    // A reference, so the picture must outlive the case.
    const Picture& pic;
    bool alpha;
    std::vector<std::string> options;
    const char* spec;
  };
  // Tolerance 0: any differing channel fails.
  static void ExpectExact(std::span<const ExactCase> cases) {
    for (const ExactCase& c : cases) {
      SCOPED_TRACE(c.name);
      const plat::Image img = DecodeOk(Convert(c.pic, c.alpha, c.options, c.spec));
      EXPECT_TRUE(Matches(img, c.pic, 0, [&](const Rgba& p) { return c.alpha ? p : Opaque(p); }));
    }
  }
};

TEST_F(ImageMagickTest, PngIsExact) {
  const Picture rgba = testsupport::PatternPicture(17, 9, true);
  std::vector<Rgba> pal;
  // Every third entry is transparent, 14 of the 40. The count fits an 8-bit palette.
  for (int i = 0; i < 40; ++i)
    pal.push_back({static_cast<uint8_t>(i * 6), static_cast<uint8_t>(250 - i * 5), static_cast<uint8_t>(i * 37 % 256),
                   static_cast<uint8_t>(i % 3 == 0 ? 0 : 255)});
  for (Rgba& c : pal)
    if (c.a == 0) c.r = c.g = c.b = 0;  // fully transparent entries carry no colour
  const Picture indexed = testsupport::PalettePicture(17, 9, pal);
  Picture gray = rgba;
  // Grey from the red channel, and opaque because this case is written without alpha.
  for (Rgba& c : gray.px) c = {c.r, c.r, c.r, 255};

  // PNG64 stores 16 bits per channel. An 8-bit v becomes v * 257, whose high byte is v again, so
  // even this case must be exact.
  const ExactCase cases[] = {
      {"PNG32", rgba, true, {}, "PNG32:out.png"},
      {"PNG24", rgba, false, {}, "PNG24:out.png"},
      {"PNG8", indexed, true, {}, "PNG8:out.png"},
      {"grey", gray, false, {"-colorspace", "Gray"}, "PNG:out.png"},
      {"PNG64", rgba, true, {}, "PNG64:out.png"},
      {"Adam7", rgba, true, {"-interlace", "PNG"}, "PNG32:out.png"},
  };
  ExpectExact(cases);
}

TEST_F(ImageMagickTest, JpegIsCloseOnFlatBlocks) {
  struct Case {
    const char* name;
    bool gray;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"baseline", false, {"-quality", "92"}},
      {"progressive", false, {"-quality", "92", "-interlace", "Plane"}},
      {"grey", true, {"-quality", "92", "-colorspace", "Gray"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Squares of 16 cover whole 8x8 blocks and also whole 2x2 groups of them, so colour stored at
    // half resolution still lines up with the squares.
    const Picture pic = testsupport::BlockPicture(64, 48, 16, false, c.gray);
    const plat::Image img = DecodeOk(Convert(pic, false, c.options, "JPEG:out.jpg"));
    ASSERT_TRUE(SameSize(img, 64, 48));
    double total = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const Rgba want = pic.at(x, y), got = At(img, x, y);
        total += std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b);
        EXPECT_EQ(got.a, 255);
        // The centre of each square, such as (8, 8) or (24, 8), is far from the edges, so it gets
        // a tight limit of its own. Other pixels count only towards the mean.
        if (x % 16 == 8 && y % 16 == 8) {
          EXPECT_NEAR(got.r, want.r, 6) << x << "," << y;
          EXPECT_NEAR(got.g, want.g, 6) << x << "," << y;
          EXPECT_NEAR(got.b, want.b, 6) << x << "," << y;
        }
      }
    // Mean error per channel over 64 * 48 * 3 = 9216 samples.
    EXPECT_LE(total / (64 * 48 * 3), 4.0);
  }
}

TEST_F(ImageMagickTest, BmpIsExact) {
  const Picture rgba = testsupport::PatternPicture(13, 7, true);
  std::vector<Rgba> pal;
  // Twelve distinct opaque colours; no value wraps, with red ending at 220 and green at 156.
  for (int i = 0; i < 12; ++i) pal.push_back({static_cast<uint8_t>(i * 20), static_cast<uint8_t>(255 - i * 9), 77});
  Picture indexed = testsupport::PalettePicture(13, 7, pal);
  for (int x = 0; x < 13; ++x) indexed.at(x, 2) = pal[5];  // a row RLE can shorten
  // Only the last case feeds alpha in and expects it back; the others must decode as opaque.
  const ExactCase cases[] = {
      {"BMP3 true colour", rgba, false, {"-type", "TrueColor"}, "BMP3:out.bmp"},
      {"BMP3 palette", indexed, false, {"-type", "Palette"}, "BMP3:out.bmp"},
      {"BMP3 RLE", indexed, false, {"-type", "Palette", "-compress", "RLE"}, "BMP3:out.bmp"},
      {"BMP2", rgba, false, {}, "BMP2:out.bmp"},
      {"BMP with alpha", rgba, true, {}, "BMP:out.bmp"},
  };
  ExpectExact(cases);
}

TEST_F(ImageMagickTest, DdsMatches) {
  // Squares of 4 coincide with the DXT blocks, so each block holds one colour and the error comes
  // from storing the endpoints in few bits.
  const Picture blocks_rgb = testsupport::BlockPicture(16, 8, 4, false, false);
  const Picture blocks_rgba = testsupport::BlockPicture(16, 8, 4, true, false);
  const Picture pattern = testsupport::PatternPicture(16, 8, true);
  // Neither side is a multiple of four, so the blocks at the right and bottom edges are only
  // partly used.
  const Picture small = testsupport::BlockPicture(10, 6, 4, false, false);
  struct Case {
    const char* name;
    const Picture& pic;
    bool alpha;
    std::vector<std::string> options;
    // A 5-bit channel has steps of 255 / 31, a little over 8, which is the scale of the colour
    // tolerance. Uncompressed files get 0.
    int colour_tol, alpha_tol;
  };
  const Case cases[] = {
      {"dxt1", blocks_rgb, false, {"-define", "dds:compression=dxt1"}, 8, 0},
      {"dxt5", blocks_rgba, true, {"-define", "dds:compression=dxt5"}, 8, 2},
      {"dxt1 without mips", blocks_rgb, false, {"-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0"}, 8, 0},
      {"dxt1 10x6", small, false, {"-define", "dds:compression=dxt1"}, 8, 0},
      {"none 32-bit", pattern, true, {"-define", "dds:compression=none"}, 0, 0},
      {"none 24-bit", pattern, false, {"-define", "dds:compression=none"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const plat::Image img = DecodeOk(Convert(c.pic, c.alpha, c.options, "DDS:out.dds"));
    ASSERT_TRUE(SameSize(img, c.pic.w, c.pic.h));
    for (int y = 0; y < c.pic.h; ++y)
      for (int x = 0; x < c.pic.w; ++x) {
        // The ASSERTs below end the test at the first bad pixel, so one wrong block does not flood
        // the log.
        const Rgba want = c.alpha ? c.pic.at(x, y) : Opaque(c.pic.at(x, y)), got = At(img, x, y);
        ASSERT_NEAR(got.r, want.r, c.colour_tol) << x << "," << y;
        ASSERT_NEAR(got.g, want.g, c.colour_tol) << x << "," << y;
        ASSERT_NEAR(got.b, want.b, c.colour_tol) << x << "," << y;
        ASSERT_NEAR(got.a, want.a, c.alpha_tol) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace imagetest
