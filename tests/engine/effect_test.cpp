// Effects: loading by extension with the .cfg and .ani beside the model,
// lifetime and animation end unregistering, velocity and acceleration,
// billboard masks, rotation orders, facing the player, animation slots,
// copies that outlive their source, and broken companion files.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "assets/ani_data.h"
#include "assets/model_fixture.h"
#include "engine/effect.h"
#include "engine/task.h"
#include "support/ani_writer.h"
#include "support/effect_cfg_writer.h"
#include "support/mod2_writer.h"
#include "support/prt_writer.h"
#include "support/task_recorders.h"

namespace {

using modeltest::Chain;
using modeltest::RotX;
using modeltest::RotY;
using modeltest::RotZ;
using modeltest::SameMatrix;
using modeltest::Translation;
using testsupport::AniBuilder;
using testsupport::EffectCfgBuilder;
using testsupport::PrtBuilder;
using testsupport::WriteFile;

// Follows an effect from loading through registering, moving, copying and release. Init reads the
// model and then the .cfg and .ani of the same name beside it; registering with g_task restarts
// the effect, and Move advances it until it takes itself out of the list. The tests write these
// files into the test's folder and read the result from the effect's fields, its parts' world
// matrices and the alerts. g_task and g_inverse_view are shared by all effects, so the list is
// cleared around each test and motion has to be set after registering, which zeroes it.
constexpr const char* kBadExtension = "Effect::Init/ファイルの指定が間違っています。";
constexpr const char* kSlotOutOfRange = "Effect::LoadAnimation/規定の数を超えました。";
// Used both for a slot that holds nothing and for an index outside the slots; SetIndexAnimation
// makes no difference between the two.
constexpr const char* kEmptySlot =
    "Effect::SetIndexAnimation/初期化されていないアニメーションがセットされようとしました。";

class EffectTest : public modeltest::ModelTest {
 protected:
  void SetUp() override {
    // The task list is global and holds pointers to effects, so it must not carry entries over
    // from one test to the next.
    g_task.Clear();
    ModelTest::SetUp();
    // The one quad that WriteModel refers to for every part; without it no model written by that
    // helper would load.
    WriteFile("q.mod", testsupport::OneLayer(testsupport::QuadLayer()).Bytes());
  }
  void TearDown() override {
    g_task.Clear();
    ModelTest::TearDown();
  }

