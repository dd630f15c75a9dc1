// The game-object base: members after Clear, the base behaviours, contacts,
// volume walks, the ownership and sweep of installed volumes, and the ground
// probe that places shadows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/collision_shape.h"
#include "engine/task_object.h"
#include "engine/vector3.h"
#include "support/headless_env.h"
#include "support/make_sphere.h"
#include "support/task_recorders.h"
#include "support/temp_dir.h"
#include "support/vec_checks.h"

namespace {

using testsupport::Alerts;
using testsupport::CallLog;
using testsupport::ExpectVec;
using testsupport::Headless;
using testsupport::MakeSphere;
using testsupport::PlaceAt;
using testsupport::RecordingObject;

// A shape that counts its destructions, to see an owned shape freed.
struct CountedShape : CollisionShape {
  explicit CountedShape(int* counter) : counter(counter) {}
  // Runs as a virtual destructor, so deleting the shape through a plain CollisionShape pointer is
  // counted as well. The counter belongs to the test and must outlive the shape.
  ~CountedShape() override { ++*counter; }
  int* counter;
};

class TaskObjectTest : public testsupport::TempDirTest {
 protected:
  // GoogleTest builds a new fixture for each test, so the log starts out empty. As a fixture
  // member it also outlives the recorders that the test bodies create on the stack.
  CallLog log;
};

// The set-up gives members values that differ from the ones expected later, so a member that Clear
// skipped would show up. A new member of the class needs a line in both halves.
TEST_F(TaskObjectTest, ClearResetsAllButTheUnresetMembers) {
  RecordingObject o(&log, "o", 2);
  CollisionShape borrowed;
  MakeSphere(borrowed, 0, {0, 0, 0}, 1.0f, 0);
  o.prev = o.next = &o;
  o.registered = o.moved = o.bsp_excluded = 1;
  o.rotation = {1, 2, 3};
  o.owns_resources = 0;
  o.translucent = 1;
  o.active = 2;
  o.alpha_mode = 3;
  o.state = 9;
  o.collides = 1;
  // The object does not own its volumes at this point, so it stores this very pointer and makes no
  // copy. Clear then has only a pointer to drop, and the shape stays with the test.
  o.SetBaseCollision(&borrowed);
  o.volume_cursor = 4;
  o.hit_count = 2;
  o.hits[0].time = 5.0f;
  o.retest_limit = 1;
  o.casts_shadow = o.probe_every_frame = 1;
  o.probe_length = 3.0f;
  o.ground_tilt = {1, 1, 1};
  o.ground_offset = -2.0f;
  o.AddContact({0, 1, 0}, &o);
  o.owner_keeps = 1;
  o.view_depth = 7.0f;
  o.leaves[0] = 11;
  o.leaf_count = 1;

  o.Clear();
  EXPECT_EQ(o.task_type, 0);
  EXPECT_EQ(o.prev, nullptr);
  EXPECT_EQ(o.next, nullptr);
  // These flags hold 0 or 1, so a sum of 0 proves that none of them is still set.
  EXPECT_EQ(o.registered + o.moved + o.bsp_excluded, 0);
  ExpectVec(o.rotation, 0, 0, 0);
  EXPECT_EQ(o.owns_resources, 1);
  EXPECT_EQ(o.translucent, 0);
  EXPECT_EQ(o.is_col_auto_delete, 0);
  // Zero is not the universal default: a cleared object is active, owns its resources and has a
  // probe length of 10.
  EXPECT_EQ(o.active, 1);
  EXPECT_EQ(o.alpha_mode, 0);
  EXPECT_EQ(o.state, 0);
  EXPECT_EQ(o.collides, 0);
  EXPECT_EQ(o.volume_count, 0);
  EXPECT_EQ(o.volume_cursor, 0);
  EXPECT_EQ(o.volumes, nullptr);
  EXPECT_EQ(o.base_sphere, nullptr);
  EXPECT_EQ(o.hit_count, 0);
  // Clear leaves 0 here, not the 10000 that a newly constructed HitRecord starts with, as the
  // checks at the end show. Code that looks for the earliest hit must therefore go by hit_count
  // and not by the time in an unused slot.
  EXPECT_EQ(o.hits[0].time, 0.0f);
  EXPECT_EQ(o.retest_limit, 0);
  EXPECT_EQ(o.casts_shadow + o.probe_every_frame, 0);
  EXPECT_EQ(o.probe_length, 10.0f);
  ExpectVec(o.ground_tilt, 0, 0, 0);
  EXPECT_EQ(o.ground_offset, 0.0f);
  EXPECT_EQ(o.contact_count, 0);
  ExpectVec(o.contact_normals[0], 0, 0, 0);
  EXPECT_EQ(o.owner_keeps, 0);
  // Not reset by Clear.
  EXPECT_EQ(o.view_depth, 7.0f);
  // AddContact stored this pointer. Clear zeroes the count and the normal but keeps the pointer,
  // so a slot means something only while its index is below contact_count.
  EXPECT_EQ(o.contact_objects[0], &o);
  EXPECT_EQ(o.leaves[0], 11);
  EXPECT_EQ(o.leaf_count, 1);
  // A fresh record of the hit list.
  const HitRecord fresh;
  EXPECT_EQ(fresh.time, 10000.0f);
  EXPECT_EQ(fresh.group, -1);
  EXPECT_EQ(fresh.face, -1);
  EXPECT_EQ(fresh.plane_d, 0.0f);
  ExpectVec(fresh.hit_normal, 0, 0, 0);
}

TEST_F(TaskObjectTest, BaseOperationsThatAreNotSupportedReportAndChangeNothing) {
  // Reaches the base class's own operations (the double overrides SetPoint).
  struct Plain : TaskObject {
    // Move and Draw are the only overrides, so the other calls below end in TaskObject itself.
    int Move() override { return 1; }
    int Draw() override { return 1; }
  } o;
  // Written directly because SetPoint is one of the refused operations. The start differs from the
  // (4, 5, 6) passed below, so a SetPoint that reported and still moved the object would fail.
  o.position = {1, 2, 3};
  const struct {
    const char* name;
    // The lambdas capture nothing and so convert to this plain function pointer, which lets one
    // table hold calls with different arguments.
    void (*call)(TaskObject&);
    const char* text;
  } cases[] = {
      {"SetPoint of three floats", [](TaskObject& t) { t.SetPoint(4, 5, 6); }, "TaskObject::SetPointは無効です。"},
      {"SetPoint of a vector", [](TaskObject& t) { t.SetPoint(Vec3{4, 5, 6}); }, "TaskObject::SetPointは無効です。"},
      {"SetRotation of three floats", [](TaskObject& t) { t.SetRotation(1, 1, 1); },
       "TaskObject::SetRotationは無効です。"},
      {"SetRotation of a vector", [](TaskObject& t) { t.SetRotation(Vec3{1, 1, 1}); },
       "TaskObject::SetRotationは無効です。"},
      {"UpdatePose", [](TaskObject& t) { t.UpdatePose(); }, "TaskObjectではこのメソッドは使えません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The alerts are compared as a whole list, so those of the previous case have to go first.
    Headless().dialogs.Reset();
    c.call(o);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{c.text}));
    ExpectVec(o.position, 1, 2, 3);
    ExpectVec(o.rotation, 0, 0, 0);
  }
  // The rest of the base behaviours.
  EXPECT_EQ(o.DrawShadow(0), 1);
  EXPECT_EQ(o.IsDemoMode(), 0);
  EXPECT_EQ(o.IsCollisionValid(), 1);
  o.ApplyMatrix();
  EXPECT_EQ(o.moved, 1);
  // Put back to 0 so that the next check sees what ReapplyMatrix does and not what ApplyMatrix
  // left behind.
  o.moved = 0;
  o.ReapplyMatrix();
  EXPECT_EQ(o.moved, 1);
}

