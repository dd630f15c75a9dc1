// The task manager's draw of a frame: background, opaque lists, the blended
// phase with shadows and translucent objects far to near, snow and the 2D
// layer; and the alpha modes of the translucent pass.
#include <algorithm>

#include "assets/collision_shape.h"
#include "engine/d3d_device.h"
#include "engine/entry_2d.h"
#include "engine/error_report.h"
#include "engine/hud_entry.h"
#include "engine/snow.h"
#include "engine/task.h"
#include "engine/task_object.h"

using plat::Address;
using plat::Blend;
using plat::Slot;

namespace {

plat::Gpu& Device() { return *g_d3d.device; }

// Modes in which the actors and the heads-up display are drawn.
bool DrawsActors(int mode) { return mode == 0 || mode == 2 || mode == 3 || mode == 4; }

}  // namespace

void Task::SetAlphaMode(uint8_t m) {
  struct Pair {
    Blend src, dst;
  };
  static constexpr Pair kPairs[] = {
      {Blend::SrcAlpha, Blend::InvSrcAlpha},  // 0 ordinary transparency
      {Blend::One, Blend::One},               // 1 additive
      {Blend::Zero, Blend::InvSrcAlpha},      // 2 darken by alpha
      {Blend::One, Blend::InvSrcAlpha},       // 3 premultiplied
      {Blend::Zero, Blend::SrcColor},         // 4 multiply
      {Blend::InvDestColor, Blend::Zero},     // 5 invert
      {Blend::DestColor, Blend::One},         // 6 brighten by the target
  };
  alpha_mode = m;
  if (m >= sizeof kPairs / sizeof kPairs[0]) {
    ShowError("未定義のα合成です");
    return;
  }
  if (g_d3d.device) Device().SetBlend(kPairs[m].src, kPairs[m].dst);
}

void Task::AddTranslucent(TaskObject* object) {
  if (translucent_count >= kMaxTranslucent) {
    ShowError("半透明の最大数を超えています。");
    return;
  }
  if (!First(4)) return;  // without a camera there is no view to sort by
  object->CalcViewDepth();
  const float depth = object->view_depth;
  const float r = object->base_sphere ? object->base_sphere->world_radius : 0.0f;
  // Wholly behind the eye or beyond the far plane: culled. A depth or radius
  // that is not a number fails both, so the sort sees numbers only.
  if (depth + r >= 0.0f && depth - r <= g_d3d.far_plane) translucent[translucent_count++] = object;
}

int Task::DrawList(int type) {
  for (TaskObject* o = First(type); o; o = o->next) {
    if (o->active != 1) continue;
    if (o->translucent) {
      AddTranslucent(o);
    } else if (!o->Draw()) {
      return 0;
    }
  }
  return 1;
}

int Task::DrawBackground() {
  TaskObject* const camera = First(4);
  if (!background || !camera) return 1;
  background->SetPoint(camera->position);
  if (!background->Move()) return 0;
  SetZBuffer(0);
  if (!background->Draw()) return 0;
  SetZBuffer(1);
  return 1;
}

int Task::DrawShadowQueue() {
  for (TaskObject* s = shadow_first; s; s = s->next) {
    if (!s->Draw()) return 0;
  }
  shadow_first = nullptr;
  shadow_last = nullptr;
  return 1;
}

int Task::DrawTranslucent() {
  plat::Gpu& gpu = Device();
  gpu.SetDepthWrite(false);
  if (!DrawShadowQueue()) return 0;
  if (translucent_count > 0) {
    std::sort(translucent, translucent + translucent_count,
              [](const TaskObject* a, const TaskObject* b) { return a->view_depth > b->view_depth; });
    for (int i = 0; i < translucent_count; ++i) {
      TaskObject* const o = translucent[i];
      if (o->alpha_mode != alpha_mode) SetAlphaMode(o->alpha_mode);
      if (!o->Draw()) return 0;
    }
    translucent_count = 0;
    SetAlphaMode(0);
  }
  gpu.SetDepthWrite(true);
  return 1;
}

int Task::DrawSnow() {
  if (!snow) return 1;
  plat::Gpu& gpu = Device();
  gpu.SetDepthWrite(false);
  gpu.SetBlend(Blend::SrcAlpha, Blend::InvSrcAlpha);
  gpu.SetPointSprite(true);
  gpu.SetPointScaleEnable(true);
  gpu.SetPointSizeMin(0.0f);
  gpu.SetPointScale(0.0f, 0.0f, 1.0f);
  // The fixed projection: a stage's near far plane must not clip the flakes.
  gpu.SetTransform(Slot::Projection, g_d3d.fixed_projection);
  gpu.SetTransform(Slot::View, g_d3d.snow_view);
  gpu.SetTransform(Slot::World, g_d3d.identity_world);
  gpu.SetLayout(plat::Layout::PosColor);
  if (!snow->Draw()) return 0;
  gpu.SetTransform(Slot::View, g_d3d.camera_view);
  gpu.SetTransform(Slot::Projection, g_d3d.projection);
  gpu.SetPointSprite(false);
  gpu.SetPointScaleEnable(false);
  SetTextureCached(0, 0);
  gpu.SetDepthWrite(true);
  return 1;
}

int Task::Draw2D() {
  if (entry_count == 0 && top_count == 0 && !states_panel && !overlay) return 1;
  plat::Gpu& gpu = Device();
  SetZBuffer(0);
  // The fixed projection: a stage's near far plane must not clip the menus
  // or the heads-up display.
  gpu.SetTransform(Slot::Projection, g_d3d.fixed_projection);
  gpu.SetTransform(Slot::View, g_d3d.view_2d);
  gpu.SetTransform(Slot::World, g_d3d.identity_world);
  int i = 0;
  for (; i < entry_count && entries_2d[i]->draw_key <= kHudKey; ++i) {
    if (entries_2d[i]->visible && !entries_2d[i]->Draw()) return 0;
  }
  if (DrawsActors(mode) && states_panel && !states_panel->Draw()) return 0;
  for (; i < entry_count; ++i) {
    if (entries_2d[i]->visible && !entries_2d[i]->Draw()) return 0;
  }
  if (overlay && !overlay->Draw()) return 0;  // whatever its visible flag
  for (int j = 0; j < top_count; ++j) {
    if (top_entries[j]->visible && !top_entries[j]->Draw()) return 0;
  }
  SetZBuffer(1);
  gpu.SetTransform(Slot::View, g_d3d.camera_view);
  gpu.SetTransform(Slot::Projection, g_d3d.projection);
  return 1;
}

int Task::Draw() {
  if (!g_d3d.device) return 1;  // no device, nothing to draw on
  plat::Gpu& gpu = Device();
  if (!DrawBackground()) return 0;
  if (!DrawList(1)) return 0;
  if (DrawsActors(mode)) {
    static constexpr int kOrder[] = {2, 8, 6, 7, 3, 5};
    for (int type : kOrder) {
      if (!DrawList(type)) return 0;
    }
  }
  // The blended phase.
  SetCullNone(1);
  gpu.SetBlendEnable(true);
  SetFogEnable(0);
  gpu.SetAddress(Address::Clamp, Address::Clamp);
  if (!DrawTranslucent()) return 0;
  if (!DrawSnow()) return 0;
  if (!Draw2D()) return 0;
  SetCullNone(0);
  gpu.SetAddress(Address::Wrap, Address::Wrap);
  SetFogEnable(1);  // sent only when fog is in use
  gpu.SetBlendEnable(false);
  return 1;
}