  // A PRT model of n unlinked quads.
  static void WriteModel(const std::string& path, int parts = 4) {
    PrtBuilder b;
    // The number after the file name picks the layer of the .mod, here the only one, layer 0.
    for (int i = 0; i < parts; ++i) b.Part("q.mod", 0);
    WriteFile(path, b.Text());
  }
  // A still animation of n parts from `start` to `end`.
  static void WriteAni(const std::string& path, int parts, int start, int end) {
    // The number of parts has to equal that of the model the animation is played on, or loading it
    // through the effect fails.
    WriteFile(path, AniBuilder(parts).Frames(start, end).Bytes());
  }
  // Moves the registered effect up to `limit` times; the Move after which it
  // was no longer registered (0: still registered after all of them).
  static int MovesUntilUnregistered(Effect& e, int limit) {
    // Registration is looked at after each Move, so the result counts the Move that ended the
    // effect. For a still registered effect the answer is 0, which no real Move number can be.
    for (int n = 1; n <= limit; ++n) {
      EXPECT_EQ(e.Move(), 1);
      if (!e.registered) return n;
    }
    return 0;
  }
};

// ---- lifetime and motion -------------------------------------------------------

TEST_F(EffectTest, UnregistersOnceItsLifetimeOrItsAnimationIsOver) {
  WriteModel("plain.pty");
  WriteModel("anim.pty");
  WriteAni("anim.ani", 4, 0, 10);  // non-looping, ends at frame 10
  struct Case {
    const char* model;
    float lifetime;
    int unregistered_at;  // 0: still registered after 60 moves
  };
  // Without an animation, 30 moves bring the age to 30, which is not above a lifetime of 30, and
  // move 31 ends it. With the animation and no positive lifetime, the clock stands at 10 after ten
  // moves and passes the end in the next. A lifetime of 5 ends the effect at move 6, before the
  // animation is over.
  const Case cases[] = {
      {"plain.pty", 30.0f, 31},  // age 31 > 30, the comparison strict
      {"plain.pty", 0.0f, 0},    // no animation: only its owner removes it
      {"anim.pty", 0.0f, 11},    // the clock passes frame 10 in the 11th Move
      {"anim.pty", -1.0f, 11},   // a negative lifetime counts as none
      {"anim.pty", 5.0f, 6},     // a lifetime decides even with an animation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " lifetime " + std::to_string(c.lifetime));
    Effect e;
    ASSERT_EQ(e.Init(c.model, 0), 1);
    e.lifetime = c.lifetime;
    ASSERT_EQ(g_task.SetTask(&e), 1);
    EXPECT_EQ(MovesUntilUnregistered(e, 60), c.unregistered_at);
    // 6 is the task type of effects, so the effect itself is the first entry of that type as long
    // as it is registered.
    EXPECT_EQ(g_task.First(6), c.unregistered_at ? nullptr : &e);
    if (c.unregistered_at) {
      // The age grows by one with each Move, so it equals the number of moves made.
      EXPECT_FLOAT_EQ(e.age, static_cast<float>(c.unregistered_at));
    }
    // The effect lives only for this pass of the loop, so one that is still registered has to
    // leave the list before it is destroyed.
    g_task.RemoveTask(&e);
  }
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(EffectTest, RisesBySlowingStepsAndFallsBack) {
  WriteModel("plain.pty");
  Effect e;
  ASSERT_EQ(e.Init("plain.pty", 0), 1);
  ASSERT_EQ(g_task.SetTask(&e), 1);
  // Set after SetTask, because registering zeroes velocity and acceleration.
  e.velocity = {0.0f, 0.1f, 0.0f};
  e.acceleration = {0.0f, -0.01f, 0.0f};
  // The velocity is added after the acceleration; at move 10 it is (about)
  // zero and the effect holds still.
  const float expected[] = {0.09f, 0.08f, 0.07f, 0.06f, 0.05f, 0.04f, 0.03f,
                            0.02f, 0.01f, 0.0f,  -0.01f, -0.02f, -0.03f};
  float y = e.position.y;
  for (size_t k = 0; k < std::size(expected); ++k) {
    ASSERT_EQ(e.Move(), 1);
    EXPECT_NEAR(e.position.y - y, expected[k], 1e-5f) << "move " << k + 1;
    // The world matrix is rebuilt within the same Move and is not one step behind the position.
    EXPECT_FLOAT_EQ(e.world.m[3][1], e.position.y) << "move " << k + 1;
    y = e.position.y;
  }
  EXPECT_FLOAT_EQ(e.position.x, 0.0f);
  EXPECT_FLOAT_EQ(e.position.z, 0.0f);
  EXPECT_LT(e.position.y, 0.40f);  // 0.45 at the top, coming down again
}

TEST_F(EffectTest, RegisteringRestartsItAndSoDoesRegisteringAgain) {
  WriteModel("late.pty");
  WriteAni("late.ani", 4, 3, 10);
  Effect e;
  ASSERT_EQ(e.Init("late.pty", 0), 1);
  e.velocity = {1.0f, 2.0f, 3.0f};  // set before registering: zeroed by it
  ASSERT_EQ(g_task.SetTask(&e), 1);
  EXPECT_FLOAT_EQ(e.velocity.y, 0.0f);
  for (int n = 0; n < 5; ++n) ASSERT_EQ(e.Move(), 1);
  EXPECT_FLOAT_EQ(e.age, 5.0f);
  // The clock starts at the animation's first frame, 3, and not at zero: 3 + 5 moves = 8.
  EXPECT_DOUBLE_EQ(e.parts_model->GetClock(), 8.0);

  g_task.RemoveTask(&e);
  e.velocity = {0.5f, 0.5f, 0.5f};
  e.acceleration = {0.1f, 0.1f, 0.1f};
  // Registering again winds everything back: the age to 0, the clock to frame 3, and the motion
  // set just before to zero. An effect can therefore be kept and shown many times.
  ASSERT_EQ(g_task.SetTask(&e), 1);
  EXPECT_EQ(e.state, 0);
  EXPECT_FLOAT_EQ(e.age, 0.0f);
  EXPECT_DOUBLE_EQ(e.parts_model->GetClock(), 3.0);
  EXPECT_EQ(e.velocity.x + e.velocity.y + e.velocity.z, 0.0f);
  EXPECT_EQ(e.acceleration.x + e.acceleration.y + e.acceleration.z, 0.0f);

  // Frames 3..10: the clock passes 10 in the 8th Move, each time it is shown.
  EXPECT_EQ(MovesUntilUnregistered(e, 30), 8);
  // No RemoveTask is needed here, since the last Move has already taken the effect out of the
  // list.
  ASSERT_EQ(g_task.SetTask(&e), 1);
  // The animation had run past its end; a clock that was not wound back would end the effect again
  // at its first Move.
  EXPECT_EQ(e.IsAnimationEnd(), 0);
  EXPECT_EQ(MovesUntilUnregistered(e, 30), 8);
}

// ---- loading ---------------------------------------------------------------------

TEST_F(EffectTest, CfgKeysGiveBillboardMaskAndTranslucency) {
  WriteModel("cfg.pty");
  using Mask = std::vector<uint8_t>;
  struct Case {
    const char* name;
    EffectCfgBuilder cfg;
    uint8_t billboard;
    Mask mask;  // empty: none
    uint8_t translucent, alpha_mode;
  };
  // A mask exists only when billboarding is on and has one entry per part; #NOBILLBOARD2 clears
  // entry 2 and gives {1, 1, 0, 1}. The presence of a key is what counts for the billboard keys,
  // so a value of 0 still switches on. The alpha key makes the effect translucent whatever its
  // number, which is stored unchecked, or as 0 when it is left out.
  const Case cases[] = {
      {"bare billboard, part 2 left out", EffectCfgBuilder().Key("#BILLBOARD").Key("#NOBILLBOARD2"), 1, {1, 1, 0, 1}, 0, 0},
      {"billboard value unused", EffectCfgBuilder().Key("#BILLBOARD", 0).Key("#NOBILLBOARD0", 1), 1, {0, 1, 1, 1}, 0, 0},
      {"lookups in any order, CR LF",
       EffectCfgBuilder().Key("#ALPHABREND", 2).Key("#NOBILLBOARD3").Comment(" effect").Key("#BILLBOARD").CrLf(), 1,
       {1, 1, 1, 0}, 1, 2},
      {"alpha mode 3", EffectCfgBuilder().Key("#ALPHABREND", 3), 0, {}, 1, 3},
      {"bare alpha key: mode 0", EffectCfgBuilder().Key("#ALPHABREND"), 0, {}, 1, 0},
      {"mode 9 stored as is", EffectCfgBuilder().Key("#ALPHABREND", 9), 0, {}, 1, 9},
      {"longer key is another key", EffectCfgBuilder().Key("#BILLBOARDX").Key("#NOBILLBOARD1"), 0, {}, 0, 0},
      {"comment line", EffectCfgBuilder().Comment("#BILLBOARD").Raw(";#ALPHABREND 3"), 0, {}, 0, 0},
      {"lower case", EffectCfgBuilder().Key("#billboard").Key("#alphabrend", 1), 0, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is written anew for each case under the name that belongs to cfg.pty, which is how
    // Init finds it.
    WriteFile("cfg.cfg", c.cfg.Text());
    ClearAlerts();
    Effect e;
    ASSERT_EQ(e.Init("cfg.pty", 0), 1);
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(e.billboard, c.billboard);
    // An absent mask is compared as an empty one, so a mask created without need fails the cases
    // that expect none.
    EXPECT_EQ(e.billboard_mask ? *e.billboard_mask : Mask{}, c.mask);
    EXPECT_EQ(e.translucent, c.translucent);
    EXPECT_EQ(e.alpha_mode, c.alpha_mode);
  }
}

TEST_F(EffectTest, MaskedPartsFaceTheCameraWhileUpdatePoseTurnsThemAll) {
  WriteModel("bb.pty");
  WriteFile("bb.cfg", EffectCfgBuilder().Key("#BILLBOARD").Key("#NOBILLBOARD2").Text());
  // Billboarded parts take their turn from this matrix, so the expected matrix is the same
  // rotation followed by the effect's place.
  g_inverse_view = RotY(0.7f);
  Effect e;
  ASSERT_EQ(e.Init("bb.pty", 0), 1);
  ASSERT_EQ(g_task.SetTask(&e), 1);
  const Mat4 place = Translation(1.0f, 2.0f, 3.0f);
  e.SetPoint(1.0f, 2.0f, 3.0f);
  const Mat4 facing = Chain({RotY(0.7f), place});
  // One flag per part says whether the part should carry the camera's turn or only the effect's
  // placement. Part 2 is the one the .cfg leaves out.
  auto check = [&](const char* what, const std::vector<bool>& turned) {
    SCOPED_TRACE(what);
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(SameMatrix(e.parts_model->GetParts()[i].world, turned[i] ? facing : place)) << "part " << i;
  };
  ASSERT_EQ(e.Move(), 1);
  check("Move", {true, true, false, true});
  // UpdatePose takes no account of the mask, so part 2 is turned as well. A caller that poses the
  // effect this way needs RefreshBillboard afterwards to put the masked part back.
  e.UpdatePose();
  check("UpdatePose", {true, true, true, true});
  e.RefreshBillboard();
  check("RefreshBillboard", {true, true, false, true});
}

TEST_F(EffectTest, AMaskShorterThanTheModelTurnsEveryPart) {
  // Loaded again over an effect whose mask was made for two parts, a model
  // of four without a .cfg keeps billboarding on and turns all of them
  // rather than reading past the mask.
  WriteModel("two.pty", 2);
  WriteFile("two.cfg", EffectCfgBuilder().Key("#BILLBOARD").Key("#NOBILLBOARD0").Text());
  WriteModel("four.pty", 4);
  g_inverse_view = RotY(0.7f);
  Effect e;
  ASSERT_EQ(e.Init("two.pty", 0), 1);
  ASSERT_EQ(e.Init("four.pty", 0), 1);
  // The second Init found no .cfg and left the two-entry mask in place, while the model now has
  // four parts.
  ASSERT_EQ(e.billboard_mask->size(), 2u);
  ASSERT_EQ(e.Move(), 1);
  // Part 0 is turned too, although the old mask {0, 1} would have kept it still: a mask that does
  // not cover the model is ignored as a whole. The effect stands at the origin, so the rotation
  // alone is expected.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameMatrix(e.parts_model->GetParts()[i].world, RotY(0.7f))) << "part " << i;
}

TEST_F(EffectTest, RefusesOtherExtensionsAndShortPaths) {
  WriteModel("fx.PTY");
  WriteModel("fx.prt");
  // The extension is compared with its case, so .PTY is refused even though the file exists. Paths
  // too short to hold an extension, and a null one, must end in the same message instead of being
  // read.
  const char* paths[] = {"fx.PTY", "fx.prt", "ab", "", nullptr};
  for (const char* p : paths) {
    SCOPED_TRACE(p ? p : "(null)");
    ClearAlerts();
    Effect e;
    EXPECT_EQ(e.Init(p, 1), 0);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{kBadExtension}));
    EXPECT_EQ(e.parts_model, nullptr);
    // The order passed to Init is kept although the load was refused.
    EXPECT_EQ(e.rotation_order, 1);
  }
}

TEST_F(EffectTest, ModelsOfBothKindsComeOutWhite) {
  testsupport::Mod2Builder two;
  // Layer 0 is a quad with 4 vertices and layer 1 a cube with 24, four for each of six faces, so
  // the vertex count tells which layer a part received.
  two.layers = {testsupport::QuadLayer(1.0f, 0x80102030u), testsupport::CubeLayer(1.0f, 0xFF00FF00u)};
  WriteFile("c.mod", two.Bytes());
  // The parts name the layers in reverse, 1 and then 0, hence the counts {24, 4}. A direct .mod
  // path takes only layer 0, hence {4}.
  WriteFile("c.pty", PrtBuilder().Part("c.mod", 1).Part("c.mod", 0).Text());
  struct Case {
    const char* path;
    std::vector<int> vertex_counts;  // per part
  };
  const Case cases[] = {{"c.mod", {4}}, {"c.pty", {24, 4}}};  // a .mod effect is layer 0
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Effect e;
    ASSERT_EQ(e.Init(c.path, 0), 1);
    ASSERT_EQ(e.parts_model->GetPartCount(), static_cast<int>(c.vertex_counts.size()));
    for (size_t i = 0; i < c.vertex_counts.size(); ++i) {
      const CMeshBuffer& mesh = *e.parts_model->GetParts()[i].mesh;
      ASSERT_EQ(mesh.vertex_count, c.vertex_counts[i]);
      // The mesh still remembers the colour from the file in base_colours, so the white found in
      // the vertices was put there on loading.
      EXPECT_NE(mesh.base_colours[0], 0xFFFFFFFFu);  // the file's colour was not white
      for (const MeshVertex& v : mesh.vertices) EXPECT_EQ(v.colour, 0xFFFFFFFFu) << "part " << i;
    }
  }
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(EffectTest, BrokenCompanionFilesFailInitKeepingTheModel) {
  struct Case {
    const char* name;
    std::function<void()> prepare;  // writes or breaks fx.cfg / fx.ani
    std::string alert;
  };
  const Case cases[] = {
      {"ani not an ANI file", [] { WriteFile("fx.ani", AniBuilder(4).Magic("XXXX").Frames(0, 5).Bytes()); },
       "このファイルはANIファイルではありません。"},
      {"ani of two parts", [] { WriteFile("fx.ani", AniBuilder(2).Frames(0, 5).Bytes()); },
       "指定されたアニメーションとパーツの数が違います。"},
      {"cfg that cannot be opened",
       [] {
         WriteFile("fx.cfg", EffectCfgBuilder().Key("#BILLBOARD").Text());
         // The file does exist, but opening it fails. That is an error, whereas an effect with no
         // .cfg beside it loads normally.
         testsupport::Headless().files.FailOpen("fx.cfg", plat::OpenMode::ReadText);
       },
       "fx.cfgが見つかりません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening failures and companion files left by the case before are removed first, so that each
    // case breaks one thing only.
    testsupport::Headless().files.Reset();
    std::remove("fx.ani");
    std::remove("fx.cfg");
    WriteModel("fx.pty");
    c.prepare();
    ClearAlerts();
    Effect e;
    EXPECT_EQ(e.Init("fx.pty", 0), 0);
    ASSERT_EQ(Alerts().size(), 1u);
    // Only part of the text is compared, since the message may carry more around it.
    EXPECT_NE(Alerts()[0].find(c.alert), std::string::npos) << Alerts()[0];
    // Init answers 0, yet the model read before the companion files stays. A caller must not take
    // the failure to mean that the effect is empty.
    ASSERT_NE(e.parts_model, nullptr);
    EXPECT_EQ(e.parts_model->GetPartCount(), 4);
    EXPECT_EQ(e.animations[0], nullptr);
    EXPECT_EQ(e.parts_model->animation_on, 0);
    EXPECT_EQ(e.Move(), 1);  // the model stays usable
  }
}

// ---- placement -------------------------------------------------------------------

TEST_F(EffectTest, RotationOrdersAndACopyThatBuildsItsOwn) {
  WriteModel("plain.pty");
  Effect a;
  ASSERT_EQ(a.Init("plain.pty", 1), 1);
  a.SetRotation(0.1f, 1.0f, 0.2f);
  a.SetPoint(1.0f, 2.0f, 3.0f);
  const Mat4 t = Translation(1.0f, 2.0f, 3.0f);
  // The factors apply from left to right, with the translation last so that it is not turned.
  // Order 1 turns about y first, then z and x; order 0 turns about z, x and then y.
  const Mat4 order1 = Chain({RotY(1.0f), RotZ(0.2f), RotX(0.1f), t});
  const Mat4 order0 = Chain({RotZ(0.2f), RotX(0.1f), RotY(1.0f), t});
  // Guards the test itself: with angles that gave the same matrix both ways, the checks below
  // could not tell the orders apart.
  ASSERT_FALSE(SameMatrix(order0, order1));
  EXPECT_TRUE(SameMatrix(a.world, order1));

  Effect b;
  b.CopyFrom(a);
  // CopyFrom does not take over the rotation order. The copied matrix therefore stays right only
  // until the next UpdateMatrix, which builds it in the copy's own order.
  EXPECT_EQ(b.rotation_order, 0);
  EXPECT_TRUE(SameMatrix(b.world, order1));  // the matrix copied as it was
  b.UpdateMatrix();
  EXPECT_TRUE(SameMatrix(b.world, order0));

  // MultiplyMatrix puts the factor in front of the world matrix.
  Mat4 s;
  plat::MatScaling(s, 2.0f, 1.0f, 1.0f);
  // In front of the world matrix the scale acts along the model's own x axis, before the rotation;
  // placed behind, it would stretch the world position too.
  b.MultiplyMatrix(s);
  EXPECT_TRUE(SameMatrix(b.world, Chain({s, order0})));
}

TEST_F(EffectTest, FacesThePlayerAboutYAndWithoutOneStaysAsItIs) {
  WriteModel("plain.pty");
  testsupport::CallLog log;
  // The object is registered with task type 3, and this is where FacePlayer finds the position to
  // face.
  testsupport::RecordingObject player(&log, "player", 3);
  ASSERT_EQ(g_task.SetTask(&player), 1);
  struct Case {
    plat::Vec3 effect, player;
    float y;
  };
  // The expected angle equals -pi/2 - atan2(dz, dx), with dx and dz running from the effect to the
  // player. For (1, 1) that is -pi/2 - pi/4 = -2.356, for (0, 1) it is -pi, and for (-1, 0) it is
  // -3 pi/2 = -4.712. The last lies below -pi, so the angle is not wrapped into one turn.
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 1}, -2.3561945f},
      {{1, 0, 0}, {1, 0, 1}, -3.1415927f},
      {{0, 5, 0}, {-1, -3, 0}, -4.712389f},  // heights play no part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    player.position = c.player;
    Effect e;
    ASSERT_EQ(e.Init("plain.pty", 0), 1);
    // The 9 about y is there to be replaced, while the turns about x and z have to survive.
    e.SetRotation(0.25f, 9.0f, -0.5f);
    e.SetPoint(c.effect);
    e.FacePlayer();
    EXPECT_NEAR(e.rotation.y, c.y, 1e-6f);
    EXPECT_FLOAT_EQ(e.rotation.x, 0.25f);
    EXPECT_FLOAT_EQ(e.rotation.z, -0.5f);
    EXPECT_TRUE(SameMatrix(
        e.world, Chain({RotZ(-0.5f), RotX(0.25f), RotY(c.y), Translation(c.effect.x, c.effect.y, c.effect.z)})));
  }

  // From here on the list has no player; the matrix must then stay the same to the last bit, hence
  // the tolerance of zero.
  g_task.RemoveTask(&player);
  Effect e;
  ASSERT_EQ(e.Init("plain.pty", 0), 1);
  e.SetRotation(0.1f, 0.3f, 0.2f);
  const Mat4 before = e.world;
  e.FacePlayer();
  EXPECT_FLOAT_EQ(e.rotation.y, 0.3f);
  EXPECT_TRUE(SameMatrix(e.world, before, 0.0f));
}