// SetState(0) is called only when the new flag is 1 and the state is not already 0. From state 5,
// the flags 2 and 0 change the active flag alone and leave the state as it was.
TEST_F(TaskObjectTest, SetActiveReentersStateZeroOnlyWhenTurnedOnFromAnotherState) {
  struct Case {
    const char* name;
    int state;
    uint8_t a;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"on from state 5", 5, 1, {"o.SetState(0)"}},
      {"on from state 0", 0, 1, {}},
      {"dormant from state 5", 5, 2, {}},
      {"off from state 5", 5, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingObject o(&log, "o", 2);
    // A direct write, which runs no SetState and so cannot add a line to the log.
    o.state = c.state;
    log.Clear();
    o.SetActive(c.a);
    EXPECT_EQ(o.IsActive(), c.a);
    EXPECT_EQ(log.lines, c.log);
  }
}

// A contact counts against a direction v when n . v is below 0.0005, that is, when v points into
// the surface or along it. The matching normals are packed into the output from index 0, in the
// order in which the contacts were added.
TEST_F(TaskObjectTest, Contacts) {
  RecordingObject o(&log, "o", 3);
  RecordingObject others[9] = {{&log, "a", 1}, {&log, "b", 1}, {&log, "c", 1}, {&log, "d", 1}, {&log, "e", 1},
                               {&log, "f", 1}, {&log, "g", 1}, {&log, "h", 1}, {&log, "i", 1}};
  o.AddContact({0, 1, 0}, &others[0]);
  Vec3 out[TaskObject::kMaxContacts];
  // n . v = 1 is not below 0.0005: none; opposite: the normal.
  EXPECT_EQ(o.GetContactNormals({0, 1, 0}, out), 0);
  ASSERT_EQ(o.GetContactNormals({0, -1, 0}, out), 1);
  ExpectVec(out[0], 0, 1, 0);
  EXPECT_EQ(o.GetContactNormals({1, 0, 0}, out), 1);  // perpendicular counts

  o.AddContact({1, 0, 0}, &others[1]);
  o.AddContact({0, 0, 0}, &others[2]);  // a zero normal (sphere pairs give no normal) counts too
  // The products with (0, -1, 0) are -1, 0 and 0, so all three contacts match.
  ASSERT_EQ(o.GetContactNormals({0, -1, 0}, out), 3);
  ExpectVec(out[1], 1, 0, 0);
  ExpectVec(out[2], 0, 0, 0);
  // Now the products are 0, 1 and 0. The second contact drops out and the zero normal moves up to
  // out[1], so an output index is not a contact index.
  ASSERT_EQ(o.GetContactNormals({1, 0, 0}, out), 2);
  ExpectVec(out[0], 0, 1, 0);
  ExpectVec(out[1], 0, 0, 0);

  // Six more calls on top of three make nine. The eighth contact, others[7], still fits, and
  // others[8] is refused without an alert or a change to the stored ones.
  for (int i = 3; i < 9; ++i) o.AddContact({0, 0, 1}, &others[i]);
  EXPECT_EQ(o.contact_count, 8);  // the ninth is dropped
  EXPECT_EQ(o.IsContactObject(&others[7]), 1);
  EXPECT_EQ(o.IsContactObject(&others[8]), 0);
  o.ClearContacts();
  EXPECT_EQ(o.IsContactObject(&others[0]), 0);
}

