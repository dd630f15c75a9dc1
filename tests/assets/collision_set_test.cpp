// CLSF collision sets: the header, the volumes, the binding records and the
// ways a set file can be broken.
#include "assets/collision_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/bytes_writer.h"
#include "support/clsf_writer.h"
#include "support/colf_writer.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace {

using namespace testsupport;

constexpr const char* kNotClsf = "CLSFファイルではありません。";

// The code lets a test tell one sphere from another after the load.
ClsVolume Sphere(const std::string& path, int code) {
  return {path, EncodeCol(ColSphere(code, {0, 0, 0}, 1.0f)).str()};
}

ClsVolume Box(const std::string& path) { return {path, EncodeCol(UnitBox(0, 1)).str()}; }

// Three parts, a base sphere, three volumes (sphere, box, sphere).
ClsBuilder Valid(std::vector<ClsRecord> records, ClsEnd end = ClsEnd::kEndLine) {
  // The box stands at index 1 between two spheres, so the kinds alone show whether the volumes
  // kept their order.
  return ClsBuilder(3, Sphere("col/base.col", 0), {Sphere("col/a.col", 0), Box("col/b.col"), Sphere("col/c.col", 102)},
                    std::move(records), end);
}

// The set is a member and is loaded again and again within a test, so LoadCls must start afresh
// each time and leave nothing of the previous file behind.
class CollisionSetTest : public TempDirTest {
 protected:
  int Load(const ClsBuilder& b) {
    b.Write("set.cls");
    return set.LoadCls("set.cls");
  }
  void ExpectPart(int part, int count, int first) {
    SCOPED_TRACE(part);
    EXPECT_EQ(set.part_volume_counts[part], count);
    EXPECT_EQ(set.part_first_volumes[part], first);
  }

  CollisionSet set;
};

TEST_F(CollisionSetTest, AValidSetWithItsBindings) {
  // A record holds a part, a count and a first volume. {2, 2, 1} binds volumes 1 and 2 to part 2,
  // and part -1 stands for the whole model, here with volumes 0 to 2.
  ASSERT_EQ(Load(Valid({{0, 1, 0}, {2, 2, 1}, {-1, 3, 0}, {0, 1, 2}})), 1);
  EXPECT_EQ(set.base_shape.kind, kShapeSphere);
  ASSERT_EQ(set.volume_count, 3);
  EXPECT_EQ(set.volumes[0].kind, kShapeSphere);
  EXPECT_EQ(set.volumes[1].kind, kShapeMesh);
  EXPECT_EQ(set.volumes[2].attribute_code, 102);
  ASSERT_EQ(set.part_count, 3);
  ExpectPart(0, 1, 2);  // the later record for part 0 replaces the first
  // A part that no record names has a count of 0.
  ExpectPart(1, 0, 0);
  ExpectPart(2, 2, 1);
  EXPECT_EQ(set.whole_model_count, 3);
  EXPECT_EQ(set.whole_model_first, 0);
  EXPECT_TRUE(Alerts().empty());
  set.Release();
  EXPECT_EQ(set.volume_count, 0);
  EXPECT_EQ(set.base_shape.kind, kShapeNone);
}

// The cases start from one record that gives part 1 two volumes. Where the edit changes only the
// form of the file, part 1 must still have 2; where it takes the record away or renames its part,
// it must have 0.
TEST_F(CollisionSetTest, EndingsAndLineBreaks) {
  struct Case {
    const char* name;
    std::function<void(ClsBuilder&)> edit;
    int part1;  // count bound to part 1
  };
  const Case cases[] = {
      {"END right after the volumes: no bindings", [](ClsBuilder& b) { b.records.clear(); }, 0},
      {"END and its line end", [](ClsBuilder&) {}, 2},
      {"END as the last bytes", [](ClsBuilder& b) { b.end = ClsEnd::kEndBare; }, 2},
      {"no END: the records end with the file", [](ClsBuilder& b) { b.end = ClsEnd::kNone; }, 2},
      {"CR LF lines", [](ClsBuilder& b) { b.crlf = true; }, 2},
      {"CR LF and END as the last bytes",
       [](ClsBuilder& b) {
         b.crlf = true;
         b.end = ClsEnd::kEndBare;
       },
       2},
      {"a cut-off record is ignored",
       [](ClsBuilder& b) {
         // The cut falls inside this second record. Had the loader used it, part 1 would have 3
         // volumes, not 2.
         b.records.push_back({1, 3, 0});
         b.end = ClsEnd::kNone;
         b.cut_lines = 6 + 3 + 4 + 2;
       },
       2},
      {"part N is ignored",
       [](ClsBuilder& b) {
         // With three parts the last index is 2, so part 3 is skipped, and without a report.
         b.records.push_back({3, 1, 1});
       },
       2},
      {"numbers read as atoi does",
       [](ClsBuilder& b) {
         // atoi skips leading blanks, takes a sign and stops at the first character that is no
         // digit, so these lines read as 1, 2, 1.
         b.records = {{"  1 (arm)", "2x", "+1"}};
       },
       2},
      {"a line that is no number names part 0",
       [](ClsBuilder& b) {
         // atoi gives 0 when there is no number, so the volume goes to part 0 and part 1 stays
         // empty.
         b.records = {{"arm", "1", "1"}};
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Headless().dialogs.Reset();
    ClsBuilder b = Valid({{1, 2, 1}});
    c.edit(b);
    ASSERT_EQ(Load(b), 1);
    EXPECT_EQ(set.volume_count, 3);
    EXPECT_EQ(set.part_volume_counts[1], c.part1);
    // A line end left on the path would make the file impossible to open, and the volume would
    // stay empty.
    EXPECT_EQ(set.volumes[1].kind, kShapeMesh) << "the path without its line end";
    EXPECT_TRUE(Alerts().empty());
  }
}

// The first line must match in full: a trailing blank, lower case or an empty line is refused
// before any volume is read.
TEST_F(CollisionSetTest, WrongFirstLines) {
  for (const char* line : {"CLSF ", "clsf", "COLF", ""}) {
    SCOPED_TRACE(line);
    Headless().dialogs.Reset();
    ClsBuilder b = Valid({});
    b.first_line = line;
    EXPECT_EQ(Load(b), 0);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{kNotClsf}));
    EXPECT_EQ(set.volume_count, 0);
  }
}