// ---- animation slots and copies --------------------------------------------------

TEST_F(EffectTest, SlotsOutsideTheTwoAndEmptySlotsAreRefusedChangingNothing) {
  WriteModel("anim.pty");
  WriteAni("anim.ani", 4, 0, 10);
  WriteAni("other.ani", 4, 2, 20);
  Effect e;
  ASSERT_EQ(e.Init("anim.pty", 0), 1);
  // Three moves bring the clock to 3, so a refused call that restarted the animation would be
  // seen.
  for (int n = 0; n < 3; ++n) ASSERT_EQ(e.Move(), 1);
  const CAniData* slot0 = e.animations[0].get();
  ASSERT_NE(slot0, nullptr);
  // A successful LoadAnimation sets this flag to 1, so clearing it first shows whether a refused
  // call got that far.
  e.owns_resources = 0;
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* alert;
  };
  const Case cases[] = {
      {"LoadAnimation(2)", [&] { EXPECT_EQ(e.LoadAnimation(2, "other.ani"), 0); }, kSlotOutOfRange},
      {"LoadAnimation(-1)", [&] { EXPECT_EQ(e.LoadAnimation(-1, "other.ani"), 0); }, kSlotOutOfRange},
      {"SetIndexAnimation(1) empty", [&] { e.SetIndexAnimation(1); }, kEmptySlot},
      {"SetIndexAnimation(2)", [&] { e.SetIndexAnimation(2); }, kEmptySlot},
      {"SetIndexAnimation(-1)", [&] { e.SetIndexAnimation(-1); }, kEmptySlot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearAlerts();
    c.call();
    EXPECT_EQ(Alerts(), (std::vector<std::string>{c.alert}));
    EXPECT_EQ(e.animations[0].get(), slot0);
    EXPECT_EQ(e.animations[1], nullptr);
    EXPECT_DOUBLE_EQ(e.parts_model->GetClock(), 3.0);
    EXPECT_EQ(e.parts_model->end_frame, 10);
    EXPECT_EQ(e.owns_resources, 0);
  }

  // A broken file leaves the slot as it was; a good one fills it.
  WriteFile("bad.ani", "ANIF");
  ClearAlerts();
  EXPECT_EQ(e.LoadAnimation(0, "bad.ani"), 0);
  EXPECT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(e.animations[0].get(), slot0);
  // Loading fills slot 1 without playing it. SetIndexAnimation then makes the switch, which brings
  // the end frame 20 and sets the clock to that animation's first frame, 2.
  ASSERT_EQ(e.LoadAnimation(1, "other.ani"), 1);
  EXPECT_EQ(e.owns_resources, 1);
  e.SetIndexAnimation(1);
  EXPECT_EQ(e.parts_model->end_frame, 20);
  EXPECT_DOUBLE_EQ(e.parts_model->GetClock(), 2.0);
  // Still the one alert of the broken file, so the good load and the switch reported nothing.
  EXPECT_EQ(Alerts().size(), 1u);
}

