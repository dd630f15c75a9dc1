// The task manager: registration, the update of a frame, the broadcasts and
// the release of a stage. The draw of a frame is in task_draw.cpp.
#include "engine/task.h"

#include <initializer_list>

#include "engine/bsp_tree.h"
#include "engine/entry_2d.h"
#include "engine/error_report.h"
#include "engine/hud_entry.h"
#include "engine/snow.h"
#include "engine/sorted_insert.h"
#include "engine/task_object.h"

Task g_task;

namespace {

constexpr const char* kUnknownTypeSet = "タスクタイプが未定義のオブジェクトが登録されようとしました。";
constexpr const char* kUnknownTypeRemove = "タスクタイプが未定義のオブジェクトがリムーブされようとしました。";

// Visits the list from first to last, reading each object's next link after
// its call: an object may remove itself, and one appended during the walk is
// visited in the same walk.
template <typename F>
void Walk(TaskObject* first, F f) {
  for (TaskObject* o = first; o; o = o->next) f(o);
}

// The same, ending at the first call that gives 0; returns that 0 or 1.
template <typename F>
int WalkUntilZero(TaskObject* first, F f) {
  for (TaskObject* o = first; o; o = o->next) {
    if (!f(o)) return 0;
  }
  return 1;
}

}  // namespace

Task::Task() { Task::Clear(); }

void Task::Clear() {
  mode = -1;
  for (List& l : lists) l = {nullptr, nullptr};
  shadow_first = nullptr;
  shadow_last = nullptr;
  for (TaskObject*& t : translucent) t = nullptr;
  translucent_count = 0;
  for (Entry2D*& e : entries_2d) e = nullptr;
  entry_count = 0;
  for (Entry2D*& e : top_entries) e = nullptr;
  top_count = 0;
  snow = nullptr;
  background = nullptr;
  states_panel = nullptr;
  overlay = nullptr;
  alpha_mode = 0;
  bsp_refused = nullptr;
}

// ---- 3D registration ----

int Task::SetTask(TaskObject* object) {
  if (object->registered) return 1;
  const int type = object->task_type;
  if (!ValidType(type)) {
    ShowErrorHr(0, kUnknownTypeSet);
    return 0;
  }
  List& l = lists[type - 1];
  object->next = nullptr;
  object->prev = l.last;
  if (l.last) {
    l.last->next = object;
  } else {
    l.first = object;
  }
  l.last = object;
  // Removal unlinks from this list even when the type changes meanwhile.
  object->task_list_ = static_cast<uint8_t>(type);
  object->registered = 1;
  object->SetState(0);
  return 1;
}

int Task::RemoveTask(TaskObject* object) {
  if (!object->registered) return 1;
  if (!ValidType(object->task_type) || !ValidType(object->task_list_)) {
    ShowErrorHr(0, kUnknownTypeRemove);
    return 0;
  }
  List& l = lists[object->task_list_ - 1];
  if (object->prev) {
    object->prev->next = object->next;
  } else {
    l.first = object->next;
  }
  if (object->next) {
    object->next->prev = object->prev;
  } else {
    l.last = object->prev;
  }
  object->registered = 0;  // its own next stays for a walk standing on it
  return 1;
}

int Task::RemoveAllOfType(int type) {
  if (!ValidType(type)) {
    ShowErrorHr(0, kUnknownTypeRemove);
    return 0;
  }
  Walk(lists[type - 1].first, [](TaskObject* o) { o->registered = 0; });
  lists[type - 1] = {nullptr, nullptr};
  return 1;
}

// ---- 2D registration ----

void Task::InsertSorted(Entry2D** entries, int& count, Entry2D* entry) {
  const float key = entry->draw_key;
  const int at = SortedInsertIndex(count, key, [entries](int i) { return entries[i]->draw_key; });
  InsertAtIndex(entries, count, at, entry);
}

namespace {

int AddEntry(Entry2D** entries, int& count, int limit, Entry2D* entry, const char* full) {
  if (entry->registered) return 1;
  if (count >= limit) {
    ShowError(full);
    return 0;
  }
  Task::InsertSorted(entries, count, entry);
  entry->registered = 1;
  entry->OnRegister(0);
  return 1;
}

int RemoveEntry(Entry2D** entries, int& count, Entry2D* entry, const char* missing) {
  for (int i = 0; i < count; ++i) {
    if (entries[i] == entry) {
      RemoveAtIndex(entries, count, i);
      entries[count] = nullptr;
      entry->registered = 0;
      return 1;
    }
  }
  ShowError(missing);
  return 0;
}

}  // namespace

