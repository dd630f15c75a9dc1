// Parts models: PRT files and their broken variants, links and roots,
// copies, the model clock and its end, animations of the wrong part count,
// whole-model shapes, and empty parts inside a model.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "assets/parts_model.h"
#include "model_fixture.h"
#include "support/ani_writer.h"
#include "support/make_sphere.h"
#include "support/mod2_writer.h"
#include "support/prt_writer.h"

namespace {

using modeltest::Translation;
using modeltest::Identity;
using modeltest::ModelTest;
using testsupport::AniBuilder;
using testsupport::OneLayer;
using testsupport::PrtBuilder;
using testsupport::WriteFile;
namespace ch = testsupport;

// Loads models of several parts from PRT text, animates them and checks the tree, the model clock
// and the state left after bad input. A PRT names a model file and layer for a part, or an earlier
// part to copy, and then the parent and child pairs; parts without a parent become roots. The
// usual path is load, set an animation with the same part count, then update once a frame, which
// places the tree from its roots and advances the clock. Copies share geometry and tables with
// their source but keep their own parts and clock.
class PartsModelTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The file holds a single layer, so 0 is the only valid index; the tests use higher ones to
    // make a load fail.
    WriteFile("q.mod", OneLayer(testsupport::QuadLayer()).Bytes());
  }
  // Three quads; part 0 the parent of 1 and 2.
  static PrtBuilder Tree() { return PrtBuilder().Part("q.mod", 0).Part("q.mod", 0).Part("q.mod", 0).Link(0, 1).Link(0, 2); }
  // An animation of n parts moving part 0 along x by one a frame and the
  // others up by 1 from their parent, ending at `end`.
  void WriteMotion(const char* path, int n, int end, int start = 0) {
    AniBuilder a(n);
    // The keys run from 0 to 100 whatever `start` and `end` are, so part 0's x equals the frame
    // shown: frame 7 gives x 7 even when the motion starts at 3.
    a.Frames(start, end).Keys(0, ch::kTx, {{0, 1, 0.0}, {100, 1, 100.0}});
    for (int i = 1; i < n; ++i) a.Constant(i, ch::kTy, 1.0);
    WriteFile(path, a.Bytes());
  }
  // The tree of t.prt loaded into `m`.
  static void LoadTree(CPartsModel& m) {
    WriteFile("t.prt", Tree().Text());
    ASSERT_EQ(m.LoadPrt("t.prt"), 1);
  }
  // WriteMotion's animation at `path`, loaded into `a` and set on `m`.
  void StartMotion(CPartsModel& m, CAniData& a, const char* path, int n, int end, int start = 0) {
    WriteMotion(path, n, end, start);
    ASSERT_EQ(a.Load(path, 0), 1);
    ASSERT_EQ(m.SetAnimation(&a, 0), 1);
  }
  // Steps a copy and its source together `frames` times; after every step
  // both agree on whether they have finished.
  static void ExpectFinishTogether(CPartsModel& src, CPartsModel& copy, int frames) {
    for (int f = 0; f < frames; ++f) {
      src.Update(Identity());
      copy.Update(Identity());
      // Comparing after each step, and not just at the end, catches a copy that finishes one frame
      // early or late, and the message gives that frame.
      EXPECT_EQ(copy.IsFinished(), src.IsFinished()) << f;
    }
  }
  // The list hangs on a pointer that may be null, which reads here as no roots.
  static std::vector<int32_t> Roots(const CPartsModel& m) { return m.roots ? *m.roots : std::vector<int32_t>{}; }
};