TEST_F(EffectTest, CopyTakesTheSourcesSlotsAndKeepsItsOwnWhereTheSourceHasNone) {
  WriteModel("anim.pty");
  WriteAni("anim.ani", 4, 0, 10);
  WriteAni("own.ani", 4, 0, 40);
  WriteAni("other.ani", 4, 0, 30);
  Effect src;
  ASSERT_EQ(src.Init("anim.pty", 0), 1);
  src.lifetime = 12.0f;
  src.velocity = {0.0f, 0.5f, 0.0f};
  src.acceleration = {0.0f, -0.1f, 0.0f};
  src.billboard = 1;
  src.billboard_mask = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 0, 1, 1});
  src.age = 7.0f;

  Effect dst;
  // The slots can be filled before the effect has any model; the copy brings the model later.
  ASSERT_EQ(dst.LoadAnimation(0, "own.ani"), 1);
  ASSERT_EQ(dst.LoadAnimation(1, "own.ani"), 1);
  const CAniData* own1 = dst.animations[1].get();
  dst.rotation_order = 1;
  // Different from the source's age of 7, so the 0 after copying can come from neither effect: a
  // copy starts its life anew.
  dst.age = 4.0f;
  dst.CopyFrom(src);
  // The pointers are equal, so the copy shares the animation data with the source and does not
  // duplicate it.
  EXPECT_EQ(dst.animations[0], src.animations[0]);  // shared
  EXPECT_EQ(dst.animations[1].get(), own1);          // the source had none
  EXPECT_EQ(dst.parts_model->end_frame, 10);         // slot 0 plays
  EXPECT_EQ(dst.parts_model->animation_on, 1);
  EXPECT_FLOAT_EQ(dst.lifetime, 12.0f);
  EXPECT_FLOAT_EQ(dst.velocity.y, 0.5f);
  EXPECT_FLOAT_EQ(dst.acceleration.y, -0.1f);
  EXPECT_EQ(dst.billboard, 1);
  EXPECT_EQ(dst.billboard_mask, src.billboard_mask);
  EXPECT_FLOAT_EQ(dst.age, 0.0f);
  // The target's own order survives, which matches the fresh copy elsewhere that ends up with
  // order 0.
  EXPECT_EQ(dst.rotation_order, 1);
  // The copy is marked as not owning, although its slot 1 still holds an animation that it loaded
  // itself.
  EXPECT_EQ(dst.owns_resources, 0);
  EXPECT_EQ(dst.task_type, 6);

  ASSERT_EQ(src.LoadAnimation(1, "other.ani"), 1);
  // The source now has a second animation, so this time the target's own one in slot 1 is
  // replaced.
  dst.CopyFrom(src);
  EXPECT_EQ(dst.animations[1], src.animations[1]);
}