// The walk keeps its place in volume_cursor between calls. A hit leaves the cursor one past the
// volume found, and a call that finds nothing more sets it back to 0. A caller that stops early
// leaves the cursor in the middle, so the next walk would begin there.
TEST_F(TaskObjectTest, NextVolumeHitYieldsEveryHittingVolumeThenRewinds) {
  RecordingObject other(&log, "other", 7);
  CollisionShape* shapes = new CollisionShape[3];
  MakeSphere(shapes[0], 500, {0, 0, 0}, 1.0f, 1);
  MakeSphere(shapes[1], 500, {5, 0, 0}, 1.0f, 1);
  MakeSphere(shapes[2], 500, {0, 1, 0}, 1.0f, 1);
  for (int i = 0; i < 3; ++i) PlaceAt(shapes[i], 0, 0, 0);
  // Must come before the direct install, which refuses an object that does not own its volumes.
  // Once accepted, the array belongs to the object and the test does not delete it.
  other.SetColAutoDelete(1);
  other.DirectSetCollision(3, shapes);

  CollisionShape own;
  // Centre (0, 0.5, 0) and radius 1 against spheres of radius 1: volumes 0 and 2 lie 0.5 away,
  // inside the reach of 2, while volume 1 is about 5.02 away. The walk has to step over index 1.
  MakeSphere(own, 0, {0, 0.5f, 0}, 1.0f, 1);
  PlaceAt(own, 0, 0, 0);
  int index = -1;
  float t = 0.0f;
  ASSERT_NE(other.NextVolumeHit(own, &index, &t, nullptr, nullptr), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(other.volume_cursor, 1);
  ASSERT_NE(other.NextVolumeHit(own, &index, &t, nullptr, nullptr), 0);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(other.volume_cursor, 3);
  EXPECT_EQ(other.NextVolumeHit(own, &index, &t, nullptr, nullptr), 0);
  EXPECT_EQ(other.volume_cursor, 0);

  // The base sphere decides CheckHitBase.
  EXPECT_EQ(other.CheckHitBase(&own), 0);  // no base sphere
  CollisionShape* base = new CollisionShape;
  MakeSphere(*base, 500, {0, 0, 0}, 2.0f, 1);
  PlaceAt(*base, 0, 0, 0);
  other.DirectSetBaseCollision(base);
  EXPECT_EQ(other.CheckHitBase(&own), 1);
  // The centre is now about 10.01 from the base sphere, beyond the combined radius of 3. The
  // expected 0 also shows that the stretch travelled from the overlapping start does not count,
  // only the present place.
  PlaceAt(own, 10, 0, 0);
  EXPECT_EQ(other.CheckHitBase(&own), 0);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(TaskObjectTest, AttributesAndProjection) {
  RecordingObject a(&log, "a", 3), b(&log, "b", 7);
  CollisionShape av[2], bv[2];
  MakeSphere(av[0], 0, {0, 0, 0}, 1, 0);
  MakeSphere(av[1], 101, {0, 0, 0}, 1, 0);
  MakeSphere(bv[0], 500, {0, 0, 0}, 1, 0);
  MakeSphere(bv[1], 3002, {0, 0, 0}, 1, 0);
  a.SetCollision(2, av);
  b.SetCollision(2, bv);
  // Both indices are 1 and the four codes differ, so reading the wrong side or the wrong volume
  // gives a wrong number. The own attribute comes from the object asked, the other one through
  // hit.other.
  HitRecord hit;
  hit.own_volume = 1;
  hit.other = &b;
  hit.other_volume = 1;
  EXPECT_EQ(a.GetOwnHitAttribute(hit), 101);
  EXPECT_EQ(a.GetHitAttribute(hit), 3002);
  EXPECT_EQ(a.GetCollisionKind(1), kShapeSphere);

  // The part along the normal is taken out: (2, -3, 4) . (0, 1, 0) = -3, and (2, -3, 4) + 3 * (0,
  // 1, 0) = (2, 0, 4).
  ExpectVec(a.GetShaeiVect({0, 1, 0}, {2, -3, 4}), 2, 0, 4);
  EXPECT_TRUE(Alerts().empty());
  // Without volumes the call reports and returns a zero vector, not the input unchanged.
  RecordingObject bare(&log, "bare", 3);
  ExpectVec(bare.GetShaeiVect({0, 1, 0}, {2, -3, 4}), 0, 0, 0);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"col=NULLなのにGetShaeiVectが呼ばれました。"}));
}

