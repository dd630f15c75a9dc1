// Loading of ANI files and the key searches.
#include "assets/ani_data.h"

#include <cstring>

#include "assets/binary_read.h"
#include "engine/error_report.h"
#include "engine/file_reader.h"

namespace {

// Two i32 and four f64 make 4 + 4 + 4 x 8 = 40 bytes. It must equal what ReadKey consumes, because
// ReadPart checks key counts against it.
constexpr int64_t kKeyBytes = 40;
// A part with nine empty channels: nine counts, pivot and rotation.
constexpr int64_t kSmallestPartBytes = 9 * 4 + 12 + 12;

// The && chain reads in file order and stops at the first field that fails, so reordering the
// terms would change the format.
int ReadKey(FileReader& r, CAniKey& k) {
  return ReadI32(r, &k.frame) && ReadI32(r, &k.linear) && ReadF64(r, &k.value) && ReadF64(r, &k.tension) &&
         ReadF64(r, &k.continuity) && ReadF64(r, &k.bias);
}

int ReadVec3(FileReader& r, Vec3& v) { return ReadF32(r, &v.x) && ReadF32(r, &v.y) && ReadF32(r, &v.z); }

// One part record; 0 when the file ends early or a count cannot fit.
int ReadPart(FileReader& r, CAniPart& part) {
  for (CAniChannel& ch : part.channels) {
    int32_t n;
    // Testing the count before the resize also rules out a negative n, which the cast to size_t
    // would turn into a huge size. With 100 bytes left, n = 2 (80 bytes) passes and n = 3 (120
    // bytes) is refused.
    if (!ReadI32(r, &n) || !CountFits(r, n, kKeyBytes)) return 0;
    ch.key_count = n;
    ch.keys.resize(static_cast<size_t>(n));
    for (CAniKey& k : ch.keys)
      if (!ReadKey(r, k)) return 0;
  }
  if (!ReadVec3(r, part.pivot) || !ReadVec3(r, part.base_rotation)) return 0;
  Mat4 t, z, x, y;
  plat::MatTranslation(t, -part.pivot.x, -part.pivot.y, -part.pivot.z);
  plat::MatRotationZ(z, part.base_rotation.z);
  plat::MatRotationX(x, part.base_rotation.x);
  plat::MatRotationY(y, part.base_rotation.y);
  // The product grows from left to right, and the order of the factors matters: the shift by minus
  // the pivot has to come first so that the turns happen about the pivot.
  plat::MatMultiply(part.base_matrix, t, z);
  plat::MatMultiply(part.base_matrix, part.base_matrix, x);
  plat::MatMultiply(part.base_matrix, part.base_matrix, y);
  return 1;
}

}  // namespace

// ---- CAniChannel, CAniPart -------------------------------------------------------

void CAniChannel::Clear() {
  key_count = 0;
  keys.clear();
  start_key = 0;
  end_key = 0;
}

// With keys at frames 0, 10 and 20, frame 5 gives index 1, and frame 25 runs off the end and gives
// 0.
int CAniChannel::FindStartKey(int frame) const {
  if (frame == 0) return 0;
  for (int i = 0; i < key_count; ++i)
    if (keys[static_cast<size_t>(i)].frame >= frame) return i;
  return 0;
}

// Searches from the back, so among keys at the same frame the last one wins. With keys at 0, 10
// and 20, frame 15 gives index 1.
int CAniChannel::FindEndKey(int frame) const {
  if (frame == 0) return 0;
  for (int i = key_count - 1; i >= 0; --i)
    if (keys[static_cast<size_t>(i)].frame <= frame) return i;
  return 0;
}

void CAniPart::Clear() {
  for (CAniChannel& ch : channels) ch.Clear();
  pivot = Vec3{0.0f, 0.0f, 0.0f};
  base_rotation = Vec3{0.0f, 0.0f, 0.0f};
  plat::MatIdentity(base_matrix);
}

// ---- CAniData --------------------------------------------------------------------

void CAniData::Clear() { table.reset(); }

void CAniData::Release() { Clear(); }

int CAniData::Load(const char* path, uint8_t loop) {
  Release();
  FileReader r;
  if (!r.OpenBinary(path)) return 0;
  char magic[4];
  if (!r.Read(magic, sizeof magic)) return ReportBroken(r.path);
  if (std::memcmp(magic, "ANIF", 4) != 0) {
    ShowError("このファイルはANIファイルではありません。");
    return 0;
  }
  // The table is filled in a local pointer and published only once complete, so an early return
  // frees it and leaves this object empty.
  auto t = std::make_shared<AniTable>();
  // A file without parts is broken too: a model part would read part 0.
  if (!ReadI32(r, &t->part_count) || !ReadI32(r, &t->start_frame) || !ReadI32(r, &t->end_frame) ||
      t->part_count <= 0 || !CountFits(r, t->part_count, kSmallestPartBytes))
    return ReportBroken(r.path);
  // A part takes at least 36 + 12 + 12 = 60 bytes, so 600 bytes left allow at most 10 parts here.
  t->parts.resize(static_cast<size_t>(t->part_count));
  for (CAniPart& part : t->parts)
    if (!ReadPart(r, part)) return ReportBroken(r.path);
  t->loop = loop;
  r.Close();
  for (CAniPart& part : t->parts) {
    for (CAniChannel& ch : part.channels) {
      ch.start_key = ch.FindStartKey(t->start_frame);
      ch.end_key = ch.FindEndKey(t->end_frame);
    }
  }
  table = std::move(t);
  return 1;
}

// The getters for keys and indices share this one range check, which also covers an object with
// nothing loaded.
const CAniChannel* CAniData::Find(int part, int channel) const {
  if (!table || part < 0 || part >= table->part_count || channel < 0 || channel >= kAniChannelCount) return nullptr;
  return &table->Channel(part, channel);
}

const CAniKey* CAniData::GetKeys(int part, int channel) const {
  const CAniChannel* ch = Find(part, channel);
  return ch && ch->key_count > 0 ? ch->keys.data() : nullptr;
}

int CAniData::GetKeyCount(int part, int channel) const {
  const CAniChannel* ch = Find(part, channel);
  return ch ? ch->key_count : 0;
}

// 0 is also a valid index, so it does not prove that a key exists; GetKeyCount tells the two cases
// apart.
int CAniData::GetStartKey(int part, int channel) const {
  const CAniChannel* ch = Find(part, channel);
  return ch ? ch->start_key : 0;
}

int CAniData::GetEndKey(int part, int channel) const {
  const CAniChannel* ch = Find(part, channel);
  return ch ? ch->end_key : 0;
}

void CAniData::GetBaseMatrix(int part, Mat4& out) const {
  if (!table || part < 0 || part >= table->part_count) {
    plat::MatIdentity(out);
    return;
  }
  out = table->parts[static_cast<size_t>(part)].base_matrix;
}