TEST_F(CollisionSetTest, VolumesThatFail) {
  {
    SCOPED_TRACE("a missing base: the reader's message");
    ClsBuilder b = Valid({});
    // The set still names the base, but no file is written for it.
    b.base.bytes.reset();
    EXPECT_EQ(Load(b), 0);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{"col/base.colが見つかりません。"}));
  }
  {
    SCOPED_TRACE("a base with a wrong magic: silent");
    Headless().dialogs.Reset();
    ClsBuilder b = Valid({});
    b.base.bytes = EncodeCol(ColSphere(0, {0, 0, 0}, 1)).flipped_magic().str();
    // The set fails without adding a report of its own, so here the return value is the only sign
    // of failure.
    EXPECT_EQ(Load(b), 0);
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(set.volume_count, 0);
  }
  {
    SCOPED_TRACE("a missing volume stays empty and the set loads");
    Headless().dialogs.Reset();
    ClsBuilder b = Valid({{0, 3, 0}});
    // A volume that fails does not fail the set as the base does. Its slot stays empty, which
    // keeps the later volumes at the indices that the records use.
    b.volumes[1] = {"col/none.col", {}};
    ASSERT_EQ(Load(b), 1);
    EXPECT_EQ(set.volumes[0].kind, kShapeSphere);
    EXPECT_EQ(set.volumes[1].kind, kShapeNone);
    EXPECT_EQ(set.volumes[2].kind, kShapeSphere);
    // The count includes the empty slot, so code that walks a part's volumes can meet a shape of
    // kind kShapeNone.
    EXPECT_EQ(set.part_volume_counts[0], 3);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{"col/none.colが見つかりません。"}));
  }
  {
    SCOPED_TRACE("no volumes at all");
    Headless().dialogs.Reset();
    ClsBuilder b(2, Sphere("col/base.col", 0), {}, {});
    ASSERT_EQ(Load(b), 1);
    EXPECT_EQ(set.volume_count, 0);
    EXPECT_EQ(set.part_count, 2);
    EXPECT_TRUE(Alerts().empty());
  }
}

// Bad counts in the header fail the load, while bad records are dropped and the set still loads.
// Either way the file is reported once.
TEST_F(CollisionSetTest, BrokenCountsAndRecords) {
  const std::string broken = "set.clsが壊れています。";
  struct Case {
    const char* name;
    std::function<void(ClsBuilder&)> edit;
    int result;
  };
  const Case cases[] = {
      {"a negative part count", [](ClsBuilder& b) { b.parts = "-1"; }, 0},
      {"a negative volume count", [](ClsBuilder& b) { b.volume_count = "-2"; }, 0},
      {"more volumes than lines", [](ClsBuilder& b) { b.volume_count = "2000000000"; }, 0},
      {"the file ends inside the header", [](ClsBuilder& b) { b.cut_lines = 5; }, 0},
      {"records past the volumes: one report for the file",
       [](ClsBuilder& b) {
         // With three volumes, 2 from index 2 and 4 from index 0 both run past the end, and the
         // other two records have a negative count or first index. Four bad records still give one
         // report.
         b.records = {{0, 2, 2}, {1, -1, 0}, {2, 1, -1}, {-1, 4, 0}};
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Headless().dialogs.Reset();
    ClsBuilder b = Valid({});
    c.edit(b);
    EXPECT_EQ(Load(b), c.result);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{broken}));
    if (c.result) {
      // A refused record leaves the part's count at 0 and is not trimmed to fit.
      for (int p = 0; p < 3; ++p) EXPECT_EQ(set.part_volume_counts[p], 0);
      EXPECT_EQ(set.whole_model_count, 0);
    } else {
      // After a failed load nothing is kept, the base shape included.
      EXPECT_EQ(set.volume_count, 0);
      EXPECT_EQ(set.base_shape.kind, kShapeNone);
    }
  }
}

}  // namespace