TEST_F(TaskObjectTest, InstallingMisfitVolumes) {
  RecordingObject o(&log, "o", 2);
  CollisionShape mesh_like;
  MakeSphere(mesh_like, 1000, {0, 0, 0}, 1.0f, 0);
  // Built as a sphere and then relabelled, since the kind field alone is enough to trigger the
  // report.
  mesh_like.kind = kShapeMesh;
  // A non-sphere base is reported and installed all the same.
  o.SetBaseCollision(&mesh_like);
  EXPECT_EQ(o.base_sphere, &mesh_like);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"球でない当たり判定が、基準に登録されようとしました。"}));

  // The direct forms want an object that owns its volumes.
  Headless().dialogs.Reset();
  CollisionShape* loose = new CollisionShape[1];
  CollisionShape* loose_base = new CollisionShape;
  // A refused install takes no ownership and changes no member. The volumes stay null, the earlier
  // base sphere stays in place, and the caller still has to free both shapes.
  o.DirectSetCollision(1, loose);
  o.DirectSetBaseCollision(loose_base);
  const std::string text = "DirectSetCollisionはis_col_auto_delete=1で使ってください。";
  EXPECT_EQ(Alerts(), (std::vector<std::string>{text, text}));
  EXPECT_EQ(o.volumes, nullptr);
  EXPECT_EQ(o.volume_count, 0);
  EXPECT_EQ(o.base_sphere, &mesh_like);
  delete[] loose;
  delete loose_base;
}

