#pragma once
// The one per-frame scheduler of everything on screen. 3D objects are kept in
// one intrusive list per task type (linked through their own prev/next), 2D
// objects in two fixed arrays sorted by draw-order key, and four slots hold
// the background model, the heads-up display, an overlay and the snow. Once
// per frame the scene calls Update (moves, collision passes, shadows, camera,
// snow, 2D) and Draw (background, opaque lists, translucent objects far to
// near, snow, 2D). The mode chooses which of these run. No allocation per
// frame: the lists are intrusive and the arrays fixed and sorted in place.
// Main thread only.
//
// Task types: 1 scenery, 2 walking enemies and the broom, 3 the player,
// 4 the camera, 5 nothing (walked all the same), 6 effects and the ghost,
// 7 flying enemies, 8 items, jump pads and retry points.
//
// Modes:  0 everything; 1 (and -1, after Clear) scenery, camera, snow and 2D
// only, no player, enemies or heads-up display; 2 as 0 but the enemies hold
// still and the heads-up display is not updated; 3 shadows and the camera's
// Move only; 4 shadows only. Modes 0, 2, 3 and 4 draw everything.
#include <cstdint>

class Entry2D;
class HudEntry;
class Snow;
class TaskObject;

class Task {
 public:
  static constexpr int kTypeCount = 8;
  static constexpr int kMaxTranslucent = 512;
  static constexpr int kMax2D = 256;
  static constexpr int kMaxTop = 32;
  static constexpr float kHudKey = 200.0f;  // 2D keys above it are drawn over the heads-up display

  struct List {
    TaskObject* first;
    TaskObject* last;
  };

  Task();
  virtual ~Task() = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // Empties every list, the shadow queue and the three arrays and forgets the
  // four slots (deleting nothing); alpha mode 0, mode -1.
  virtual void Clear();

  // ---- 3D registration ----
  // Appends the object to the list of its task type, sets `registered` and
  // calls SetState(0). 1 also when it was registered already (nothing
  // happens then). A type outside 1..8: reported, 0.
  int SetTask(TaskObject* object);
  // Unlinks the object from the list it was registered in; its own `next`
  // stays, so a walk standing on it goes on. 1 also for an unregistered
  // object. A current type outside 1..8: reported, 0, the lists untouched.
  int RemoveTask(TaskObject* object);
  // Clears the registered flag of every object of the list and empties it
  // (deleting nothing). A type outside 1..8: reported, 0.
  int RemoveAllOfType(int type);

  // ---- 2D registration ----
  // Inserts the entry by its draw-order key (read only here), sets
  // `registered` and calls OnRegister(0). 1 also when registered already.
  // A full array: reported, 0.
  int SetTask(Entry2D* entry);
  int SetTaskUpMask(Entry2D* entry);  // the same for the top array (drawn over everything)
  // Removes the entry keeping the order and clears `registered`. Not in the
  // array: reported, 0.
  int RemoveTask(Entry2D* entry);
  int RemoveTaskUpMask(Entry2D* entry);
  // The binary insertion into an array ascending by key (the game's own
  // search; equal keys are not kept in registration order). The caller has
  // checked that there is room.
  static void InsertSorted(Entry2D** entries, int& count, Entry2D* entry);

  // ---- slots and settings ----
  void SetMode(int m) { mode = m; }
  void SetBackground(TaskObject* object);  // taken over; a previous one is released and deleted
  void SetStatesPanel(HudEntry* panel) { states_panel = panel; }  // not owned; null: none
  void SetOverlay(Entry2D* entry) { overlay = entry; }            // not owned; null: none
  void SetSnow(Snow* s);                   // taken over; a previous one is released and deleted
  // The blend pair of alpha mode 0..6. Any other value is stored as the
  // current mode and reported; the blend stays as it was.
  void SetAlphaMode(uint8_t m);

