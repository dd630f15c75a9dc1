// The WAV chunk scan: fields, the placeholder sizes of stream-written files
// mended to the bytes present, and broken files refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wav_scan.h"
#include "support/wav_writer.h"

namespace {

using testsupport::WavBreak;
using testsupport::WavFormat;
using testsupport::WavSpec;

// Builds WAV files in memory, whole or with one chosen defect, and runs plat::ScanWav over them.
// Bytes turns the writer's string into a vector because the scan may rewrite size fields in the
// buffer it is given. The tests therefore look at two results: the WavInfo that was filled in and
// the buffer afterwards, whose size fields Le32At reads back.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Reads four bytes, lowest first, so 01 02 00 00 gives 0x0201. Each byte is widened before its
// shift, since a byte promoted to int could be shifted into the sign bit. The index is not
// checked: at + 3 must lie inside the vector.
uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

TEST(WavScan, FieldsOfEachFormat) {
  struct Case {
    const char* name;
    WavFormat format;
    int channels;
    int rate;
    uint16_t tag;
    // Bytes in one frame over all channels: float stereo is 2 x 4 = 8.
    uint16_t block;
  };
  const Case cases[] = {
      {"8-bit mono", WavFormat::Pcm8, 1, 22050, 1, 1},
      {"16-bit stereo", WavFormat::Pcm16, 2, 44100, 1, 4},
      {"float stereo", WavFormat::Float32, 2, 48000, 3, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sample count grows with the channels so that each case has 1000 frames: 16-bit stereo is
    // 2000 samples, 4000 bytes, and 4000 / 4 = 1000.
    std::vector<uint8_t> b = Bytes(testsupport::MakeWav(std::vector<float>(1000 * c.channels, 0.25f),
                                                        WavSpec{c.format, c.channels, c.rate}));
    plat::WavInfo info;
    std::string reason;
    ASSERT_EQ(plat::ScanWav(b, info, reason), plat::Status::Ok) << reason;
    EXPECT_EQ(info.format_tag, c.tag);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.rate, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(info.block_align, c.block);
    EXPECT_EQ(info.Frames(), 1000u);
  }
}

TEST(WavScan, PlaceholderSizesBecomeTheBytesPresent) {
  struct Case {
    const char* name;
    WavBreak broken;
    bool trailing_list;
    size_t frames;
  };
  // The truncated file loses half its samples, so its frame count must follow the bytes present,
  // not the 1000 frames it was made from.
  const Case cases[] = {
      {"stream sizes 0xFFFFFFFF", WavBreak::StreamSizes, false, 1000},
      {"data size 0, data last", WavBreak::ZeroDataSize, false, 1000},
      {"truncated: whole frames present", WavBreak::Truncated, false, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = Bytes(testsupport::MakeWav(std::vector<float>(1000, 0.5f), WavSpec{.broken = c.broken}));
    plat::WavInfo info;
    std::string reason;
    ASSERT_EQ(plat::ScanWav(b, info, reason), plat::Status::Ok) << reason;
    EXPECT_EQ(info.Frames(), c.frames);
    // The bytes themselves are mended, for the decoder that reads them next.
    EXPECT_EQ(Le32At(b, info.data_offset - 4), info.data_size);
    // The RIFF size at offset 4 leaves out the 8 bytes of the tag and of the size field itself.
    EXPECT_EQ(Le32At(b, 4), b.size() - 8);
  }
}

TEST(WavScan, AZeroDataSizeBeforeAnotherChunkStaysZero) {
  // No frames, then a LIST chunk: a well-formed empty file, not a placeholder.
  std::vector<uint8_t> b = Bytes(testsupport::MakeWav({}, WavSpec{.trailing_list = true}));
  plat::WavInfo info;
  std::string reason;
  ASSERT_EQ(plat::ScanWav(b, info, reason), plat::Status::Ok) << reason;
  // Treated like the zero size of a last chunk, this one would turn the LIST chunk's bytes into
  // samples.
  EXPECT_EQ(info.data_size, 0u);
  EXPECT_EQ(info.Frames(), 0u);
}

TEST(WavScan, BrokenFilesAreRefused) {
  const WavBreak cases[] = {WavBreak::RiffMagic, WavBreak::WaveMagic, WavBreak::NoFmt,
                            WavBreak::ShortFmt, WavBreak::ZeroChannels, WavBreak::NoData};
  for (WavBreak broken : cases) {
    // The cases have no names, so a failure is traced by the enum's number.
    SCOPED_TRACE(static_cast<int>(broken));
    std::vector<uint8_t> b = Bytes(testsupport::MakeWav(std::vector<float>(100, 0.5f), WavSpec{.broken = broken}));
    plat::WavInfo info;
    std::string reason;
    EXPECT_EQ(plat::ScanWav(b, info, reason), plat::Status::BadData);
    EXPECT_FALSE(reason.empty());
  }
}

}  // namespace
