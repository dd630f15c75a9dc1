#pragma once
// A scene is one screen flow of the game (logo, title, stage, ending). Exactly
// one is current; the main loop calls its Run once per pass. The base class
// turns one Run into one paced frame: update and draw (or only update, when
// frame skipping), present, the 17 ms frame wait and the frame-rate count.
#include <cstdint>

class Scene {
 public:
  Scene();
  virtual ~Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  virtual void Clear();    // resets the scene's own members; empty here
  virtual int Init();      // zeroes the six frame members (frame skip included); 1
  virtual int Release();   // empties the task manager, deleting what it owns; 1
  virtual int Run();       // one frame; 0 ends the program

  // Switches the current scene to table entry n (0..3): leaves the current
  // one, then enters the new one. Returns the new scene's Init (or re-entry)
  // result.
  int ChangeScene(int n);
  // One frame into the back buffer without presenting, pacing or counting
  // (taken just before a screenshot). 0 when the task manager's draw failed.
  int RenderOnce();

  int frames_per_second;   // Run calls counted in the last period of more than 1000 ms
  uint32_t last_frame_tick;  // ms; the pacing reference
  uint32_t rate_mark_tick;   // ms; start of the current counting period
  int frame_counter;       // Run calls since the rate mark
  int frame_skip;          // frames only updated between two drawn ones (0: draw every frame)
  int skip_counter;        // 0: the next frame is drawn

 private:
  void UpdateFrame();      // a frame that is only updated
  int RenderFrame();       // clear, begin, update, draw, end; 0 when the draw failed
  void WaitFrame();        // the 17 ms frame wait and the frame-rate count
};

// What the stage adds to the scene change: it is initialised in full once and
// re-entered afterwards, and leaving it frees only the loaded stage.
class StageEntry {
 public:
  virtual int Reenter() = 0;
  virtual void ReleaseStage() = 0;

 protected:
  ~StageEntry() = default;
};

enum SceneNumber { kSceneLogo = 0, kSceneTitle = 1, kSceneStage = 2, kSceneEnding = 3 };

extern Scene* g_scene_table[4];     // by scene number
extern StageEntry* g_stage_entry;   // the stage's entry hooks (table entry 2)
extern Scene* g_current_scene;      // the current scene; game objects reach the stage through it
extern uint8_t g_stage_first_entry; // 1 until the stage's first successful Init

// Fills the table (the order of SceneNumber), clears the current scene and sets
// the first-entry flag.
void InstallSceneTable(Scene* logo, Scene* title, Scene* stage, StageEntry* stage_entry, Scene* ending);
// Releases the scenes at exit: the current one unless it is the stage, then
// the stage if it ever started. Returns 1.
int ReleaseSceneTable();