TEST_F(TaskObjectTest, CopyOwnsCopiesEvenOfBorrowedVolumes) {
  CollisionShape shared[2];
  CollisionShape shared_base;
  MakeSphere(shared[0], 1000, {0, 0, 0}, 1.0f, 1);
  MakeSphere(shared[1], 2002, {0, 1, 0}, 2.0f, 1);
  MakeSphere(shared_base, 0, {0, 0, 0}, 3.0f, 1);
  RecordingObject source(&log, "source", 1);
  source.position = {1, 2, 3};
  source.collides = 1;
  source.casts_shadow = 1;
  source.probe_length = 4.0f;
  source.state = 6;
  source.SetBaseCollision(&shared_base);  // borrowed
  source.SetCollision(2, shared);

  RecordingObject copy(&log, "copy", 0);
  // These two flags tell apart what Copy keeps and what it resets: the active flag stays the
  // target's own, while registered falls to 0, since the copy stands in no task list.
  copy.active = 2;
  copy.registered = 1;
  copy.Copy(source);
  EXPECT_EQ(copy.is_col_auto_delete, 1);
  EXPECT_EQ(copy.owns_resources, 0);
  EXPECT_EQ(copy.registered, 0);
  EXPECT_EQ(copy.active, 2);  // the target's own
  EXPECT_EQ(copy.task_type, 1);
  EXPECT_EQ(copy.state, 6);
  EXPECT_EQ(copy.collides, 1);
  EXPECT_EQ(copy.casts_shadow, 1);
  EXPECT_EQ(copy.probe_length, 4.0f);
  ExpectVec(copy.position, 1, 2, 3);
  ASSERT_EQ(copy.volume_count, 2);
  // Copy makes its own shapes even though the source only borrowed its set, so the target can free
  // them without touching the source's.
  ASSERT_NE(copy.volumes, shared);
  ASSERT_NE(copy.base_sphere, &shared_base);
  EXPECT_EQ(copy.volumes[1].attribute_code, 2002);
  EXPECT_EQ(copy.volumes[1].owns, 0);
  EXPECT_EQ(copy.base_sphere->world_radius, 3.0f);

  copy.Release();  // frees the copies only
  EXPECT_EQ(copy.volumes, nullptr);
  // Read after the release on purpose: had Copy shared the pointers, the release would have
  // reached the test's own stack shapes.
  EXPECT_EQ(shared[1].attribute_code, 2002);
  EXPECT_EQ(shared_base.kind, kShapeSphere);
  EXPECT_EQ(source.volumes, shared);
}

