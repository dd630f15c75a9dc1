// The task manager's lists and arrays: registration and removal, walks that
// survive self-removal, the 2D arrays with their binary insertion, the
// broadcasts and the release of a stage.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sorted_insert.h"
#include "engine/task.h"
#include "support/headless_env.h"
#include "support/task_recorders.h"
#include "support/temp_dir.h"

namespace {

using testsupport::Alerts;
using testsupport::CallLog;
using testsupport::Headless;
using testsupport::RecordingEntry;
using testsupport::RecordingHud;
using testsupport::RecordingObject;
using testsupport::RecordingSnow;
using Lines = std::vector<std::string>;

// The full alert texts for an unknown type. The tests compare them character by character, so they
// must change together with the task manager's messages.
constexpr const char* kSetUnknown = "タスクタイプが未定義のオブジェクトが登録されようとしました。";
constexpr const char* kRemoveUnknown = "タスクタイプが未定義のオブジェクトがリムーブされようとしました。";

class TaskRegistrationTest : public testsupport::TempDirTest {
 protected:
  // The names of a list, first to last, checked against the back links too.
  Lines Names(int type) {
    Lines forward;
    // Trails one step behind o. It starts null, so the head must have no back link, and it ends on
    // the last node, which Last must return. For an empty list both are null.
    const TaskObject* before = nullptr;
    for (const TaskObject* o = task->First(type); o; o = o->next) {
      EXPECT_EQ(o->prev, before) << "back link of " << static_cast<const RecordingObject*>(o)->name;
      // The cast holds only because these tests register nothing but RecordingObject in the lists.
      forward.push_back(static_cast<const RecordingObject*>(o)->name);
      before = o;
    }
    EXPECT_EQ(task->Last(type), before);
    return forward;
  }

