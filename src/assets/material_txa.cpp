// TXA texture animations and the drawing of a material.
#include <cstdio>
#include <cstring>

#include "assets/binary_read.h"
#include "assets/material.h"
#include "assets/mesh_buffer.h"
#include "engine/d3d_device.h"
#include "engine/error_report.h"
#include "engine/file_reader.h"
#include "engine/task.h"

namespace {

constexpr int kShadowsOnlyMode = 3;  // task mode: camera and shadows only

// A line without a final line feed stays whole, and the n > 0 test keeps an empty line from
// reading line[-1].
void CutFinalLf(char* line) {
  const size_t n = std::strlen(line);
  if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
}

}  // namespace

int CMaterial::LoadTxa(const char* path) {
  FileReader r;
  if (!r.OpenText(path)) return 0;
  char line[256];
  line[0] = '\0';
  // The comparison includes the line feed, so a longer line that merely begins with TXANI is
  // refused.
  if (!r.GetLinef(line, sizeof line) || std::strcmp(line, "TXANI\n") != 0) {
    ShowError("このファイルは、TXAファイルではありません。");
    return 0;
  }
  r.GetLinef(line, sizeof line);  // any text
  int n = 0;
  line[0] = '\0';
  // Each frame takes at least two lines (path, duration).
  if (!r.GetLinef(line, sizeof line) || std::sscanf(line, "%d", &n) != 1 || n <= 0 || !CountFits(r, n, 2))
    return ReportBroken(path);
  // The frames are built in a new object, which becomes the material's txa once reading is over.
  // The failing returns lie above, so a refused file leaves the present animation in place.
  auto frames = std::make_shared<TxaFrames>();
  frames->frames.resize(static_cast<size_t>(n));
  frames->durations.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    line[0] = '\0';
    r.GetLinef(line, sizeof line);
    CutFinalLf(line);
    // A frame whose image fails has been reported and is drawn untextured.
    LoadTextureRef(line, frames->frames[static_cast<size_t>(i)]);
    line[0] = '\0';
    // A missing or unreadable duration leaves the frame at 0, and AdvanceTxa then steps past it at
    // its next call.
    int duration = 0;
    if (r.GetLinef(line, sizeof line) && std::sscanf(line, "%d", &duration) == 1)
      frames->durations[static_cast<size_t>(i)] = duration;
  }
  r.GetLinef(line, sizeof line);  // any text
  line[0] = '\0';
  int roop = 0;
  if (r.GetLinef(line, sizeof line) && std::sscanf(line, "ROOP %d", &roop) == 1) frames->loop = roop;
  r.Close();

  txa = std::move(frames);
  frame_count = n;
  frame_index = 0;
  frame_counter = 0;
  finished = 0;
  animated = 1;
  loop = txa->loop;
  // The frames now hold their own references, so the material lets go of the texture it had loaded
  // itself. The old id in texture is replaced below before anything can draw with it.
  texture_owner.reset();
  shared_texture = 0;
  texture = txa->frames[0] ? txa->frames[0]->id : 0;
  return 1;
}

void CMaterial::AdvanceTxa() {
  if (!animated || !txa || finished || g_task.mode == kShadowsOnlyMode) return;
  ++frame_counter;
  // With a duration of 2 the counter stays on the frame at 1 and 2; at 3 it returns to 0 and the
  // animation steps.
  if (frame_counter <= txa->durations[static_cast<size_t>(frame_index)]) return;
  frame_counter = 0;
  if (frame_index + 1 < frame_count) {
    ++frame_index;
  } else if (loop != 0) {
    frame_index = 0;
  } else {
    finished = 1;  // the last frame stays
    return;
  }
  const SharedTexture& f = txa->frames[static_cast<size_t>(frame_index)];
  texture = f ? f->id : 0;
}

void CMaterial::RestartTxa() {
  if (!animated || !txa) return;
  frame_index = 0;
  frame_counter = 0;
  texture = txa->frames[0] ? txa->frames[0]->id : 0;
}

int CMaterial::Draw() {
  if (animated) AdvanceTxa();
  SetTextureCached(0, texture);
  // Read before this material changes it, so that culling the caller had already switched off
  // stays off afterwards.
  const uint8_t culling_was_off = GetCullNone();
  if (two_sided) SetCullNone(1);
  plat::Gpu* d = g_d3d.device;
  if (!smooth && d != nullptr) d->SetShade(plat::Shade::Flat);
  if (geometry && mesh != nullptr) {
    if (g_mesh_draw_mode.per_polygon_fans) {
      for (const CPolygon& p : geometry->polygons)
        if (!p.Draw()) return 0;
    } else if (geometry->list_triangles > 0) {
      if (!mesh->DrawList(geometry->list_start, geometry->list_triangles, geometry->highest, geometry->lowest))
        return 0;
    }
  }
  if (two_sided && !culling_was_off) SetCullNone(0);
  // Gouraud is taken as the state between materials: a smooth one sets nothing, a flat one puts it
  // back here.
  if (!smooth && d != nullptr) d->SetShade(plat::Shade::Gouraud);
  return 1;
}