TEST_F(TaskObjectTest, CopyOntoAnOwnerFreesItsVolumesFirst) {
  int freed = 0;
  RecordingObject target(&log, "target", 2);
  target.SetColAutoDelete(1);
  CountedShape* old_base = new CountedShape(&freed);
  MakeSphere(*old_base, 0, {0, 0, 0}, 1.0f, 0);
  target.DirectSetBaseCollision(old_base);
  // These are plain shapes because an array of CountedShape deleted through a base pointer would
  // be undefined behaviour. Only the single base sphere can be counted.
  CollisionShape* old_volumes = new CollisionShape[2];
  target.DirectSetCollision(2, old_volumes);

  RecordingObject source(&log, "source", 2);
  CollisionShape base;
  MakeSphere(base, 0, {0, 0, 0}, 2.0f, 0);
  source.SetBaseCollision(&base);
  // The source has a base sphere but no volumes. The target must therefore lose its old array and
  // end with a null pointer and a count of 0, not keep the old set beside the new base.
  target.Copy(source);
  EXPECT_EQ(freed, 1);  // the old base sphere (the old array: LeakSanitizer)
  ASSERT_NE(target.base_sphere, nullptr);
  EXPECT_EQ(target.base_sphere->world_radius, 2.0f);
  EXPECT_EQ(target.volumes, nullptr);
  EXPECT_EQ(target.volume_count, 0);
}

TEST_F(TaskObjectTest, SetCollisionCarriesTheSweepOver) {
  // In the first run the object works on copies of the arrays, in the second on the test's arrays
  // themselves. That is why the placements below go through o.volumes and not through first or
  // second.
  for (uint8_t owned : {1, 0}) {
    SCOPED_TRACE(owned ? "copies" : "borrowed");
    RecordingObject o(&log, "o", 3);
    o.SetColAutoDelete(owned);
    CollisionShape first[2], second[2], base;
    MakeSphere(base, 0, {0, 0, 0}, 1.0f, 0);
    MakeSphere(first[0], 0, {0, 0, 0}, 1.0f, 1);
    MakeSphere(first[1], 0, {0, 0, 0}, 1.0f, 1);
    MakeSphere(second[0], 0, {0, 0, 0}, 1.0f, 0);
    MakeSphere(second[1], 0, {0, 0, 0}, 1.0f, 0);
    o.SetBaseCollision(&base);
    o.SetCollision(2, first);
    // Volume 0 swept from (1, 0, 0) to (4, 0, 0) this frame; volume 1 never placed.
    PlaceAt(o.volumes[0], 1, 0, 0);
    PlaceAt(o.volumes[0], 4, 0, 0);
    // The base was made with 0 and the first set with 1, so this 1 can only have come from the
    // volumes. After the swap to a set made with 0 it has to fall again.
    EXPECT_EQ(o.base_sphere->rotates, 1);

    o.SetCollision(2, second);
    // The new volume 0 was never placed itself. It reports 4 - 1 = 3 because the swap hands over
    // the old volume's sweep and its placed state.
    ExpectVec(o.volumes[0].GetMoveVect(), 3, 0, 0);  // unchanged across the swap
    EXPECT_EQ(o.volumes[0].first_placement, 0);
    EXPECT_EQ(o.volumes[1].first_placement, 1);      // stays unplaced
    EXPECT_EQ(o.base_sphere->rotates, 0);            // follows volume 0
    // The next frame's placement starts from where the old volume stood.
    PlaceAt(o.volumes[0], 6, 0, 0);
    // From 4 to 6 gives 2. Without the carried position the new volume would have no earlier place
    // to measure from, and a swap in mid-motion would lose that frame's sweep.
    ExpectVec(o.volumes[0].GetMoveVect(), 2, 0, 0);
    o.Release();
  }
}

TEST_F(TaskObjectTest, SetBaseCollisionCarriesTheSweepOver) {
  RecordingObject o(&log, "o", 3);
  o.SetColAutoDelete(1);
  CollisionShape a, b;
  MakeSphere(a, 0, {0, 0, 0}, 1.0f, 1);
  MakeSphere(b, 0, {0, 0, 0}, 2.0f, 1);
  o.SetBaseCollision(&a);
  PlaceAt(*o.base_sphere, 0, 1, 0);
  PlaceAt(*o.base_sphere, 0, 3, 0);
  o.SetBaseCollision(&b);
  // The object owns its volumes, so b was copied. The sweep, 3 - 1 = 2 along y, has to be taken
  // from the old copy before that one goes.
  ASSERT_NE(o.base_sphere, &b);
  ExpectVec(o.base_sphere->GetMoveVect(), 0, 2, 0);
  o.Release();
}

