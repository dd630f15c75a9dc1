#include "app/scene_table.h"

#include "app/scene.h"

namespace {

// The stage until its own scene class takes this place: a scene that is
// entered again without a second full start.
class PlainStage final : public Scene, public StageEntry {
 public:
  int Reenter() override { return 1; }
  void ReleaseStage() override {}
};

// Constructed before main in this order; constructors only set defaults.
PlainStage g_normal_stage;
Scene g_title;
Scene g_circle_logo;
Scene g_ending;

}  // namespace

int InitSceneTable() {
  InstallSceneTable(&g_circle_logo, &g_title, &g_normal_stage, &g_normal_stage, &g_ending);
  g_current_scene = g_scene_table[kSceneLogo];
  return g_current_scene->Init() != 0 ? 1 : 0;
}
