#pragma once
// Writer of ANI animation files for fixtures and fuzz seeds. Plain C++ (no
// test framework). Parts start with default channels: one key at frame 0,
// value 0 (scale channels 1). Values are written as exact f64 bit patterns.
// Broken variants force one thing at a time: the magic, the part count, a
// key count, or a cut.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct AniKeySpec {
  int32_t frame = 0;
  int32_t linear = 0;  // nonzero: the segment ending here is linear
  double value = 0.0;
  double tension = 0.0, continuity = 0.0, bias = 0.0;
};

// Channel numbers as the file orders them.
enum AniChannel : int { kTx = 0, kTy, kTz, kRy, kRx, kRz, kSx, kSy, kSz };

class AniBuilder {
 public:
  explicit AniBuilder(int parts = 1);

  AniBuilder& Frames(int32_t start, int32_t end);
  AniBuilder& Keys(int part, int channel, std::vector<AniKeySpec> keys);
  // One spline key at frame 0.
  AniBuilder& Constant(int part, int channel, double value);
  AniBuilder& Pivot(int part, float x, float y, float z);
  AniBuilder& BaseRotation(int part, float x, float y, float z);  // about x, y, z

  // Broken variants.
  AniBuilder& Magic(std::string magic);
  AniBuilder& ForcePartCount(int32_t n);                  // written instead of the real count
  AniBuilder& ForceKeyCount(int part, int channel, int32_t n);

  std::string Bytes() const;

 private:
  struct Channel {
    std::vector<AniKeySpec> keys;
    std::optional<int32_t> forced_count;
  };
  struct Part {
    Channel channels[9];
    float pivot[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
  };
  std::string magic_ = "ANIF";
  std::optional<int32_t> forced_parts_;
  int32_t start_ = 0, end_ = 0;
  std::vector<Part> parts_;
};

// A named variant of a small valid file, for the bad-input tests and seeds.
struct NamedFile {
  std::string name;
  std::string bytes;
  bool loads;       // the loader must accept it
  int reports = -1; // reports it gives; -1: none when it loads, one when it fails

  size_t ExpectedReports() const { return reports >= 0 ? static_cast<size_t>(reports) : loads ? 0u : 1u; }
};
// The valid file and each broken or odd variant (the cuts are separate:
// every prefix of the valid file must fail).
std::vector<NamedFile> AniVariants();
// The valid two-part file the variants start from.
AniBuilder SampleAni();

}  // namespace testsupport