TEST_F(EffectTest, ACopyKeepsWorkingAfterItsSourceIsGone) {
  WriteModel("bb.pty");
  WriteAni("bb.ani", 4, 0, 10);
  WriteFile("bb.cfg", EffectCfgBuilder().Key("#BILLBOARD").Key("#NOBILLBOARD1").Text());
  g_inverse_view = RotY(0.3f);
  auto src = std::make_unique<Effect>();
  ASSERT_EQ(src->Init("bb.pty", 0), 1);
  Effect copy;
  copy.CopyFrom(*src);
  // Release empties the source's pointers, and the reset afterwards destroys the object itself, so
  // the copy can no longer lean on either.
  src->Release();
  EXPECT_EQ(src->parts_model, nullptr);
  EXPECT_EQ(src->animations[0], nullptr);
  EXPECT_EQ(src->billboard_mask, nullptr);
  src.reset();

  // The copy is the last owner of the animation, so the data lives exactly as long as the copy
  // needs it.
  EXPECT_EQ(copy.animations[0].use_count(), 1);
  ASSERT_NE(copy.billboard_mask, nullptr);
  EXPECT_EQ(*copy.billboard_mask, (std::vector<uint8_t>{1, 0, 1, 1}));
  ASSERT_EQ(g_task.SetTask(&copy), 1);
  for (int n = 0; n < 3; ++n) ASSERT_EQ(copy.Move(), 1);
  BeginFrame();
  EXPECT_EQ(copy.Draw(), 1);
  EndFrame();
  // Frames 0 to 10 end in the 11th Move, as for an effect loaded directly; three have been made
  // already, which leaves 8.
  EXPECT_EQ(MovesUntilUnregistered(copy, 30), 8);  // 11 moves in all
  EXPECT_TRUE(Alerts().empty());
  EXPECT_TRUE(Gpu().faults.empty());
}

TEST_F(EffectTest, FreshAndReleasedEffectsHoldNothingAndDoNothing) {
  WriteModel("anim.pty");
  WriteAni("anim.ani", 4, 0, 10);
  Effect e;
  // Run on a fresh effect and again after Release, so both states must look alike and accept the
  // same calls.
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(e.task_type, 6);
    EXPECT_EQ(e.state, -1);
    EXPECT_EQ(e.parts_model, nullptr);
    EXPECT_EQ(e.animations[0], nullptr);
    EXPECT_EQ(e.billboard_mask, nullptr);
    EXPECT_EQ(e.rotation_order, 0);
    // Nothing reaches a model that is not there.
    e.SetState(0);
    e.UpdatePose();
    // Switched on for the next two calls, so that the billboard path is entered with neither a
    // model nor a mask.
    e.billboard = 1;
    e.RefreshBillboard();
    EXPECT_EQ(e.Move(), 1);
    e.billboard = 0;
  };
  check("fresh");
  // Loaded with rotation order 1, so the 0 checked after Release shows that it was reset.
  ASSERT_EQ(e.Init("anim.pty", 1), 1);
  e.Release();
  check("released");
}

}  // namespace