  std::unique_ptr<Task> task = std::make_unique<Task>();
  CallLog log;
};

TEST_F(TaskRegistrationTest, AfterClearEverythingIsEmpty) {
  EXPECT_EQ(task->mode, -1);
  // 1 to 8 are the valid list types. 0 and 9 are refused, as the tests of unknown types show.
  for (int t = 1; t <= 8; ++t) EXPECT_EQ(task->First(t), nullptr);
  EXPECT_EQ(task->entry_count + task->top_count + task->translucent_count, 0);
  EXPECT_EQ(task->alpha_mode, 0);
  EXPECT_EQ(task->snow, nullptr);
  EXPECT_EQ(task->background, nullptr);
}

TEST_F(TaskRegistrationTest, SetTaskAppendsOnceAndEntersStateZero) {
  RecordingObject a(&log, "a", 2), b(&log, "b", 2);
  // A leftover state, so that the entry into state 0 on registration can be seen.
  a.state = 4;
  EXPECT_EQ(task->SetTask(&a), 1);
  EXPECT_EQ(task->SetTask(&b), 1);
  EXPECT_EQ(task->SetTask(&a), 1);  // registered already: nothing happens
  EXPECT_EQ(Names(2), (Lines{"a", "b"}));
  // Three calls but two lines: the repeated SetTask returns 1 like the others, yet neither links
  // the object again nor restarts its state.
  EXPECT_EQ(log.lines, (Lines{"a.SetState(0)", "b.SetState(0)"}));
  EXPECT_EQ(a.registered, 1);
  EXPECT_EQ(a.state, 0);

  EXPECT_EQ(task->RemoveTask(&a), 1);
  EXPECT_EQ(a.registered, 0);
  EXPECT_EQ(a.next, &b);  // its own next stays for a walk standing on it
  EXPECT_EQ(Names(2), (Lines{"b"}));
  EXPECT_EQ(task->RemoveTask(&a), 1);  // not registered: 1, nothing else
  EXPECT_EQ(task->RemoveTask(&b), 1);
  EXPECT_EQ(Names(2), Lines{});
  EXPECT_TRUE(Alerts().empty());
}

// Taking out the head, the middle and the tail exercises the different links: the first pointer,
// the two neighbours and the last pointer. A new manager for each round keeps the lists apart.
TEST_F(TaskRegistrationTest, RemovalAtEveryPositionKeepsBothEnds) {
  for (int victim = 0; victim < 3; ++victim) {
    SCOPED_TRACE(victim);
    Task t;
    RecordingObject o[3] = {{&log, "x", 6}, {&log, "y", 6}, {&log, "z", 6}};
    for (auto& each : o) t.SetTask(&each);
    t.RemoveTask(&o[victim]);
    Lines names;
    for (TaskObject* p = t.First(6); p; p = p->next) names.push_back(static_cast<RecordingObject*>(p)->name);
    Lines expected = {"x", "y", "z"};
    expected.erase(expected.begin() + victim);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(static_cast<RecordingObject*>(t.Last(6))->name, expected.back());
    // Matters most when the head was removed: the new head must not keep a back link to it.
    EXPECT_EQ(t.First(6)->prev, nullptr);
  }
}

TEST_F(TaskRegistrationTest, UnknownTypesAreReported) {
  RecordingObject zero(&log, "zero", 0), nine(&log, "nine", 9);
  struct Case {
    const char* name;
    // Both objects are passed to every case so that one function type fits the whole table. The
    // cases that empty a list by type ignore them.
    int (*call)(Task&, RecordingObject&, RecordingObject&);
    const char* text;
  };
  const Case cases[] = {
      {"SetTask of type 0", [](Task& t, RecordingObject& z, RecordingObject&) { return t.SetTask(&z); }, kSetUnknown},
      {"SetTask of type 9", [](Task& t, RecordingObject&, RecordingObject& n) { return t.SetTask(&n); }, kSetUnknown},
      {"RemoveAllOfType(9)", [](Task& t, RecordingObject&, RecordingObject&) { return t.RemoveAllOfType(9); },
       kRemoveUnknown},
      {"RemoveAllOfType(0)", [](Task& t, RecordingObject&, RecordingObject&) { return t.RemoveAllOfType(0); },
       kRemoveUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Headless().dialogs.Reset();
    EXPECT_EQ(c.call(*task, zero, nine), 0);
    EXPECT_EQ(Alerts(), Lines{c.text});
  }
  // A refusal must leave the flag at 0. Otherwise a later SetTask with a corrected type would take
  // the object for registered and do nothing.
  EXPECT_EQ(zero.registered + nine.registered, 0);
  EXPECT_TRUE(log.lines.empty());  // no SetState for a refused object
  // The message goes out with result 0.
  EXPECT_NE(testsupport::ReadFile("error.txt").find("Error:0/OK/"), std::string::npos);
}

TEST_F(TaskRegistrationTest, ATypeChangedWhileRegisteredIsUnlinkedFromItsOwnList) {
  RecordingObject w1(&log, "w1", 2), w2(&log, "w2", 2), w3(&log, "w3", 2), f1(&log, "f1", 7);
  for (RecordingObject* o : {&w1, &w2, &w3, &f1}) task->SetTask(o);
  // From here the type names list 7 while the object still hangs in list 2. Removal has to work on
  // the list that holds it, or it could disturb the ends of list 7.
  w2.task_type = 7;
  EXPECT_EQ(task->RemoveTask(&w2), 1);
  EXPECT_EQ(Names(2), (Lines{"w1", "w3"}));
  EXPECT_EQ(Names(7), (Lines{"f1"}));

  // A type outside 1..8: reported, still linked and registered.
  w3.task_type = 9;
  // The type is checked before anything is unlinked, so the refusal leaves the object fully in
  // place: flag, links and list.
  EXPECT_EQ(task->RemoveTask(&w3), 0);
  EXPECT_EQ(Alerts(), Lines{kRemoveUnknown});
  EXPECT_EQ(w3.registered, 1);
  EXPECT_EQ(Names(2), (Lines{"w1", "w3"}));
}

TEST_F(TaskRegistrationTest, RemoveAllOfTypeEmptiesOneList) {
  RecordingObject a(&log, "a", 8), b(&log, "b", 8), c(&log, "c", 1);
  for (RecordingObject* o : {&a, &b, &c}) task->SetTask(o);
  EXPECT_EQ(task->RemoveAllOfType(8), 1);
  EXPECT_EQ(Names(8), Lines{});
  EXPECT_EQ(a.registered + b.registered, 0);
  EXPECT_EQ(Names(1), Lines{"c"});
  // Works because the bulk removal cleared the registered flag. With the flag still set, this call
  // would return 1 and link nothing.
  EXPECT_EQ(task->SetTask(&b), 1);  // can come back
  EXPECT_EQ(Names(8), Lines{"b"});
}

// MoveList has to read next after Move returns, not before. e2 unlinks itself but keeps its next,
// so the walk still reaches e3. e3 appends e4 while it is the last one, and a next fetched
// beforehand would be null and miss the newcomer.
TEST_F(TaskRegistrationTest, WalksSurviveSelfRemovalAndVisitNewcomers) {
  RecordingObject e1(&log, "e1", 6), e2(&log, "e2", 6), e3(&log, "e3", 6), e4(&log, "e4", 6);
  for (RecordingObject* o : {&e1, &e2, &e3}) task->SetTask(o);
  e2.on_move = [&] { task->RemoveTask(&e2); };   // an effect that ends itself
  e3.on_move = [&] { task->SetTask(&e4); };      // one that starts another
  log.Clear();
  EXPECT_EQ(task->MoveList(6), 1);
  // e4 enters state 0 inside e3's Move and is moved later in the same pass.
  EXPECT_EQ(log.lines, (Lines{"e1.Move", "e2.Move", "e3.Move", "e4.SetState(0)", "e4.Move"}));
  EXPECT_EQ(Names(6), (Lines{"e1", "e3", "e4"}));

  // The last one removing itself ends the walk cleanly.
  log.Clear();
  e3.on_move = nullptr;
  // The last object's next is null and stays so after the removal, which ends the loop.
  e4.on_move = [&] { task->RemoveTask(&e4); };
  EXPECT_EQ(task->MoveList(6), 1);
  EXPECT_EQ(log.lines, (Lines{"e1.Move", "e3.Move", "e4.Move"}));
  EXPECT_EQ(Names(6), (Lines{"e1", "e3"}));
}

// ---- 2D arrays ----

Lines EntryNames(Entry2D* const* entries, int count) {
  Lines out;
  // As with the lists, the cast relies on the test having put only RecordingEntry objects into the
  // array.
  for (int i = 0; i < count; ++i) out.push_back(static_cast<RecordingEntry*>(entries[i])->name);
  return out;
}

TEST_F(TaskRegistrationTest, EntriesAreSortedByKeyAndRegisteredOnce) {
  RecordingEntry a(&log, "a", 5.0f), b(&log, "b", 300.0f), c(&log, "c", 150.0f);
  for (RecordingEntry* e : {&a, &b, &c}) EXPECT_EQ(task->SetTask(e), 1);
  EXPECT_EQ(task->SetTask(&c), 1);
  // One registered flag serves both arrays, so an entry can stand in only one of them at a time.
  EXPECT_EQ(task->SetTaskUpMask(&c), 1);  // registered in the other array: nothing either
  EXPECT_EQ(EntryNames(task->entries_2d, task->entry_count), (Lines{"a", "c", "b"}));
  EXPECT_EQ(task->top_count, 0);
  EXPECT_EQ(log.lines, (Lines{"a.OnRegister(0)", "b.OnRegister(0)", "c.OnRegister(0)"}));

  // The key counts only at registration.
  a.draw_key = 1000.0f;
  EXPECT_EQ(EntryNames(task->entries_2d, task->entry_count), (Lines{"a", "c", "b"}));
  // With a's key now 1000 the array is out of key order, and the entry must still be found.
  // Removal therefore cannot count on sorted keys.
  EXPECT_EQ(task->RemoveTask(&c), 1);
  EXPECT_EQ(c.registered, 0);
  EXPECT_EQ(EntryNames(task->entries_2d, task->entry_count), (Lines{"a", "b"}));
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(TaskRegistrationTest, FullArraysRefuse) {
  std::vector<std::unique_ptr<RecordingEntry>> entries;
  // Entries 0 to 255 fill the main array and 256 is one too many. Entries 257 to 288 fill the top
  // array and 289 is one too many there. The keys repeat from 0 to 6, so the insertion meets long
  // runs of equal keys.
  for (int i = 0; i < 257 + 33; ++i) {
    entries.push_back(std::make_unique<RecordingEntry>(&log, "e", static_cast<float>(i % 7)));
  }
  for (int i = 0; i < 256; ++i) ASSERT_EQ(task->SetTask(entries[i].get()), 1);
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(task->SetTask(entries[256].get()), 0);
  // A refused entry stays unregistered, so it can be offered again once there is room.
  EXPECT_EQ(entries[256]->registered, 0);
  EXPECT_EQ(Alerts(), Lines{"Task::SetTask/登録最大数を超えました。"});

  Headless().dialogs.Reset();
  for (int i = 0; i < 32; ++i) ASSERT_EQ(task->SetTaskUpMask(entries[257 + i].get()), 1);  // the 32nd is accepted
  EXPECT_TRUE(Alerts().empty());
  EXPECT_EQ(task->SetTaskUpMask(entries[289].get()), 0);
  EXPECT_EQ(Alerts(), Lines{"Task::SetTaskUpMask/登録最大数を超えました。"});
  EXPECT_EQ(task->entry_count, 256);
  EXPECT_EQ(task->top_count, 32);
  for (int i = 1; i < task->entry_count; ++i) {
    EXPECT_LE(task->entries_2d[i - 1]->draw_key, task->entries_2d[i]->draw_key);
  }
}

TEST_F(TaskRegistrationTest, RemovingAnUnknownEntryIsReported) {
  RecordingEntry a(&log, "a", 1.0f), b(&log, "b", 2.0f);
  task->SetTask(&a);
  task->SetTaskUpMask(&b);
  // Each entry sits in the other array. The shared flag says registered, yet the removal has to
  // look into its own array, report the miss and leave the flag alone.
  EXPECT_EQ(task->RemoveTask(&b), 0);
  EXPECT_EQ(task->RemoveTaskUpMask(&a), 0);
  EXPECT_EQ(Alerts(), (Lines{"RemoveTask(C2DObject*)で、登録されていないオブジェクトが削除されようとしました。",
                             "RemoveTaskUpMask(C2DObject*)で、登録されていないオブジェクトが削除されようとしました。"}));
  // Both are still registered, so the right removal afterwards succeeds.
  EXPECT_EQ(a.registered + b.registered, 2);
  EXPECT_EQ(task->RemoveTaskUpMask(&b), 1);
  EXPECT_EQ(task->top_count, 0);
}

// The search as the game gives it, written out separately with entries
// counted from 1: the reference the insertion must follow exactly.
int ReferenceInsertPosition(const std::vector<float>& keys, float k) {
  const int n = static_cast<int>(keys.size());
  // Needed before the final comparison, which would otherwise read the first key of an empty
  // array.
  if (n == 0) return 0;
  // lo counts the entries already known to lie below k, and size is the stretch after them still
  // in question. lo + size never exceeds n, so lo + 1 is a valid entry at the end.
  int lo = 0;
  int size = n;
  while (size > 1) {
    const int mid = lo + (size + 1) / 2;
    const float at_mid = keys[mid - 1];
    if (at_mid == k) {
      // Meeting an equal key stops the search, and the walk back puts the new entry in front of
      // the run. With {5, 5, 5} and 5, mid is 2, first goes down to 1 and the result is 0.
      int first = mid;
      while (first > 1 && keys[first - 2] == k) --first;
      return first - 1;
    }
    if (at_mid < k) lo = mid;
    // The halved size rounds down while mid rounds up. For {1, 5} and 3, mid is 1 and 1 < 3 gives
    // lo = 1, size = 1. Then p is 2, keys[1] = 5 is above 3, and the new entry goes to index 1.
    size = size / 2;
  }
  const int p = lo + 1;
  // One entry is left and an equal key here puts the new entry behind it, unlike the case in the
  // loop. So {5} with 5 gives 1 but {5, 5} with 5 gives 0. Replacing this by a standard lower or
  // upper bound would change the drawing order of equal keys.
  return keys[p - 1] > k ? p - 1 : p;
}

TEST_F(TaskRegistrationTest, InsertionFollowsTheGamesSearch) {
  // Hand-checked: the search meets a run and goes to its front, or it does
  // not and lands after the last entry compared.
  struct Case {
    std::vector<float> keys;
    float k;
    int at;
  };
  const Case cases[] = {
      {{}, 5, 0}, {{5}, 5, 1}, {{5, 5}, 5, 0}, {{1, 5}, 5, 2}, {{1, 5}, 3, 1}, {{1, 5}, 0, 0}, {{5, 5, 5}, 5, 0},
  };
  for (const Case& c : cases) {
    // The reference is first held against the hand-worked positions, so that the large comparison
    // below does not rest on an unchecked model.
    EXPECT_EQ(ReferenceInsertPosition(c.keys, c.k), c.at);
    EXPECT_EQ(SortedInsertIndex(static_cast<int>(c.keys.size()), c.k, [&](int i) { return c.keys[i]; }), c.at);
  }

  // Every ascending array of sizes 0 to 8 over the keys 1, 2, 3 (runs of
  // every length), and every new key among and around them.
  std::vector<std::vector<float>> arrays = {{}};
  for (size_t size = 1; size <= 8; ++size) {
    std::vector<std::vector<float>> longer;
    for (const auto& a : arrays) {
      // Only the arrays of the previous size are extended. Starting the next key at the last one
      // keeps each array ascending and makes it appear once.
      if (a.size() != size - 1) continue;
      for (float k = a.empty() ? 1.0f : a.back(); k <= 3.0f; k += 1.0f) {
        auto b = a;
        b.push_back(k);
        longer.push_back(b);
      }
    }
    // Appended after the loop, because growing the vector while iterating over it would invalidate
    // the iterators.
    arrays.insert(arrays.end(), longer.begin(), longer.end());
  }
  ASSERT_EQ(arrays.size(), 165u);  // 1 + 3 + 6 + ... + 45
  for (const auto& keys : arrays) {
    // The half keys fall between the stored keys and outside them, the whole ones hit runs or land
    // beside them.
    for (float k : {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f}) {
      std::vector<std::unique_ptr<RecordingEntry>> owned;
      // Room for the largest array, 8 entries, plus the new one. InsertSorted raises count itself,
      // but the array's capacity is the caller's concern.
      Entry2D* entries[9] = {};
      int count = 0;
      for (float key : keys) {
        owned.push_back(std::make_unique<RecordingEntry>(&log, "old", key));
        entries[count++] = owned.back().get();
      }
      RecordingEntry added(&log, "new", k);
      Task::InsertSorted(entries, count, &added);
      ASSERT_EQ(count, static_cast<int>(keys.size()) + 1);
      int at = -1;
      for (int i = 0; i < count; ++i) {
        // Found by address, since the key alone cannot tell the new entry from old ones with an
        // equal key.
        if (entries[i] == &added) at = i;
        if (i > 0) {
          EXPECT_LE(entries[i - 1]->draw_key, entries[i]->draw_key);
        }
      }
      EXPECT_EQ(at, ReferenceInsertPosition(keys, k)) << "size " << keys.size() << " key " << k;
    }
  }
}

// ---- broadcasts ----

TEST_F(TaskRegistrationTest, Broadcasts) {
  // Lists, with their active flags and states: scenery s1 (off, 3) and s2;
  // items i1 (off, 4); walking enemies w1 and w2 (off, 2); the player p;
  // effects e1 (off, 5) and e2 (dormant); the flying enemy f1 (dormant).
  struct Row {
    const char* name;
    uint8_t type, active;
    int state;
  };
  const Row rows[] = {{"s1", 1, 0, 3}, {"s2", 1, 1, 0}, {"i1", 8, 0, 4}, {"w1", 2, 1, 0}, {"w2", 2, 0, 2},
                        {"p", 3, 1, 0},  {"e1", 6, 0, 5}, {"e2", 6, 2, 0}, {"f1", 7, 2, 0}};
  struct Case {
    const char* name;
    void (Task::*op)();
    Lines log;
  };
  // In ActivateEnemies w2 appears twice: switching it on from state 2 enters state 0, and the
  // operation then enters it again for each enemy, which is the single line of w1 and f1.
  // ActivateAll has no such second step. EnemiesOnGoal passes over w2 because it is off but
  // reaches the dormant f1, while ResetEnemies and the two item messages also reach objects that
  // are off.
  const Case cases[] = {
      {"ActivateAll", &Task::ActivateAll, {"s1.SetState(0)", "i1.SetState(0)", "w2.SetState(0)", "e1.SetState(0)"}},
      {"ActivateEnemies",
       &Task::ActivateEnemies,
       {"w1.SetState(0)", "w2.SetState(0)", "w2.SetState(0)", "f1.SetState(0)"}},
      {"ResetEnemies",
       &Task::ResetEnemies,
       {"w1.OnMessage(1000)", "w1.SetState(0)", "w2.OnMessage(1000)", "w2.SetState(0)", "f1.OnMessage(1000)",
        "f1.SetState(0)"}},
      {"EnemiesOnGoal", &Task::EnemiesOnGoal, {"w1.SetState(7)", "f1.SetState(7)"}},
      {"SaveItemVisibility", &Task::SaveItemVisibility, {"i1.OnMessage(2001)"}},
      {"RestoreItemVisibility", &Task::RestoreItemVisibility, {"i1.OnMessage(2000)"}},
      {"RefreshBillboards", &Task::RefreshBillboards, {"s2.RefreshBillboard", "e2.RefreshBillboard"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Task t;
    std::vector<std::unique_ptr<RecordingObject>> objects;
    for (const Row& s : rows) {
      objects.push_back(std::make_unique<RecordingObject>(&log, s.name, s.type));
      t.SetTask(objects.back().get());
      // Set after registration, because SetTask enters state 0 and would wipe the state the case
      // needs.
      objects.back()->active = s.active;
      objects.back()->state = s.state;
    }
    RecordingEntry shown(&log, "d", 1.0f), top(&log, "t", 1.0f);
    shown.visible = 0;
    top.visible = 0;
    t.SetTask(&shown);
    t.SetTaskUpMask(&top);
    // Drops the lines from registration so that only the broadcast's own calls are compared.
    log.Clear();
    (t.*c.op)();
    EXPECT_EQ(log.lines, c.log);
    if (c.op == &Task::ActivateAll) {
      for (const auto& o : objects) EXPECT_EQ(o->active, 1) << o->name;
      EXPECT_EQ(shown.visible, 1);
      EXPECT_EQ(top.visible, 0);  // the top array is left alone
    }
  }
}

// ---- release ----

TEST_F(TaskRegistrationTest, ReleaseDeletesWhatTheStageLoaderCreated) {
  int deleted = 0;
  // Creates on the heap an object that adds to the count when it is destroyed, since Release is
  // expected to delete it.
  auto make = [&](const char* name, uint8_t type) {
    auto* o = new RecordingObject(&log, name, type);
    o->destroyed = &deleted;
    return o;
  };
  // Owned by the task manager: scenery, items, enemies.
  for (RecordingObject* o : {make("s", 1), make("i", 8), make("w", 2), make("f", 7)}) task->SetTask(o);
  // Kept by their owners.
  RecordingObject broom(&log, "broom", 2), ghost(&log, "ghost", 2), player(&log, "p", 3), camera(&log, "c", 4),
      effect(&log, "e", 6);
  // Type 2 alone would have it deleted by Release. This flag is what holds that back, and broom
  // lives on the stack, so deleting it would be fatal.
  broom.owner_keeps = 1;
  for (RecordingObject* o : {&broom, &ghost, &player, &camera, &effect}) task->SetTask(o);
  // Changed after registration, so ghost still hangs in the enemy list. Release has to judge by
  // the present type and not by the list it finds the object in.
  ghost.task_type = 6;  // its current type says it is not the task manager's
  RecordingHud hud(&log);
  RecordingEntry overlay(&log, "o", 0.0f), entry(&log, "d", 0.0f), top(&log, "t", 0.0f);
  task->SetStatesPanel(&hud);
  task->SetOverlay(&overlay);
  task->SetTask(&entry);
  task->SetTaskUpMask(&top);
  auto* snow = new RecordingSnow(&log);
  snow->destroyed = &deleted;
  task->SetSnow(snow);
  RecordingObject* background = make("back", 0);
  task->SetBackground(background);
  log.Clear();

  task->Release();
  // The survivors, the panel and the overlay have no line here: they are only let go, neither
  // released nor deleted.
  EXPECT_EQ(log.lines, (Lines{"s.Release", "i.Release", "w.Release", "f.Release", "snow.Release", "back.Release"}));
  // Four listed objects, the snow and the background.
  EXPECT_EQ(deleted, 6);
  for (RecordingObject* o : {&broom, &ghost, &player, &camera, &effect}) EXPECT_EQ(o->registered, 0) << o->name;
  EXPECT_EQ(entry.registered + top.registered, 0);
  EXPECT_EQ(task->mode, -1);
  EXPECT_EQ(task->states_panel, nullptr);
  EXPECT_EQ(task->overlay, nullptr);
  for (int t = 1; t <= 8; ++t) EXPECT_EQ(task->First(t), nullptr);
  EXPECT_EQ(task->entry_count + task->top_count, 0);

  // What survived registers again.
  log.Clear();
  // Possible only because Release also cleared the registered flag of the objects it did not
  // delete.
  EXPECT_EQ(task->SetTask(&broom), 1);
  EXPECT_EQ(task->SetTask(&player), 1);
  EXPECT_EQ(task->SetTask(&entry), 1);
  EXPECT_EQ(Names(2), Lines{"broom"});
  EXPECT_EQ(log.lines, (Lines{"broom.SetState(0)", "p.SetState(0)", "d.OnRegister(0)"}));
}

TEST_F(TaskRegistrationTest, SlotsReplacedAreDeleted) {
  int deleted = 0;
  auto* first = new RecordingObject(&log, "back1", 0);
  auto* second = new RecordingObject(&log, "back2", 0);
  first->destroyed = second->destroyed = &deleted;
  task->SetBackground(first);
  // The slot has to compare pointers first. Deleting the old one unconditionally would leave it
  // holding a freed object.
  task->SetBackground(first);  // the same one again stays
  EXPECT_EQ(deleted, 0);
  task->SetBackground(second);
  EXPECT_EQ(deleted, 1);
  // Release is called on the replaced object before its deletion, and the new one is not touched.
  EXPECT_EQ(log.lines, Lines{"back1.Release"});

  auto* snow1 = new RecordingSnow(&log);
  auto* snow2 = new RecordingSnow(&log);
  snow1->destroyed = snow2->destroyed = &deleted;
  task->SetSnow(snow1);
  task->SetSnow(snow2);
  EXPECT_EQ(deleted, 2);
  // A null empties the slot and deletes what it held. snow2 and back2 bring the count from 2 to 4.
  task->SetSnow(nullptr);
  task->SetBackground(nullptr);
  EXPECT_EQ(deleted, 4);
  EXPECT_EQ(task->snow, nullptr);
}

}  // namespace
