// Material records, their polygons and the texture search.
#include "assets/material.h"

#include <cstdio>
#include <cstring>

#include "assets/binary_read.h"
#include "assets/mesh_buffer.h"
#include "engine/common_data.h"
#include "engine/d3d_device.h"
#include "engine/error_report.h"
#include "engine/file_reader.h"

namespace {

// The common textures as model materials name them, in slot order.
const char* const kCommonTextureNames[CommonData::kCommonTextureCount] = {
    "model/common_data/common_shadow.bmp", "model/common_data/common_star.bmp",
    "model/common_data/fboost_fire.bmp",   "model/common_data/fboost_core.bmp",
    "model/common_data/fboost_hadou.bmp",  "model/common_data/side_boost_hadou.bmp",
    "model/common_data/board.bmp",         "model/common_data/energy.bmp",
    "model/common_data/yajirusi.bmp",      "model/common_data/shadow_sikaku.bmp",
};
constexpr char kCommonPrefix[] = "model/common_data/";

constexpr int64_t kPolygonHeaderBytes = 12;  // n, lowest, highest
constexpr int32_t kMaxFanIndices = 65535;    // n is drawn as a 16-bit count

void ReportWithName(const char* format, const char* name) {
  char text[400];
  std::snprintf(text, sizeof text, format, name);
  ShowError(text);
}

int CommonSlot(const char* name) {
  for (int i = 0; i < CommonData::kCommonTextureCount; ++i)
    if (std::strcmp(name, kCommonTextureNames[i]) == 0) return i;
  return -1;
}

}  // namespace

TextureRef::~TextureRef() { ReleaseTextureCached(id); }

// ---- polygons --------------------------------------------------------------------

int CPolygon::Read(FileReader& r, CMeshBuffer* m, int index_count, int* position) {
  start = *position;
  mesh = m;
  int32_t count, file_lowest, file_highest;
  if (!ReadI32(r, &count) || !ReadI32(r, &file_lowest) || !ReadI32(r, &file_highest) || count < 0 ||
      count > kMaxFanIndices || !CountFits(r, count, 4) || static_cast<int64_t>(start) + count > index_count)
    return ReportBroken(r.path);
  std::vector<int32_t> stored(static_cast<size_t>(count));
  int32_t lo = 0, hi = -1;
  for (int32_t i = 0; i < count; ++i) {
    int32_t v;
    if (!ReadI32(r, &v)) return ReportBroken(r.path);
    // The index buffer holds 16 bits: what it keeps must be a vertex of the layer.
    const int32_t kept = static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFFu);
    if (kept >= m->vertex_count) return ReportBroken(r.path);
    stored[static_cast<size_t>(i)] = v;
    if (i == 0 || kept < lo) lo = kept;
    if (i == 0 || kept > hi) hi = kept;
  }
  if (!m->WriteIndices(start, count, stored.data())) return ReportBroken(r.path);
  n = count;
  lowest = lo;
  highest = hi;
  *position += count;
  return 1;
}

int CPolygon::Draw() const { return mesh->DrawFan(start, n, highest, lowest); }

// ---- materials -------------------------------------------------------------------

void CMaterial::Reset() {
  geometry.reset();
  polygon_count = 0;
  texture = 0;
  texture_owner.reset();
  two_sided = 0;
  smooth = 0;
  colour = 0;
  mesh = nullptr;
  shared_texture = 0;
  txa.reset();
  frame_count = 0;
  animated = 0;
  frame_index = 0;
  frame_counter = 0;
  loop = 0;
  finished = 0;
}

void CMaterial::Release() { Reset(); }

void CMaterial::CopyFrom(const CMaterial& o) {
  geometry = o.geometry;
  polygon_count = o.polygon_count;
  texture = o.texture;
  texture_owner = o.texture_owner;
  two_sided = o.two_sided;
  smooth = o.smooth;
  colour = o.colour;
  mesh = o.mesh;
  shared_texture = o.shared_texture;
  txa = o.txa;
  frame_count = o.frame_count;
  animated = o.animated;
  frame_index = o.frame_index;
  frame_counter = o.frame_counter;
  loop = o.loop;
  finished = o.finished;
}