int Task::SetTask(Entry2D* entry) {
  return AddEntry(entries_2d, entry_count, kMax2D, entry, "Task::SetTask/登録最大数を超えました。");
}

int Task::SetTaskUpMask(Entry2D* entry) {
  return AddEntry(top_entries, top_count, kMaxTop, entry, "Task::SetTaskUpMask/登録最大数を超えました。");
}

int Task::RemoveTask(Entry2D* entry) {
  return RemoveEntry(entries_2d, entry_count, entry,
                     "RemoveTask(C2DObject*)で、登録されていないオブジェクトが削除されようとしました。");
}

int Task::RemoveTaskUpMask(Entry2D* entry) {
  return RemoveEntry(top_entries, top_count, entry,
                     "RemoveTaskUpMask(C2DObject*)で、登録されていないオブジェクトが削除されようとしました。");
}

// ---- slots ----

void Task::SetBackground(TaskObject* object) {
  // The background is owned: one set over it is released and deleted, not lost.
  if (background && background != object) {
    background->Release();
    delete background;
  }
  background = object;
}

void Task::SetSnow(Snow* s) {
  if (snow && snow != s) {
    snow->Release();
    delete snow;
  }
  snow = s;
}

// ---- the update ----

int Task::MoveList(int type) {
  return WalkUntilZero(First(type), [](TaskObject* o) { return o->active == 0 || o->Move(); });
}

void Task::RelightList(int type) {
  Walk(First(type), [](TaskObject* o) { o->Relight(); });
}

void Task::CheckStageHits(int type) {
  Walk(First(type), [](TaskObject* o) {
    if (o->active == 1) o->CheckStageHit();
  });
}

void Task::CheckObjectHits(int type, int other) {
  TaskObject* const other_head = First(other);
  Walk(First(type), [other_head](TaskObject* o) {
    if (o->active == 1) o->CheckObjectHit(other_head);
  });
}

int Task::UpdateShadows(int type, int pass) {
  TaskObject* const scenery = First(1);
  return WalkUntilZero(First(type), [scenery, pass](TaskObject* o) {
    if (!o->casts_shadow) return 1;
    if (pass == 1) {
      o->CheckShadowGround(scenery);
      return o->DrawShadow(1);
    }
    if (o->active != 1) return 1;
    o->UpdateShadowGround(scenery);
    return o->DrawShadow(0);
  });
}

int Task::ShadowPass(int pass) {
  // Every pass queues its casters afresh: a queue carried over from a frame
  // that was only updated could hold casters that stopped casting, or lose
  // some when a caster is queued a second time.
  shadow_first = nullptr;
  shadow_last = nullptr;
  static constexpr int kOrder[] = {1, 8, 2, 7, 3};
  int result = 1;
  for (int type : kOrder) result = UpdateShadows(type, pass);
  return result;
}

int Task::InitShadows() { return ShadowPass(1); }

void Task::AddShadow(TaskObject* shadow) {
  if (shadow_last) {
    shadow_last->next = shadow;
  } else {
    shadow_first = shadow;
  }
  shadow->prev = shadow_last;
  shadow->next = nullptr;
  shadow_last = shadow;
}

int Task::UpdateSnow() { return snow ? snow->Move() : 1; }

int Task::Update2D() {
  // By index over the current contents: an entry that removes itself moves
  // its followers down, and the one taking its place waits for next frame.
  for (int i = 0; i < entry_count; ++i) {
    Entry2D* const e = entries_2d[i];
    if (e->visible && !e->Update()) return 0;
  }
  for (int i = 0; i < top_count; ++i) {
    Entry2D* const e = top_entries[i];
    if (e->visible && !e->Update()) return 0;
  }
  if (mode == 0 && states_panel && !states_panel->Update()) return 0;
  return 1;
}

