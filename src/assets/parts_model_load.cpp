// Loading a parts model from a PRT file or one MOD2 layer, and copying one.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/binary_read.h"
#include "assets/parts_model.h"
#include "engine/error_report.h"
#include "engine/file_reader.h"

namespace {

// The smallest size a part line can have, used to hold the part count against the file before the
// array is allocated: 1000 parts need at least 2000 bytes.
constexpr int64_t kSmallestPartLine = 2;  // a digit and its line feed

void Report(const char* text) { ShowError(text); }

// 1 when making `parent` the parent of `child` would close a loop.
bool ClosesLoop(const CModelPart* parts, int parent, int child) {
  // The walk starts at the parent itself, so a link from a part to itself is caught too. After
  // links 0 1 and 1 2, the link 2 0 visits 2, 1 and 0 and is refused. It ends because each
  // accepted link kept the trees free of loops.
  for (const CModelPart* p = &parts[parent]; p != nullptr; p = p->GetParent())
    if (p == &parts[child]) return true;
  return false;
}

}  // namespace

void CPartsModel::Reset() {
  tables_owned = 1;
  part_count = 0;
  parts.reset();
  roots.reset();
  links.reset();
  animation_on = 0;
  start_frame = 0;
  end_frame = 0;
  clock = 0.0;
  finished = 0;
  speed = 1.0;
  reverse = 0;
  shapes = nullptr;
  shape_count = 0;
}

void CPartsModel::Release() {
  // Must run before Reset, which sets part_count to 0 and drops the array.
  for (int32_t i = 0; i < part_count; ++i) parts[static_cast<size_t>(i)].Release();
  Reset();
}

int CPartsModel::LoadPrt(const char* path) {
  Release();
  FileReader r;
  if (!r.OpenText(path)) return 0;
  char line[256];
  line[0] = '\0';
  if (!r.GetLinef(line, sizeof line) || std::strcmp(line, "PTYF\n") != 0) {
    Report("このファイルはPRTファイルではありません。");
    return 0;
  }
  int n = 0;
  line[0] = '\0';
  if (!r.GetLinef(line, sizeof line) || std::sscanf(line, "%d", &n) != 1 || !CountFits(r, n, kSmallestPartLine))
    return ReportBroken(r.path);
  part_count = n;
  parts = std::make_unique<CModelPart[]>(static_cast<size_t>(n));
  char text[400];
  for (int i = 0; i < n; ++i) {
    // Emptied first so that a read past the end of the file is reported as a broken part instead
    // of using the previous line again.
    line[0] = '\0';
    r.GetLinef(line, sizeof line);
    CModelPart& part = parts[static_cast<size_t>(i)];
    if (line[0] >= '0' && line[0] <= '9') {
      // A copy of an earlier part.
      const long source = std::strtol(line, nullptr, 10);
      // Only parts already read can be copied: part 2 may name 0 or 1. The line starts with a
      // digit, so the number cannot be negative.
      if (source >= i) {
        std::snprintf(text, sizeof text, "%s: パーツ%dのコピー元%ldは前のパーツではありません。", r.path, i, source);
        Report(text);
        continue;
      }
      // Links are read after all the parts, so there are no parents or children to drop here,
      // unlike in the model's CopyFrom.
      part.CopyFrom(parts[static_cast<size_t>(source)]);
      continue;
    }
    char file[256];
    int layer = 0;
    // %255s leaves room for the terminator in file. It stops at white space, so a path with a
    // space in it fails to give both values.
    if (std::sscanf(line, "%255s %d", file, &layer) != 2) {
      std::snprintf(text, sizeof text, "%s: パーツ%dの行にレイヤー番号がありません。", r.path, i);
      Report(text);
      continue;
    }
    // A layer that fails has reported why; the part stays empty.
    part.LoadMod2(file, layer);
  }

  auto table = std::make_shared<std::vector<PartLink>>();
  bool reported_surplus = false;
  while (r.GetLinef(line, sizeof line)) {
    int p, c;
    if (std::sscanf(line, "%d %d", &p, &c) != 2) continue;
    if (static_cast<int>(table->size()) >= n) {
      // The table has room for as many links as there are parts.
      if (!reported_surplus) {
        std::snprintf(text, sizeof text, "%s: リンクがパーツの数より多いので、%d %d から先を無視します。", r.path, p, c);
        Report(text);
        reported_surplus = true;
      }
      continue;
    }
    // The range tests come first because the later ones index parts with p and c. A part that
    // already has a parent keeps it, so the first link wins.
    if (p < 0 || p >= n || c < 0 || c >= n || parts[static_cast<size_t>(c)].GetParent() != nullptr ||
        ClosesLoop(parts.get(), p, c)) {
      std::snprintf(text, sizeof text, "%s: リンク %d %d を無視します。", r.path, p, c);
      Report(text);
      continue;
    }
    parts[static_cast<size_t>(p)].AddChild(&parts[static_cast<size_t>(c)]);
    parts[static_cast<size_t>(c)].SetParent(&parts[static_cast<size_t>(p)]);
    // Only accepted links are stored, which lets Link replay the table in a copy without testing
    // it again.
    table->push_back({p, c});
  }
  r.Close();
  auto root_table = std::make_shared<std::vector<int32_t>>();
  // With three parts and the single link 0 1, the roots are 0 and 2.
  for (int i = 0; i < n; ++i)
    if (parts[static_cast<size_t>(i)].GetParent() == nullptr) root_table->push_back(i);
  links = std::move(table);
  roots = std::move(root_table);
  for (int i = 0; i < n; ++i) parts[static_cast<size_t>(i)].ResolveJointSets();
  return 1;
}

int CPartsModel::LoadMod2(const char* path, int layer) {
  Release();
  part_count = 1;
  parts = std::make_unique<CModelPart[]>(1);
  if (!parts[0].LoadMod2(path, layer)) {
    Release();
    return 0;
  }
  // One element of value 0: part 0 is the root.
  roots = std::make_shared<const std::vector<int32_t>>(1, 0);
  links = std::make_shared<const std::vector<PartLink>>();
  return 1;
}

// The table holds indices, not pointers, so the same table builds the tree of any model with the
// same parts.
void CPartsModel::Link(const std::vector<PartLink>& table) {
  for (const PartLink& l : table) {
    parts[static_cast<size_t>(l.parent)].AddChild(&parts[static_cast<size_t>(l.child)]);
    parts[static_cast<size_t>(l.child)].SetParent(&parts[static_cast<size_t>(l.parent)]);
  }
}

void CPartsModel::CopyFrom(const CPartsModel& o) {
  // Without this test, Release would empty the source before it is read.
  if (&o == this) return;
  Release();
  tables_owned = 0;
  part_count = o.part_count;
  if (part_count > 0) parts = std::make_unique<CModelPart[]>(static_cast<size_t>(part_count));
  for (int32_t i = 0; i < part_count; ++i) {
    CModelPart& p = parts[static_cast<size_t>(i)];
    p.CopyFrom(o.parts[static_cast<size_t>(i)]);
    // Whatever links came with the part copy are cleared before Link, so that the tree joins only
    // this model's own nodes.
    p.DropChildren();
    p.SetParent(nullptr);
  }
  // Shared ownership keeps both tables alive even if the source is released first.
  roots = o.roots;
  links = o.links;
  animation_on = o.animation_on;
  // The copied parts restart at the start frame, and so does the model clock.
  start_frame = o.start_frame;
  end_frame = o.end_frame;
  clock = o.start_frame;
  finished = 0;
  speed = o.speed;
  reverse = 0;
  if (links) Link(*links);
}