TEST_F(TaskObjectTest, NoVolumesAndNoBaseSphereAreSafe) {
  RecordingObject o(&log, "o", 3);
  o.SetColAutoDelete(1);
  CollisionShape shapes[2];
  MakeSphere(shapes[0], 0, {0, 0, 0}, 1.0f, 1);
  MakeSphere(shapes[1], 0, {0, 0, 0}, 1.0f, 1);
  // SetCollision passes a property of volume 0 on to the base sphere, so it has to cope with a
  // base that is still null.
  o.SetCollision(2, shapes);  // no base sphere installed yet
  EXPECT_EQ(o.volume_count, 2);
  o.SetCollision(0, nullptr);  // a set with no volumes
  EXPECT_EQ(o.volume_count, 0);
  EXPECT_EQ(o.volumes, nullptr);
  // The count decides: with 0 volumes even a valid pointer is not stored.
  o.SetCollision(0, shapes);
  EXPECT_EQ(o.volumes, nullptr);
  EXPECT_EQ(o.GetCollisionKind(0), 0);
  CollisionShape* none = nullptr;
  o.DirectSetCollision(0, none);
  EXPECT_EQ(o.volume_count, 0);
  EXPECT_TRUE(Alerts().empty());
}

// ---- ground probe ----

// A scenery object with one sphere volume and a base sphere around it.
struct Ground {
  Ground(CallLog* log, const char* name, Vec3 centre, float radius) : object(log, name, 1) {
    object.SetColAutoDelete(1);
    CollisionShape* base = new CollisionShape;
    // The base reaches 1 beyond the volume on all sides. The probe passes over objects without a
    // base sphere, so this one is needed for the ground to be found at all.
    MakeSphere(*base, 0, centre, radius + 1.0f, 1);
    PlaceAt(*base, 0, 0, 0);
    object.DirectSetBaseCollision(base);
    CollisionShape* volume = new CollisionShape[1];
    MakeSphere(volume[0], 1000, centre, radius, 1);
    PlaceAt(volume[0], 0, 0, 0);
    object.DirectSetCollision(1, volume);
  }
  RecordingObject object;
};

void Link(std::vector<TaskObject*> objects) {
  // Chains the objects by hand, without a task manager. The probe gets the head and follows next,
  // so the order of the vector is the order of the search. The objects stay with the caller.
  for (size_t i = 0; i < objects.size(); ++i) {
    objects[i]->prev = i > 0 ? objects[i - 1] : nullptr;
    objects[i]->next = i + 1 < objects.size() ? objects[i + 1] : nullptr;
  }
}

// A caster with one small volume of its own.
void GiveVolume(RecordingObject& o) {
  // An object without volumes finds no ground, so a caster in these tests needs this one even
  // though the probe never lands on it.
  CollisionShape* v = new CollisionShape[1];
  MakeSphere(v[0], 0, {0, 0, 0}, 0.5f, 1);
  o.SetColAutoDelete(1);
  o.DirectSetCollision(1, v);
}

class GroundProbeTest : public TaskObjectTest {};

TEST_F(GroundProbeTest, EmptySpaceGivesNoGround) {
  RecordingObject caster(&log, "caster", 3);
  GiveVolume(caster);
  // Fifty units to the side, out of reach of a vertical line through the origin.
  Ground far_away(&log, "far", {50, -4, 0}, 1.0f);
  caster.ground_tilt = {1, 1, 1};
  caster.CheckShadowGround(&far_away.object);
  // 100 is the offset that stands for no ground. The old tilt is cleared along with it, and an
  // empty list gives the same result.
  EXPECT_EQ(caster.ground_offset, 100.0f);
  ExpectVec(caster.ground_tilt, 0, 0, 0);
  caster.CheckShadowGround(nullptr);
  EXPECT_EQ(caster.ground_offset, 100.0f);
}

