// CollisionShape: the x-z grid of a large mesh's faces, the broad phase of
// the vertical segments (the ground probe) and of the spheres tested against
// the whole mesh (the object passes against scenery).
//
// A vertical segment meets a face's plane at a point with the segment's own
// x and z, and a point the inside test accepts lies in the face's box; so
// only the faces whose box holds (x, z) can be hit, and those are the faces
// listed in the cell of (x, z). A sphere touches only faces whose box meets
// its own, listed in the cells its box covers. Each cell lists its faces in
// ascending order and the cells are merged in that order, so a test sees its
// candidates in the order of a full scan and its result ("the first face
// touched", "the smallest parameter, the first of equals") is the same.
//
// Built at placement (static scenery is placed once); the buffers are kept
// and only grow. Small meshes, faces whose box is not finite, or faces so
// large that the lists would grow past a few entries per face leave the grid
// unusable, and the tests scan every face.
#include <algorithm>
#include <cmath>
#include <new>

#include "assets/collision_shape.h"

namespace {

constexpr int kMinFaces = 64;  // below it a scan is as fast
constexpr int kMaxCellsPerSide = 512;
constexpr int kEntriesPerFace = 8;  // beyond this many list entries per face: no grid

bool Finite(const ColAabb& b) {
  return std::isfinite(b.lo.x) && std::isfinite(b.lo.z) && std::isfinite(b.hi.x) && std::isfinite(b.hi.z);
}

bool Inert(const ColAabb& b) { return b.lo.x > b.hi.x; }

}  // namespace

void CollisionShape::BuildProbeGrid() {
  if (probe_grid) probe_grid->usable = 0;
  if (face_count < kMinFaces || !world_boxes) return;
  float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f;
  bool any = false;
  for (int f = 0; f < face_count; ++f) {
    const ColAabb& b = world_boxes[f];
    if (Inert(b)) continue;
    if (!Finite(b)) return;
    if (!any) {
      x0 = b.lo.x, z0 = b.lo.z, x1 = b.hi.x, z1 = b.hi.z;
      any = true;
    }
    x0 = std::min(x0, b.lo.x);
    z0 = std::min(z0, b.lo.z);
    x1 = std::max(x1, b.hi.x);
    z1 = std::max(z1, b.hi.z);
  }
  if (!any) return;
  const int side = std::clamp(static_cast<int>(std::ceil(std::sqrt(face_count / 4.0))), 1, kMaxCellsPerSide);
  const double extent = std::max({static_cast<double>(x1) - x0, static_cast<double>(z1) - z0, 1e-3});
  const double cell = extent / side;
  const int nx = std::clamp(static_cast<int>(std::ceil((static_cast<double>(x1) - x0) / cell)), 1, kMaxCellsPerSide);
  const int nz = std::clamp(static_cast<int>(std::ceil((static_cast<double>(z1) - z0) / cell)), 1, kMaxCellsPerSide);
  const double inv = 1.0 / cell;
  auto column = [&](float x, int n) {
    return std::clamp(static_cast<int>(std::floor((static_cast<double>(x) - x0) * inv)), 0, n - 1);
  };
  auto row = [&](float z, int n) {
    return std::clamp(static_cast<int>(std::floor((static_cast<double>(z) - z0) * inv)), 0, n - 1);
  };

  // Count the entries first; a mesh of huge faces gets no grid.
  int64_t entries = 0;
  for (int f = 0; f < face_count; ++f) {
    const ColAabb& b = world_boxes[f];
    if (Inert(b)) continue;
    entries +=
        static_cast<int64_t>(column(b.hi.x, nx) - column(b.lo.x, nx) + 1) * (row(b.hi.z, nz) - row(b.lo.z, nz) + 1);
  }
  if (entries > static_cast<int64_t>(face_count) * kEntriesPerFace) return;

  if (!probe_grid) probe_grid.reset(new (std::nothrow) ColProbeGrid);
  if (!probe_grid) return;
  ColProbeGrid& g = *probe_grid;
  const int cells = nx * nz;
  if (g.cell_capacity < cells + 1) {
    g.cell_start.reset(new (std::nothrow) int32_t[cells + 1]);
    g.cell_capacity = g.cell_start ? cells + 1 : 0;
  }
  if (g.entry_capacity < entries) {
    g.faces.reset(new (std::nothrow) int32_t[entries > 0 ? entries : 1]);
    g.entry_capacity = g.faces ? static_cast<int>(entries) : 0;
  }
  if (!g.cell_start || !g.faces) return;
  std::fill(g.cell_start.get(), g.cell_start.get() + cells + 1, 0);
  for (int f = 0; f < face_count; ++f) {
    const ColAabb& b = world_boxes[f];
    if (Inert(b)) continue;
    for (int z = row(b.lo.z, nz); z <= row(b.hi.z, nz); ++z) {
      for (int x = column(b.lo.x, nx); x <= column(b.hi.x, nx); ++x) ++g.cell_start[z * nx + x + 1];
    }
  }
  for (int c = 0; c < cells; ++c) g.cell_start[c + 1] += g.cell_start[c];
  // Filled face by face, so every cell's list ascends. The next free place of
  // cell c is kept in cell_start[c] while filling and moved back after.
  for (int f = 0; f < face_count; ++f) {
    const ColAabb& b = world_boxes[f];
    if (Inert(b)) continue;
    for (int z = row(b.lo.z, nz); z <= row(b.hi.z, nz); ++z) {
      for (int x = column(b.lo.x, nx); x <= column(b.hi.x, nx); ++x) g.faces[g.cell_start[z * nx + x]++] = f;
    }
  }
  for (int c = cells; c > 0; --c) g.cell_start[c] = g.cell_start[c - 1];
  g.cell_start[0] = 0;
  g.x0 = x0;
  g.z0 = z0;
  g.x1 = x1;
  g.z1 = z1;
  g.inv_cell = inv;
  g.nx = nx;
  g.nz = nz;
  g.usable = 1;
}

int CollisionShape::GridCells(float x0, float z0, float x1, float z1, int* cx0, int* cz0, int* cx1, int* cz1) const {
  if (!probe_grid || !probe_grid->usable) return -1;
  if (!std::isfinite(x0) || !std::isfinite(z0) || !std::isfinite(x1) || !std::isfinite(z1)) return -1;
  const ColProbeGrid& g = *probe_grid;
  if (x1 < g.x0 || x0 > g.x1 || z1 < g.z0 || z0 > g.z1) return 0;  // outside every face's box
  // The cells exactly as the faces were sorted in (the same arithmetic), so
  // a point inside a face's box finds that face in its cell.
  auto cell = [&g](float v, float origin, int n) {
    return std::clamp(static_cast<int>(std::floor((static_cast<double>(v) - origin) * g.inv_cell)), 0, n - 1);
  };
  *cx0 = cell(x0, g.x0, g.nx);
  *cx1 = cell(x1, g.x0, g.nx);
  *cz0 = cell(z0, g.z0, g.nz);
  *cz1 = cell(z1, g.z0, g.nz);
  const int64_t cells = static_cast<int64_t>(*cx1 - *cx0 + 1) * (*cz1 - *cz0 + 1);
  return cells > kMaxGridCells ? -1 : static_cast<int>(cells);
}