int Task::Update() {
  if (mode == 3) {
    ShadowPass(0);
    return MoveList(4);
  }
  if (mode == 4) {
    ShadowPass(0);
    return 1;
  }
  const bool play = mode == 0 || mode == 2;
  if (!MoveList(1)) return 0;
  if (play) {
    if (!MoveList(8)) return 0;
    if (mode == 0 && !MoveList(2)) return 0;
    if (!MoveList(3)) return 0;
    if (!MoveList(6)) return 0;
    if (mode == 0 && !MoveList(7)) return 0;
  }
  RelightList(1);
  if (play) {
    CheckStageHits(2);
    CheckObjectHits(3, 7);
    CheckStageHits(3);
    ShadowPass(0);  // a 0 from a shadow does not end the frame
  }
  if (!MoveList(4)) return 0;
  CheckObjectHits(4, 1);
  TaskObject* const camera = First(4);
  if (camera && !camera->IsDemoMode()) CheckStageHits(4);
  if (!MoveList(5)) return 0;
  if (!UpdateSnow()) return 0;
  if (!Update2D()) return 0;
  if (overlay && !overlay->Update()) return 0;
  return 1;
}

// ---- broadcasts ----

void Task::ActivateAll() {
  static constexpr int kOrder[] = {1, 8, 2, 3, 6, 7};
  for (int type : kOrder) Walk(First(type), [](TaskObject* o) { o->SetActive(1); });
  for (int i = 0; i < entry_count; ++i) entries_2d[i]->visible = 1;
}

void Task::ActivateEnemies() {
  for (int type : {2, 7}) {
    Walk(First(type), [](TaskObject* o) {
      o->SetActive(1);
      o->SetState(0);
    });
  }
}

void Task::ResetEnemies() {
  for (int type : {2, 7}) {
    Walk(First(type), [](TaskObject* o) {
      o->OnMessage(1000);
      o->SetState(0);
    });
  }
}

void Task::EnemiesOnGoal() {
  for (int type : {2, 7}) {
    Walk(First(type), [](TaskObject* o) {
      if (o->active) o->SetState(7);
    });
  }
}

void Task::SaveItemVisibility() {
  Walk(First(8), [](TaskObject* o) { o->OnMessage(2001); });
}

void Task::RestoreItemVisibility() {
  Walk(First(8), [](TaskObject* o) { o->OnMessage(2000); });
}

void Task::RefreshBillboards() {
  for (int type : {1, 6, 8}) {
    Walk(First(type), [](TaskObject* o) {
      if (o->active) o->RefreshBillboard();
    });
  }
}

void Task::AssignToBspLeaves() {
  for (TaskObject* o = First(8); o;) {
    TaskObject* const following = o->next;
    if (!g_bsp.RegisterObject(o)) {
      // In no leaf (the tree adds all or nothing) and out of the list: kept
      // here so that it is deleted with the stage.
      RemoveTask(o);
      o->bsp_refused_next_ = bsp_refused;
      bsp_refused = o;
    }
    o = following;
  }
}

// ---- release ----

void Task::Release() {
  // Refused objects first: one registered again since is deleted with its
  // list below, the others here.
  for (TaskObject* o = bsp_refused; o;) {
    TaskObject* const following = o->bsp_refused_next_;
    o->bsp_refused_next_ = nullptr;
    if (!o->registered && o->task_type != 6 && !o->owner_keeps) {
      o->Release();
      delete o;
    }
    o = following;
  }
  bsp_refused = nullptr;
  for (const List& l : lists) Walk(l.first, [](TaskObject* o) { o->registered = 0; });
  for (int i = 0; i < entry_count; ++i) entries_2d[i]->registered = 0;
  for (int i = 0; i < top_count; ++i) top_entries[i]->registered = 0;
  // What the stage loader created belongs to the task manager; effects, the
  // ghost and what an owner keeps (the broom) are only forgotten.
  for (int type : {1, 8, 2, 7}) {
    for (TaskObject* o = First(type); o;) {
      TaskObject* const following = o->next;  // read before the object is gone
      if (o->task_type != 6 && !o->owner_keeps) {
        o->Release();
        delete o;
      }
      o = following;
    }
  }
  if (snow) {
    snow->Release();
    delete snow;
  }
  if (background) {
    background->Release();
    delete background;
  }
  Clear();
}