int CMaterial::Read(FileReader& r, CMeshBuffer* m, int index_count, int* position) {
  Release();
  mesh = m;
  char name[256];
  name[0] = '\0';
  if (!r.GetLinef(name, sizeof name)) {
    // A name line too long for its 255 bytes has been reported by the reader.
    if (std::strlen(name) < sizeof name - 1) ReportBroken(r.path);
    return 0;
  }
  int32_t count;
  if (!ReadU8(r, &smooth) || !ReadU8(r, &two_sided) || !ReadU32(r, &colour) || !ReadI32(r, &count) ||
      !CountFits(r, count, kPolygonHeaderBytes))
    return ReportBroken(r.path);
  if (!FindTexture(name)) return 0;
  return ReadPolygons(r, count, index_count, position);
}

int CMaterial::ReadPolygons(FileReader& r, int32_t count, int index_count, int* position) {
  auto geo = std::make_shared<MaterialPolygons>();
  std::vector<uint16_t> list;
  for (int32_t i = 0; i < count; ++i) {
    CPolygon p;
    if (!p.Read(r, mesh, index_count, position)) return 0;
    // A fan of fewer than three indices draws nothing (the device refuses
    // it); its places stay taken, so the others keep theirs.
    if (p.n < 3) continue;
    if (geo->polygons.empty() || p.lowest < geo->lowest) geo->lowest = p.lowest;
    if (geo->polygons.empty() || p.highest > geo->highest) geo->highest = p.highest;
    geo->polygons.push_back(p);
    // Triangle i of the fan (f0, f[i+1], f[i+2]), started at f[i+1]: the
    // same winding, and its first vertex is the one flat shading takes.
    const uint16_t* f = &mesh->indices[static_cast<size_t>(p.start)];
    for (int32_t t = 0; t + 2 < p.n; ++t) {
      list.push_back(f[t + 1]);
      list.push_back(f[t + 2]);
      list.push_back(f[0]);
    }
  }
  geo->list_triangles = static_cast<int32_t>(list.size() / 3);
  if (!list.empty()) geo->list_start = mesh->AppendIndices(list);
  polygon_count = static_cast<int32_t>(geo->polygons.size());
  geometry = std::move(geo);
  return 1;
}

int CMaterial::FindTexture(const char* name) {
  if (name[0] == '\0') return 1;  // no texture
  // 1. A texture animation beside it.
  if (std::strlen(name) >= 3) {
    char txa_path[260];
    std::snprintf(txa_path, sizeof txa_path, "%s", name);
    ChangeExtension(txa_path, "txa");
    if (FileReader::Exists(txa_path)) return LoadTxa(txa_path);
  }
  // 2. The stage's texture list, by the exact name.
  if (const plat::TextureId t = g_common.FindTexture(name)) {
    texture = t;
    shared_texture = 1;
    return 1;
  }
  // 3. The common textures.
  if (std::strncmp(name, kCommonPrefix, sizeof kCommonPrefix - 1) == 0) {
    if (!IsCommonTextureName(name)) {
      ReportWithName("%sは定義されていない共通テクスチャです。", name);
      return 0;
    }
    texture = FindCommonTexture(name);
    shared_texture = 1;
    return 1;
  }
  // 4. An image file.
  return LoadTexture(name);
}

int CMaterial::IsCommonTextureName(const char* name) { return name && CommonSlot(name) >= 0 ? 1 : 0; }

plat::TextureId CMaterial::FindCommonTexture(const char* name) {
  const int slot = name ? CommonSlot(name) : -1;
  return slot >= 0 ? g_common.common_textures[slot] : 0;
}

int CMaterial::LoadTextureRef(const char* path, SharedTexture& out) {
  out.reset();
  if (path == nullptr || path[0] == '\0') return 1;
  char bmp[260];
  std::snprintf(bmp, sizeof bmp, "%s", path);
  // A name too short to take an extension names no file.
  if (!ChangeExtension(bmp, "bmp")) {
    ReportWithName("%sは存在しません。", bmp);
    return 0;
  }
  const char* file = bmp;
  char dds[260];
  if (!FileReader::Exists(bmp)) {
    std::snprintf(dds, sizeof dds, "%s", bmp);
    ChangeExtension(dds, "dds");
    if (!FileReader::Exists(dds)) {
      ReportWithName("%sは存在しません。", bmp);
      return 0;
    }
    file = dds;
  }
  plat::TextureId id = 0;
  if (!LoadTextureFromFile(file, &id)) return 0;
  out = std::make_shared<TextureRef>(id);
  return 1;
}

int CMaterial::LoadTexture(const char* path) {
  SharedTexture t;
  if (!LoadTextureRef(path, t)) return 0;
  texture_owner = std::move(t);
  texture = texture_owner ? texture_owner->id : 0;
  shared_texture = 0;
  return 1;
}