TEST_F(GroundProbeTest, SphereGroundBelowThePosition) {
  // Centre 4.0 below, radius 1: the top is 3.0 below the position and 3.2
  // below the probe start. The start lies 4.2 radii from the centre, so the
  // quick line test must not refuse it.
  RecordingObject caster(&log, "caster", 3);
  GiveVolume(caster);
  caster.position = {2, 10, -1};
  Ground ground(&log, "ground", {2, 6, -1}, 1.0f);
  caster.CheckShadowGround(&ground.object);
  // The offset is measured from the probe start, 0.2 above the position: the top is at y = 7, the
  // start at 10.2, and 7 - 10.2 = -3.2. Ground below is negative.
  EXPECT_NEAR(caster.ground_offset, -3.2f, 1e-4f);
  ExpectVec(caster.ground_tilt, 0, 0, 0, 1e-4f);
}

TEST_F(GroundProbeTest, WhatTheProbeSkipsAndWhichGroundWins) {
  RecordingObject caster(&log, "caster", 3);
  GiveVolume(caster);
  // The object itself stands in the list with a volume right under it.
  CollisionShape* own_base = new CollisionShape;
  MakeSphere(*own_base, 0, {0, -1, 0}, 2.0f, 1);
  caster.DirectSetBaseCollision(own_base);
  RecordingObject no_base(&log, "no_base", 1);
  // This sphere reaches from y = -1.5 to 0.5, nearer than the real grounds. It must be passed over
  // because its object has no base sphere.
  CollisionShape* lone = new CollisionShape[1];
  MakeSphere(lone[0], 1000, {0, -0.5f, 0}, 1.0f, 1);
  no_base.SetColAutoDelete(1);
  no_base.DirectSetCollision(1, lone);
  // Two grounds at the same height, tilted opposite ways: the first stays.
  Ground left(&log, "left", {-0.6f, -5, 0}, 1.0f);
  Ground right(&log, "right", {0.6f, -5, 0}, 1.0f);
  Ground low(&log, "low", {0, -8, 0}, 1.0f);
  // The low ground comes first with its top at -7, then the right one at -4.2 replaces it as
  // nearer. The left one only equals that height and does not replace it, so the list order
  // settles a tie.
  Link({&caster, &no_base, &low.object, &right.object, &left.object});
  caster.CheckShadowGround(&caster);
  // Hit at y = -4.2 (x = 0 on a unit sphere 0.6 off): normal (-0.6, 0.8, 0) for "right".
  EXPECT_NEAR(caster.ground_offset, -5.0f + 0.8f - 0.2f, 1e-4f);
  // The tilt about z takes the up vector to the normal: a positive angle leans it towards -x,
  // which fits (-0.6, 0.8, 0). The left ground mirrors this, hence the minus sign below.
  ExpectVec(caster.ground_tilt, 0, 0, std::asin(0.6f), 1e-4f);

  Link({&caster, &left.object, &right.object, &low.object});
  caster.CheckShadowGround(&caster);
  ExpectVec(caster.ground_tilt, 0, 0, -std::asin(0.6f), 1e-4f);
}

TEST_F(GroundProbeTest, AnObjectWithoutVolumesFindsNoGround) {
  RecordingObject caster(&log, "caster", 3);
  Ground ground(&log, "ground", {0, -4, 0}, 1.0f);
  caster.CheckShadowGround(&ground.object);
  EXPECT_EQ(caster.ground_offset, 100.0f);
}

TEST_F(GroundProbeTest, TheStageStartGroundStaysUnlessProbedEveryFrame) {
  Ground ground(&log, "ground", {0, -4, 0}, 1.0f);
  for (uint8_t every : {0, 1}) {
    SCOPED_TRACE(every ? "every frame" : "at the start only");
    RecordingObject caster(&log, "caster", 3);
    GiveVolume(caster);
    caster.probe_every_frame = every;
    caster.CheckShadowGround(&ground.object);
    ASSERT_NEAR(caster.ground_offset, -3.2f, 1e-4f);
    caster.position = {0, -1, 0};
    caster.UpdateShadowGround(&ground.object);
    // From y = -1 the probe starts at -0.8 and the top is at -3, which gives -2.2. Without the
    // every-frame flag UpdateShadowGround keeps the -3.2 found from the old position.
    EXPECT_NEAR(caster.ground_offset, every ? -2.2f : -3.2f, 1e-4f);
  }
}

}  // namespace