TEST_F(PartsModelTest, OneRootWithTwoChildrenAnimatedUnderIt) {
  CPartsModel m;
  // An ASSERT inside a helper leaves only the helper. This wrapper stops the test as well, so
  // nothing below runs on a model that failed to load.
  ASSERT_NO_FATAL_FAILURE(LoadTree(m));
  EXPECT_EQ(Alerts().size(), 0u);
  ASSERT_EQ(m.GetPartCount(), 3);
  EXPECT_EQ(Roots(m), (std::vector<int32_t>{0}));
  ASSERT_EQ(m.links->size(), 2u);
  CAniData a;
  ASSERT_NO_FATAL_FAILURE(StartMotion(m, a, "t.ani", 3, 50));
  const Mat4 place = Translation(0, 0, 5);
  // Four updates show frames 0 to 3 and leave the clock at 4, one ahead of the pose. That is why x
  // is 3 below while GetClock gives 4.
  for (int f = 0; f < 4; ++f) m.Update(place);
  const CModelPart* p = m.GetParts();
  EXPECT_FLOAT_EQ(p[0].world.m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(p[0].world.m[3][2], 5.0f);
  for (int i : {1, 2}) {
    EXPECT_FLOAT_EQ(p[i].world.m[3][0], 3.0f) << i;
    EXPECT_FLOAT_EQ(p[i].world.m[3][1], 1.0f) << i;
  }
  EXPECT_DOUBLE_EQ(m.GetClock(), 4.0);
}

TEST_F(PartsModelTest, WithoutLinksEveryPartIsARoot) {
  WriteFile("r.prt", PrtBuilder().Part("q.mod", 0).Part("q.mod", 0).Part("q.mod", 0).Text());
  CPartsModel m;
  ASSERT_EQ(m.LoadPrt("r.prt"), 1);
  EXPECT_EQ(Roots(m), (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(PartsModelTest, CopyLinesShareTheEarlierPart) {
  WriteFile("c.prt", PrtBuilder().Part("q.mod", 0).Copy(0).Link(0, 1).Text());
  CPartsModel m;
  ASSERT_EQ(m.LoadPrt("c.prt"), 1);
  // A copied part records the index of the part it came from and points to the same mesh, yet it
  // takes its own place in the tree as a child.
  EXPECT_EQ(m.GetParts()[1].owner, 0);
  EXPECT_EQ(m.GetParts()[1].mesh, m.GetParts()[0].mesh);
  EXPECT_EQ(m.GetParts()[1].GetParent(), &m.GetParts()[0]);
}

TEST_F(PartsModelTest, PrtVariants) {
  struct Case {
    const char* name;
    std::string text;
    int result;
    // The number of alerts for the whole load; a model can load with result 1 and still report a
    // bad line.
    size_t reports;
    std::vector<int32_t> roots;
    // Indices of parts that stay without geometry. They are still counted and keep their index, so
    // later links go on meaning the same parts.
    std::vector<int> empty_parts;
  };
  // A bad header or part count refuses the whole file, while a bad part or link line costs only
  // itself. In "a cycle" the tree already has 0 above 1, so the link 1 to 0 is dropped and 0 stays
  // the root. In "two parents" part 2 keeps its first parent, 0. In "N + 1 links" two parts come
  // with three links: the first one holds and the others bring two reports. Blank or unparsable
  // link lines are passed over without a report, and the link after them still counts.
  const Case cases[] = {
      {"CR LF", Tree().CrLf().Text(), 1, 0, {0}, {}},
      {"header with a blank", Tree().Header("PTYF ").Text(), 0, 1, {}, {}},
      {"negative part count", Tree().Count(-1).Text(), 0, 1, {}, {}},
      {"part count beyond the file", Tree().Count(100000).Text(), 0, 1, {}, {}},
      {"a copy of itself", PrtBuilder().Part("q.mod", 0).Copy(1).Text(), 1, 1, {0, 1}, {1}},
      {"a copy of a later part", PrtBuilder().Copy(1).Part("q.mod", 0).Text(), 1, 1, {0, 1}, {0}},
      {"a part line without a layer", PrtBuilder().Part("q.mod", 0).PartLine("q.mod").Text(), 1, 1, {0, 1}, {1}},
      {"a layer that fails", PrtBuilder().Part("q.mod", 3).Part("q.mod", 0).Link(0, 1).Text(), 1, 1, {0}, {0}},
      {"a part its own parent: 0 0", PrtBuilder().Part("q.mod", 0).Part("q.mod", 0).Link(0, 0).Text(), 1, 1, {0, 1},
       {}},
      {"a cycle", Tree().Link(1, 0).Text(), 1, 1, {0}, {}},
      {"two parents", Tree().Link(1, 2).Text(), 1, 1, {0}, {}},
      {"an index out of range", Tree().Link(0, 3).Text(), 1, 1, {0}, {}},
      {"N + 1 links", PrtBuilder().Part("q.mod", 0).Part("q.mod", 0).Link(0, 1).Link(1, 0).Link(0, 1).Text(), 1, 2,
       {0}, {}},
      {"blank and unparsable link lines", PrtBuilder().Part("q.mod", 0).Part("q.mod", 0).LinkLine("").LinkLine("abc def").Link(0, 1).Text(),
       1, 0, {0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Alerts pile up in the shared headless state, so they are emptied for each case to make the
    // count its own.
    ClearAlerts();
    WriteFile("v.prt", c.text);
    CPartsModel m;
    EXPECT_EQ(m.LoadPrt("v.prt"), c.result);
    EXPECT_EQ(Alerts().size(), c.reports);
    if (c.result == 0) {
      // A refused file leaves no parts behind, so there is nothing further to check for this case.
      EXPECT_EQ(m.GetPartCount(), 0);
      continue;
    }
    EXPECT_EQ(Roots(m), c.roots);
    for (int i = 0; i < m.GetPartCount(); ++i) {
      const bool empty = std::find(c.empty_parts.begin(), c.empty_parts.end(), i) != c.empty_parts.end();
      EXPECT_EQ(m.GetParts()[i].loaded, empty ? 0 : 1) << i;
    }
    // Whatever loaded updates and draws.
    m.Update(Identity());
    BeginFrame();
    EXPECT_EQ(m.Draw(), 1);
    EndFrame();
  }
  ClearAlerts();
  // The table only counts reports; this load checks the wording of the one for a wrong header.
  WriteFile("h.prt", Tree().Header("PTYF ").Text());
  CPartsModel m;
  EXPECT_EQ(m.LoadPrt("h.prt"), 0);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"このファイルはPRTファイルではありません。"});
}

TEST_F(PartsModelTest, AnEmptyPartKeepsItsChildrenPlaced) {
  WriteFile("e.prt", PrtBuilder().Part("missing.mod", 0).Part("q.mod", 0).Link(0, 1).Text());
  CPartsModel m;
  ASSERT_EQ(m.LoadPrt("e.prt"), 1);
  CAniData a;
  // The animation has two parts and is accepted, so the part whose file is missing counts towards
  // the total. Its motion still reaches the child: after three updates x is 2, and the child's own
  // offset gives y 1.
  ASSERT_NO_FATAL_FAILURE(StartMotion(m, a, "e.ani", 2, 20));
  for (int f = 0; f < 3; ++f) m.Update(Identity());
  EXPECT_FLOAT_EQ(m.GetParts()[1].world.m[3][0], 2.0f);
  EXPECT_FLOAT_EQ(m.GetParts()[1].world.m[3][1], 1.0f);
  BeginFrame();
  // The draw log is emptied first so that its size afterwards is the number of draws made by this
  // one call.
  Gpu().draws.clear();
  EXPECT_EQ(m.Draw(), 1);
  EXPECT_EQ(Gpu().draws.size(), 1u);  // only the loaded part
  EndFrame();
}

TEST_F(PartsModelTest, AnAnimationOfAnotherPartCountKeepsTheOldOne) {
  CPartsModel m;
  ASSERT_NO_FATAL_FAILURE(LoadTree(m));
  WriteMotion("three.ani", 3, 50);
  WriteMotion("two.ani", 2, 50);
  CAniData three, two;
  ASSERT_EQ(three.Load("three.ani", 0), 1);
  ASSERT_EQ(two.Load("two.ani", 0), 1);
  ASSERT_EQ(m.SetAnimation(&three, 0), 1);
  m.SetSpeed(2.0);
  // Shows frame 0 and moves the clock to 2, as the speed is 2.
  m.Update(Identity());
  // The part counts are compared before anything is replaced, so a refusal leaves the running
  // animation and its clock as they were.
  EXPECT_EQ(m.SetAnimation(&two, 0), 0);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "指定されたアニメーションとパーツの数が違います。");
  m.Update(Identity());
  EXPECT_FLOAT_EQ(m.GetParts()[0].world.m[3][0], 2.0f);  // clock 2 at speed 2: still playing
  ASSERT_EQ(m.SetAnimation(&three, 0), 1);
  EXPECT_EQ(m.speed, 2.0);                  // the model's own speed stays
  EXPECT_EQ(m.GetParts()[0].speed, 1.0);    // every part's is reset
}

TEST_F(PartsModelTest, TheModelClockAndItsEnd) {
  CPartsModel m;
  ASSERT_NO_FATAL_FAILURE(LoadTree(m));
  CAniData a;
  ASSERT_NO_FATAL_FAILURE(StartMotion(m, a, "t.ani", 3, 5));
  for (int f = 0; f < 5; ++f) m.Update(Identity());
  EXPECT_EQ(m.IsFinished(), 0);  // clock 5
  // Forward play ends only once the whole-number part of the clock has passed the end frame: at 5
  // the last frame is still to be shown, at 6 the motion is over.
  m.Update(Identity());
  EXPECT_EQ(m.IsFinished(), 1);  // trunc(6) > 5
  m.SetReverse(0);               // the flag in force: nothing happens
  EXPECT_EQ(m.IsFinished(), 1);
  // A real change of direction clears the finished state and leaves the clock at 6, from where it
  // counts down.
  m.SetReverse(1);
  EXPECT_EQ(m.IsFinished(), 0);
  EXPECT_EQ(m.reverse, 1);
  for (int f = 0; f < 5; ++f) m.Update(Identity());  // 6 -> 1
  EXPECT_EQ(m.IsFinished(), 0);
  m.Update(Identity());  // 0: the start frame
  EXPECT_EQ(m.IsFinished(), 1);
  // The clock reads 0 as it did when the reverse play ended, but the model no longer counts as
  // finished.
  m.Restart();
  EXPECT_EQ(m.IsFinished(), 0);
  EXPECT_DOUBLE_EQ(m.GetClock(), 0.0);
  m.RewindToEnd();
  EXPECT_DOUBLE_EQ(m.GetClock(), 5.0);
}

TEST_F(PartsModelTest, ReverseWithAStartFrameEndsThere) {
  CPartsModel m;
  ASSERT_NO_FATAL_FAILURE(LoadTree(m));
  CAniData a;
  ASSERT_NO_FATAL_FAILURE(StartMotion(m, a, "t.ani", 3, 10, 4));
  // Puts the clock on the end frame 10, so the reverse play has the full range to run. It finishes
  // on reaching 4, the start frame, and not at 0.
  m.RewindToEnd();
  m.SetReverse(1);
  for (int f = 0; f < 5; ++f) m.Update(Identity());  // 10 -> 5
  EXPECT_EQ(m.IsFinished(), 0);
  m.Update(Identity());  // 4
  EXPECT_EQ(m.IsFinished(), 1);
}

TEST_F(PartsModelTest, CopiesShareGeometryAndStartAtTheStartFrame) {
  CPartsModel src;
  ASSERT_NO_FATAL_FAILURE(LoadTree(src));
  CAniData a;
  ASSERT_NO_FATAL_FAILURE(StartMotion(src, a, "t.ani", 3, 8, 3));
  CollisionShape shapes[2];
  testsupport::MakeSphere(shapes[0], 0, {0, 0, 0}, 1.0f, 1);
  testsupport::MakeSphere(shapes[1], 0, {0, 0, 0}, 1.0f, 1);
  ASSERT_EQ(src.AttachShapes(1, 1, &shapes[0]), 1);
  // Index -1 attaches to the model as a whole, and such a shape follows the placement alone,
  // without the parts' motion. Index 3 is one past the last part and is refused with 0.
  ASSERT_EQ(src.AttachShapes(-1, 1, &shapes[1]), 1);
  EXPECT_EQ(src.AttachShapes(3, 1, &shapes[0]), 0);
  for (int f = 0; f < 2; ++f) src.Update(Translation(1, 0, 0));
  CPartsModel copy;
  // The copy uses the root and link tables that `src` owns. `src` is declared first and is
  // therefore destroyed after the copy.
  copy.CopyFrom(src);
  EXPECT_EQ(copy.tables_owned, 0);
  EXPECT_EQ(copy.roots, src.roots);
  EXPECT_EQ(copy.GetParts()[1].mesh, src.GetParts()[1].mesh);
  // Parent and child pointers are set up anew inside the copy; pointing at the source's parts
  // would make the copy follow the source's motion.
  EXPECT_EQ(copy.GetParts()[1].GetParent(), &copy.GetParts()[0]);
  EXPECT_EQ(copy.GetParts()[0].children.size(), 2u);
  EXPECT_DOUBLE_EQ(copy.GetClock(), 3.0);
  // The copy moves none of the source's shapes.
  for (int f = 0; f < 6; ++f) copy.Update(Translation(50, 0, 0));
  EXPECT_FLOAT_EQ(shapes[0].current_matrix.m[3][0], src.GetParts()[1].world.m[3][0]);
  EXPECT_FLOAT_EQ(shapes[1].current_matrix.m[3][0], 1.0f);
  // The copy and its source, restarted together, finish together.
  src.Restart();
  for (int f = 0; f < 5; ++f) {
    src.Update(Identity());
    copy.Update(Identity());
  }
  copy.Restart();
  src.Restart();
  // From start frame 3 the sixth update brings the clock to 9, past the end frame 8, so seven
  // steps cover the finish and one step beyond it.
  ExpectFinishTogether(src, copy, 7);
  EXPECT_EQ(src.IsFinished(), 1);
}

TEST_F(PartsModelTest, AFreshCopyEndsWithItsSource) {
  CPartsModel src;
  ASSERT_NO_FATAL_FAILURE(LoadTree(src));
  CAniData a;
  ASSERT_NO_FATAL_FAILURE(StartMotion(src, a, "t.ani", 3, 8, 3));
  CPartsModel copy;
  copy.CopyFrom(src);  // both at the start frame 3
  ExpectFinishTogether(src, copy, 7);
  EXPECT_EQ(copy.IsFinished(), 1);
}

TEST_F(PartsModelTest, WholeModelShapesAndAllPartOperations) {
  CPartsModel m;
  ASSERT_NO_FATAL_FAILURE(LoadTree(m));
  CollisionShape s;
  testsupport::MakeSphere(s, 0, {0, 0, 0}, 1.0f, 1);
  ASSERT_EQ(m.AttachShapes(-1, 1, &s), 1);
  m.Update(Translation(1, 0, 0));
  // Placing the pose advances the shape like an update does: 2 becomes current and 1 previous. The
  // next call keeps that 1 while 3 becomes current, and SetWorldMatrix then moves 3 to previous.
  m.UpdatePose(Translation(2, 0, 0));
  EXPECT_FLOAT_EQ(s.previous_matrix.m[3][0], 1.0f);
  m.SetWorldMatrixKeepPrev(Translation(3, 0, 0));
  EXPECT_FLOAT_EQ(s.previous_matrix.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(s.current_matrix.m[3][0], 3.0f);
  m.SetWorldMatrix(Translation(4, 0, 0));
  EXPECT_FLOAT_EQ(s.previous_matrix.m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(m.GetParts()[2].world.m[3][0], 4.0f);

  ASSERT_EQ(m.SetVertexColour(0xFF102030u), 1);
  ASSERT_EQ(m.SetAlpha(7), 1);
  // SetAlpha replaces only the top byte of the vertex colour: 0xFF102030 with alpha 7 becomes
  // 0x07102030.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.GetParts()[i].mesh->vertices[2].colour, 0x07102030u) << i;
  const uint8_t mask[3] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) m.GetParts()[i].world = Identity();
  // The mask has one byte for each part, and a zero leaves that part's world matrix alone. The
  // matrices are set to identity beforehand so that a change shows.
  m.Rotate(0.0f, 0.5f, 0.0f, mask);
  EXPECT_TRUE(modeltest::SameMatrix(m.GetParts()[0].world, Identity()));
  EXPECT_FALSE(modeltest::SameMatrix(m.GetParts()[1].world, Identity()));
  m.SetBlendFrames(4);
  EXPECT_EQ(m.GetParts()[2].blend_frames, 4);
  m.ReleaseAttachments();
  m.Release();
  EXPECT_EQ(m.GetPartCount(), 0);
}

TEST_F(PartsModelTest, ASkinnedPairStitchesOnUpdate) {
  WriteFile("s.mod", testsupport::SkinnedPairMod2().Bytes());
  WriteFile("s.prt", PrtBuilder().Part("s.mod", 0).Part("s.mod", 1).Link(0, 1).Text());
  CPartsModel m;
  ASSERT_EQ(m.LoadPrt("s.prt"), 1);
  // No alert means that the child's joint set found its partner on the parent during the load.
  EXPECT_EQ(Alerts().size(), 0u);
  CAniData a;
  ASSERT_NO_FATAL_FAILURE(StartMotion(m, a, "s.ani", 2, 30));
  // The test makes no stitching call of its own: Update first places the child by the motion's y
  // offset of 1 and then joins the vertices.
  m.Update(Identity());
  // Child at (0, 1, 0) under the parent: its bottom corners (rest y 0 -> 1
  // in the parent) meet the parent's top ones (rest y 0.8) at 0.9.
  const CModelPart* p = m.GetParts();
  EXPECT_NEAR(p[0].mesh->vertices[1].y, 0.9f, 1e-6f);
  EXPECT_NEAR(p[0].mesh->vertices[2].y, 0.9f, 1e-6f);
  EXPECT_NEAR(p[1].mesh->vertices[0].y, -0.1f, 1e-6f);
  EXPECT_NEAR(p[1].mesh->vertices[3].y, -0.1f, 1e-6f);
}

TEST_F(PartsModelTest, OneMod2Layer) {
  CPartsModel m;
  ASSERT_EQ(m.LoadMod2("q.mod", 0), 1);
  EXPECT_EQ(m.GetPartCount(), 1);
  EXPECT_EQ(Roots(m), (std::vector<int32_t>{0}));
  // The failed load has already given up the part loaded before it, so the model ends empty and
  // does not keep the old layer.
  EXPECT_EQ(m.LoadMod2("q.mod", 2), 0);
  EXPECT_EQ(m.GetPartCount(), 0);
}

}  // namespace