  // ---- per frame ----
  // 1, or 0 when an object's Move or Update returned 0 (it has reported why).
  int Update();
  // 1, or 0 at once when a Draw returned 0, the device states left as they are.
  int Draw();
  // Queues the object for this frame's translucent pass, unless the array is
  // full (reported), there is no camera, or the object lies wholly behind
  // the camera or beyond the far plane.
  void AddTranslucent(TaskObject* object);
  void ClearTranslucent() { translucent_count = 0; }
  // Appends a shadow object to this frame's shadow queue (through its links).
  void AddShadow(TaskObject* shadow);
  // The first shadow placement after a stage is loaded: pass 1 over lists
  // 1, 8, 2, 7 and 3. The result of list 3.
  int InitShadows();

  // ---- broadcasts ----
  void ActivateAll();            // SetActive(1) in lists 1, 8, 2, 3, 6, 7; every 2D entry visible
  void ActivateEnemies();        // lists 2, 7: SetActive(1), SetState(0)
  void ResetEnemies();           // lists 2, 7: OnMessage(1000), SetState(0)
  void EnemiesOnGoal();          // active objects of lists 2, 7: SetState(7)
  void SaveItemVisibility();     // list 8: OnMessage(2001)
  void RestoreItemVisibility();  // list 8: OnMessage(2000)
  void RefreshBillboards();      // active objects of lists 1, 6, 8: RefreshBillboard
  // Puts every object of list 8 into the static lists of the BSP leaves it
  // touches (BSPTree::RegisterObject). One that a leaf refuses is taken out
  // of its list and kept on the refused chain, which Release deletes with
  // the stage's objects. Called once after a stage is loaded.
  void AssignToBspLeaves();

  // Ends a stage: clears every registered flag; releases and deletes the
  // objects of lists 1, 8, 2 and 7 except those of current type 6 and those
  // their owner keeps; releases and deletes snow and background; Clear.
  // Lists 3, 4 and 6, the heads-up display and the overlay are only forgotten.
  void Release();

  // ---- the passes ----
  int MoveList(int type);                     // Move of every active object; 0 at the first 0
  int DrawList(int type);                     // Draw (or queue) every object whose active is 1
  void RelightList(int type);                 // Relight of every object
  void CheckStageHits(int type);              // CheckStageHit of every object whose active is 1
  void CheckObjectHits(int type, int other);  // CheckObjectHit of those against list `other`
  // pass 1: every caster probes the ground, then DrawShadow(1); pass 0: the
  // casters whose active is 1 probe when they do so every frame, then
  // DrawShadow(0). 0 at the first DrawShadow that gives 0.
  int UpdateShadows(int type, int pass);
  int UpdateSnow();
  int Update2D();
  int DrawBackground();
  int DrawTranslucent();
  int DrawShadowQueue();
  int DrawSnow();
  int Draw2D();

  TaskObject* First(int type) const { return ValidType(type) ? lists[type - 1].first : nullptr; }
  TaskObject* Last(int type) const { return ValidType(type) ? lists[type - 1].last : nullptr; }
  static bool ValidType(int type) { return type >= 1 && type <= kTypeCount; }

  int mode;                               // -1 after Clear, else 0..4
  List lists[kTypeCount];                 // list of type t at index t - 1
  TaskObject* shadow_first;               // this frame's shadow queue
  TaskObject* shadow_last;
  TaskObject* translucent[kMaxTranslucent];
  int translucent_count;
  Entry2D* entries_2d[kMax2D];            // ascending by draw-order key
  int entry_count;
  Entry2D* top_entries[kMaxTop];          // ascending by draw-order key, drawn last
  int top_count;
  Snow* snow;                             // owned
  TaskObject* background;                 // owned
  HudEntry* states_panel;                 // not owned
  Entry2D* overlay;                       // not owned
  uint8_t alpha_mode;                     // the blend pair the device holds (or an undefined mode)
  TaskObject* bsp_refused;                // objects the BSP leaves refused; owned, deleted by Release

 private:
  // The shadow pass of a frame (pass 0) or of the stage start (pass 1) over
  // lists 1, 8, 2, 7 and 3, on an emptied queue. The result of list 3.
  int ShadowPass(int pass);
};

// The program's one task manager.
extern Task g_task;
