/*
 * Lets a decoder test check an image against the picture it was encoded from. Encoded bytes go
 * through Decode into a plat::Image, which Matches then compares with the picture texel by texel.
 * Matches runs SameSize before it reads anything, because At indexes the bytes without a range
 * check. The checks return gtest assertion results, so a failure carries the size or the texel
 * that differs.
 */
#pragma once
// Shared by the decoder tests: decode bytes, read a texel, compare with a picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>

#include "platform/image.h"
#include "support/image_writers.h"

namespace imagetest {

using testsupport::Bytes;
using testsupport::Picture;
using testsupport::Rgba;

inline plat::Status Decode(const Bytes& b, plat::Image& out) {
  return plat::DecodeImage(std::span<const uint8_t>(b.data(), b.size()), out);
}

inline Rgba At(const plat::Image& img, int x, int y) {
  const uint8_t* p = &img.bytes[static_cast<size_t>(y) * img.pitch + static_cast<size_t>(x) * 4];
  // A8R8G8B8 lies in memory as B, G, R, A, so bytes 30, 20, 10, 255 come back as r 10, g 20, b 30,
  // a 255.
  return {p[2], p[1], p[0], p[3]};
}

inline ::testing::AssertionResult SameSize(const plat::Image& img, int w, int h) {
  // Rows must be tightly packed: a 13x11 image needs pitch 52 and exactly 572 bytes.
  if (img.width != w || img.height != h || img.pitch != 4 * w || img.format != plat::PixelFormat::A8R8G8B8 ||
      img.bytes.size() != static_cast<size_t>(4 * w) * h)
    return ::testing::AssertionFailure() << "image " << img.width << "x" << img.height << " pitch " << img.pitch
                                         << " bytes " << img.bytes.size() << ", want " << w << "x" << h;
  return ::testing::AssertionSuccess();
}

// Every texel within `tol` of the picture's (after `map`); reports the first miss.
template <typename Map>
::testing::AssertionResult Matches(const plat::Image& img, const Picture& pic, int tol, Map map) {
  if (auto r = SameSize(img, pic.w, pic.h); !r) return r;
  for (int y = 0; y < pic.h; ++y)
    for (int x = 0; x < pic.w; ++x) {
      const Rgba want = map(pic.at(x, y)), got = At(img, x, y);
      // The limit is inclusive: with tol 2, 100 against 102 passes and 100 against 103 fails.
      if (std::abs(want.r - got.r) > tol || std::abs(want.g - got.g) > tol || std::abs(want.b - got.b) > tol ||
          std::abs(want.a - got.a) > tol)
        return ::testing::AssertionFailure()
               << "texel (" << x << ", " << y << ") is " << int(got.r) << "," << int(got.g) << "," << int(got.b) << ","
               << int(got.a) << ", want " << int(want.r) << "," << int(want.g) << "," << int(want.b) << ","
               << int(want.a);
    }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Matches(const plat::Image& img, const Picture& pic, int tol = 0) {
  return Matches(img, pic, tol, [](const Rgba& c) { return c; });
}

}  // namespace imagetest
