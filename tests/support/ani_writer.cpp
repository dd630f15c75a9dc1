/*
 * Builds ANI animation bytes through chained setters and supplies a sample file with its odd and
 * broken variants. The setters only store values, so their order matters only when two touch the
 * same field; nothing is encoded until Bytes() walks the parts. A forced count replaces just the
 * number written, never the data after it, which is how a file can promise more or less than it
 * holds. The sample-based entries of AniVariants each start from a fresh SampleAni(), so no change
 * carries over to the next.
 */
#include "support/ani_writer.h"

#include "support/le_bytes.h"

namespace testsupport {

AniBuilder::AniBuilder(int parts) : parts_(static_cast<size_t>(parts > 0 ? parts : 0)) {
  for (Part& p : parts_)
    for (int c = 0; c < 9; ++c) p.channels[c].keys = {AniKeySpec{0, 0, c >= kSx ? 1.0 : 0.0}};
}

AniBuilder& AniBuilder::Frames(int32_t start, int32_t end) {
  start_ = start;
  end_ = end;
  return *this;
}

// Replaces the channel's whole key list, the default key included, but leaves a forced count in
// place. A part out of range throws from at(), and so does a negative one, because the cast makes
// it huge. The channel is not checked and must be 0 to 8.
AniBuilder& AniBuilder::Keys(int part, int channel, std::vector<AniKeySpec> keys) {
  parts_.at(static_cast<size_t>(part)).channels[channel].keys = std::move(keys);
  return *this;
}

AniBuilder& AniBuilder::Constant(int part, int channel, double value) {
  return Keys(part, channel, {AniKeySpec{0, 0, value}});
}

AniBuilder& AniBuilder::Pivot(int part, float x, float y, float z) {
  Part& p = parts_.at(static_cast<size_t>(part));
  p.pivot[0] = x;
  p.pivot[1] = y;
  p.pivot[2] = z;
  return *this;
}

AniBuilder& AniBuilder::BaseRotation(int part, float x, float y, float z) {
  Part& p = parts_.at(static_cast<size_t>(part));
  p.rotation[0] = x;
  p.rotation[1] = y;
  p.rotation[2] = z;
  return *this;
}

AniBuilder& AniBuilder::Magic(std::string magic) {
  magic_ = std::move(magic);
  return *this;
}

AniBuilder& AniBuilder::ForcePartCount(int32_t n) {
  forced_parts_ = n;
  return *this;
}

AniBuilder& AniBuilder::ForceKeyCount(int part, int channel, int32_t n) {
  parts_.at(static_cast<size_t>(part)).channels[channel].forced_count = n;
  return *this;
}

std::string AniBuilder::Bytes() const {
  LeBytes b;
  b.Raw(magic_);
  b.I32(forced_parts_ ? *forced_parts_ : static_cast<int32_t>(parts_.size()));
  b.I32(start_).I32(end_);
  for (const Part& p : parts_) {
    for (const Channel& ch : p.channels) {
      // The forced count is an optional, so a forced 0 is written as 0 and not mistaken for unset.
      b.I32(ch.forced_count ? *ch.forced_count : static_cast<int32_t>(ch.keys.size()));
      for (const AniKeySpec& k : ch.keys)
        b.I32(k.frame).I32(k.linear).F64(k.value).F64(k.tension).F64(k.continuity).F64(k.bias);
    }
    for (float v : p.pivot) b.F32(v);
    for (float v : p.rotation) b.F32(v);
  }
  return b.str();
}

AniBuilder SampleAni() {
  AniBuilder a(2);
  a.Frames(0, 20)
      .Keys(0, kTx, {{0, 0, 0.0}, {10, 0, 1.0}, {20, 0, 0.5}})
      .Keys(0, kRy, {{0, 1, 0.0}, {20, 1, 3.0}})
      .Keys(1, kSy, {{0, 0, 1.0}, {5, 1, 2.0}, {15, 0, 1.5}})
      .Pivot(1, 0.5f, 0.0f, -0.5f)
      .BaseRotation(1, 0.1f, 0.2f, 0.3f);
  return a;
}

std::vector<NamedFile> AniVariants() {
  std::vector<NamedFile> out;
  out.push_back({"valid", SampleAni().Bytes(), true});
  out.push_back({"wrong_magic", SampleAni().Magic("ANIX").Bytes(), false});
  out.push_back({"no_parts", AniBuilder(0).Frames(0, 10).Bytes(), false});
  out.push_back({"part_count_beyond_data", SampleAni().ForcePartCount(1000000).Bytes(), false});
  out.push_back({"part_count_negative", SampleAni().ForcePartCount(-3).Bytes(), false});
  out.push_back({"key_count_negative", SampleAni().ForceKeyCount(1, kTz, -1).Bytes(), false});
  // This channel still holds its one default key, so the count promises far more than follows.
  out.push_back({"key_count_beyond_data", SampleAni().ForceKeyCount(0, kSz, 0x7FFFFFFF).Bytes(), false});
  out.push_back({"empty_channel", SampleAni().Keys(0, kTy, {}).Keys(1, kSx, {}).Bytes(), true});
  out.push_back({"keys_after_the_end_frame",
                 SampleAni().Frames(0, 8).Keys(0, kTz, {{12, 0, 1.0}, {30, 0, 2.0}}).Bytes(), true});
  out.push_back({"duplicate_frames", SampleAni().Keys(0, kTx, {{0, 0, 0.0}, {5, 0, 1.0}, {5, 0, 2.0}}).Bytes(), true});
  out.push_back({"descending_frames",
                 SampleAni().Keys(0, kRx, {{10, 0, 0.0}, {4, 0, 1.0}, {0, 1, 2.0}}).Frames(2, 12).Bytes(), true});
  out.push_back({"huge_value", SampleAni().Keys(0, kRz, {{0, 0, 0.0}, {10, 0, 1e300}}).Bytes(), true});
  // The last sample key is at frame 20, so the whole range 25 to 40 lies after it.
  out.push_back({"start_after_all_keys", SampleAni().Frames(25, 40).Bytes(), true});
  return out;
}

}  // namespace testsupport
