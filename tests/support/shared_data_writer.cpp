#include "support/shared_data_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "support/ani_writer.h"
#include "support/image_writers.h"
#include "support/mod2_writer.h"
#include "support/prt_writer.h"
#include "support/wav_writer.h"

namespace testsupport {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

double Smooth(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// Distance of the pixel centre (x, y) from the picture's centre.
double Radius(int x, int y, int w, int h) {
  const double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
  return std::sqrt(dx * dx + dy * dy);
}

// ---- textures --------------------------------------------------------------------

// A soft round shadow: black, alpha falling off from the middle.
Picture RoundShadow(int n) {
  Picture p(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      p.at(x, y) = {0, 0, 0, Byte(170.0 * (1.0 - Smooth(0.2, 1.0, Radius(x, y, n, n) / (n / 2.0))))};
  return p;
}

// A square shadow with soft borders.
Picture SquareShadow(int n) {
  Picture p(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int edge = std::min({x, y, n - 1 - x, n - 1 - y});
      p.at(x, y) = {0, 0, 0, Byte(150.0 * Smooth(0.0, n / 5.0, edge))};
    }
  return p;
}

bool InsideStar(double x, double y) {
  // A five-pointed star of outer radius 1 and inner 0.42, a point upward
  // (y grows downward): even-odd test against its ten corners.
  double cx[10], cy[10];
  for (int i = 0; i < 10; ++i) {
    const double a = -kPi / 2 + i * kPi / 5;
    const double r = i % 2 == 0 ? 1.0 : 0.42;
    cx[i] = r * std::cos(a);
    cy[i] = r * std::sin(a);
  }
  bool in = false;
  for (int i = 0, j = 9; i < 10; j = i++)
    if ((cy[i] > y) != (cy[j] > y) && x < (cx[j] - cx[i]) * (y - cy[i]) / (cy[j] - cy[i]) + cx[i]) in = !in;
  return in;
}

// A yellow star, its edges smoothed by 4 x 4 samples per pixel.
Picture Star(int n) {
  Picture p(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const double u = (x + (sx + 0.5) / 4) / (n / 2.0) - 1.0;
          const double v = (y + (sy + 0.5) / 4) / (n / 2.0) - 1.0;
          hits += InsideStar(u / 0.95, v / 0.95) ? 1 : 0;
        }
      const double glow = 1.0 - Radius(x, y, n, n) / (n / 2.0);
      p.at(x, y) = {255, Byte(200 + 55 * glow), Byte(40 + 160 * glow), Byte(255.0 * hits / 16)};
    }
  return p;
}

// A flame: white-yellow at the bottom through orange and red to black at
// the top, dark toward the sides (drawn additively).
Picture Flame(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double up = 1.0 - (y + 0.5) / h;  // 0 bottom, 1 top
      const double side = std::fabs(x + 0.5 - w / 2.0) / (w / 2.0);
      const double heat = std::clamp((1.0 - up) * (1.0 - side * side * (0.6 + up)), 0.0, 1.0);
      p.at(x, y) = {Byte(255 * Smooth(0.0, 0.45, heat)), Byte(255 * Smooth(0.35, 0.85, heat)),
                    Byte(255 * Smooth(0.75, 1.0, heat))};
    }
  return p;
}

// The core of the boost: white in the middle, blue, then black.
Picture Core(int n) {
  Picture p(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double t = std::clamp(1.0 - Radius(x, y, n, n) / (n / 2.0), 0.0, 1.0);
      p.at(x, y) = {Byte(255 * t * t), Byte(255 * t * t * 0.5 + 200 * t * t * t), Byte(255 * t)};
    }
  return p;
}

// A shock-wave ring, light cyan on black.
Picture Ring(int n) {
  Picture p(n, n);
  const double mid = n * 0.36, width = n * 0.09;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double d = (Radius(x, y, n, n) - mid) / width;
      const double t = std::exp(-d * d);
      p.at(x, y) = {Byte(160 * t), Byte(240 * t), Byte(255 * t)};
    }
  return p;
}

// The side boost's wave: a bright horizontal streak growing toward the right.
Picture SideWave(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double d = (y + 0.5 - h / 2.0) / (h * 0.2);
      const double t = std::exp(-d * d) * (x + 0.5) / w;
      p.at(x, y) = {Byte(180 * t), Byte(240 * t), Byte(255 * t)};
    }
  return p;
}

// The energy gauge: red at the left through yellow to green, a dark frame.
Picture Gauge(int w, int h) {
  Picture p(w, h, {20, 20, 30, 255});
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      const double t = static_cast<double>(x - 1) / (w - 3);
      const double shade = 0.75 + 0.25 * (1.0 - std::fabs(y + 0.5 - h / 2.0) / (h / 2.0));
      p.at(x, y) = {Byte(255 * std::min(1.0, 2.0 - 2.0 * t) * shade), Byte(255 * std::min(1.0, 2.0 * t) * shade),
                    Byte(30 * shade)};
    }
  return p;
}

// An arrow pointing up: yellow with a white rim, on black.
Picture Arrow(int n) {
  Picture p(n, n);
  auto inside = [n](double x, double y) {
    const double u = x / n, v = y / n;  // 0..1, v downward
    const bool head = v >= 0.08 && v < 0.5 && std::fabs(u - 0.5) <= (v - 0.08) * 1.05;
    const bool shaft = v >= 0.5 && v <= 0.92 && std::fabs(u - 0.5) <= 0.16;
    return head || shaft;
  };
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      if (!inside(cx, cy)) continue;
      const bool rim = !inside(cx - 1.5, cy) || !inside(cx + 1.5, cy) || !inside(cx, cy - 1.5) || !inside(cx, cy + 1.5);
      p.at(x, y) = rim ? Rgba{255, 255, 255, 255} : Rgba{255, 210, 40, 255};
    }
  return p;
}

uint16_t Rgb565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// A wooden board in DXT1 blocks: light and dark brown grain along x, a
// darker plank seam every second block row.
Bytes BoardBlocks(int w, int h) {
  Bytes blocks;
  for (int by = 0; by < h / 4; ++by)
    for (int bx = 0; bx < w / 4; ++bx) {
      uint8_t idx[16];
      for (int i = 0; i < 16; ++i) {
        const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
        // Index 0 light, 1 dark, 2 and 3 between: streaks along x that
        // drift by a row now and then.
        static const uint8_t kGrain[6] = {0, 2, 0, 3, 2, 0};
        const uint8_t grain = kGrain[(y + x / 11 + (x / 5) % 2) % 6];
        idx[i] = by % 2 == 1 && i / 4 == 3 ? 1 : grain;
      }
      PutColorBlock(blocks, Rgb565(200, 150, 90), Rgb565(110, 70, 35), idx);
    }
  return WriteDdsBlocks(w, h, "DXT1", blocks);
}

std::string Bmp24(const Picture& p) { return ToString(WriteBmp(p, BmpOptions{})); }
std::string DdsArgb(const Picture& p) { return ToString(WriteDdsMasked(p, kDdsA8R8G8B8)); }

// ---- meshes ----------------------------------------------------------------------

constexpr char kStarTexture[] = "model/common_data/common_star.bmp";
constexpr char kCoreTexture[] = "model/common_data/fboost_core.bmp";
constexpr char kArrowTexture[] = "model/common_data/yajirusi.bmp";

struct Rect {
  float x0, y0, x1, y1;
};

// A layer of quads of one material, each quad its own fan and each vertex
// its own group. Its colours are drawn as stored: effects glow, they are not
// shaded.
Mod2LayerSpec QuadFans(const std::vector<std::array<Mod2VertexSpec, 4>>& quads, Mod2MaterialSpec m, float radius) {
  Mod2LayerSpec l;
  l.light_mode = 3;
  for (const auto& quad : quads) {
    const int32_t first = static_cast<int32_t>(l.vertices.size());
    for (Mod2VertexSpec v : quad) {
      v.group = static_cast<int32_t>(l.vertices.size());
      l.vertices.push_back(v);
    }
    m.polygons.push_back(Fan({first, first + 1, first + 2, first + 3}));
  }
  l.materials.push_back(std::move(m));
  l.radius = radius;
  return l;
}

// Rectangles in the plane z = 0 facing -z, all of one material.
Mod2LayerSpec RectLayer(const std::vector<Rect>& rects, uint32_t colour, const std::string& texture,
                        bool two_sided) {
  Mod2MaterialSpec m;
  m.name = texture;
  m.two_sided = two_sided ? 1 : 0;
  std::vector<std::array<Mod2VertexSpec, 4>> quads;
  float reach = 0.0f;
  for (const Rect& r : rects) {
    const float xy[4][2] = {{r.x0, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}, {r.x1, r.y0}};
    std::array<Mod2VertexSpec, 4>& quad = quads.emplace_back();
    for (int i = 0; i < 4; ++i) {
      const float x = xy[i][0], y = xy[i][1];
      quad[i].x = x;
      quad[i].y = y;
      quad[i].u = x == r.x1 ? 1.0f : 0.0f;
      quad[i].v = y == r.y1 ? 0.0f : 1.0f;
      quad[i].colour = colour;
      reach = std::max(reach, std::sqrt(x * x + y * y));
    }
  }
  return QuadFans(quads, m, reach);
}

// A flat ring lying in the plane y = 0 (seen from both sides), made of
// `segments` quads.
Mod2LayerSpec GroundRing(float inner, float outer, int segments, uint32_t colour) {
  std::vector<std::array<Mod2VertexSpec, 4>> quads;
  for (int s = 0; s < segments; ++s) {
    const double a0 = 2 * kPi * s / segments, a1 = 2 * kPi * (s + 1) / segments;
    const double corners[4][2] = {{inner, a0}, {outer, a0}, {outer, a1}, {inner, a1}};
    std::array<Mod2VertexSpec, 4>& quad = quads.emplace_back();
    for (int i = 0; i < 4; ++i) {
      const double r = corners[i][0], a = corners[i][1];
      quad[i].x = static_cast<float>(r * std::cos(a));
      quad[i].z = static_cast<float>(r * std::sin(a));
      quad[i].nz = 0.0f;
      quad[i].ny = 1.0f;
      quad[i].colour = r == outer ? colour : (colour & 0x00FFFFFFu) | 0x60000000u;  // fading inward
    }
  }
  Mod2MaterialSpec m;
  m.two_sided = 1;
  return QuadFans(quads, m, outer);
}

// A flat disc of `sides` corners in the plane z = 0, seen from both sides.
Mod2LayerSpec Disc(float radius, int sides, uint32_t rim, uint32_t centre) {
  Mod2LayerSpec l;
  l.light_mode = 3;
  Mod2MaterialSpec m;
  m.two_sided = 1;
  Mod2VertexSpec mid;
  mid.colour = centre;
  l.vertices.push_back(mid);
  std::vector<int32_t> fan = {0};
  for (int i = 0; i <= sides; ++i) {
    Mod2VertexSpec v;
    v.group = i + 1;
    const double a = -2 * kPi * (i % sides) / sides;
    v.x = static_cast<float>(radius * std::cos(a));
    v.y = static_cast<float>(radius * std::sin(a));
    v.colour = rim;
    if (i < sides) l.vertices.push_back(v);
    fan.push_back(i % sides + 1);
  }
  m.polygons.push_back(Fan(fan));
  l.materials.push_back(m);
  l.radius = radius;
  return l;
}

std::string Mod2(std::vector<Mod2LayerSpec> layers) {
  Mod2Builder b;
  b.layers = std::move(layers);
  return b.Bytes();
}

// A straight key (the segment ending at it is linear).
AniKeySpec Lin(int32_t frame, double value) { return {frame, 1, value}; }
// A spline key.
AniKeySpec Spl(int32_t frame, double value) { return {frame, 0, value}; }

AniBuilder& ScaleAll(AniBuilder& a, int part, const std::vector<AniKeySpec>& keys) {
  return a.Keys(part, kSx, keys).Keys(part, kSy, keys).Keys(part, kSz, keys);
}

constexpr char kBillboardAlpha[] = "#BILLBOARD 1\n#ALPHABREND 1\n";
constexpr char kAlphaOnly[] = "#ALPHABREND 1\n";

// ---- sounds ----------------------------------------------------------------------

// A tone whose pitch moves linearly from f0 to f1 Hz over its length, with a
// 2 ms attack and an exponential decay, plus some second harmonic.
std::vector<float> Blip(int rate, double seconds, double f0, double f1, double decay, double second = 0.25) {
  const size_t n = static_cast<size_t>(rate * seconds);
  std::vector<float> out(n);
  double phase = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double f = f0 + (f1 - f0) * t / seconds;
    phase += 2 * kPi * f / rate;
    const double env = std::min(1.0, t / 0.002) * std::exp(-t * decay) * std::min(1.0, (seconds - t) / 0.004);
    out[i] = static_cast<float>(0.5 * env * (std::sin(phase) + second * std::sin(2 * phase)));
  }
  return out;
}

// Notes one after the other (Hz, seconds), each a blip of its own.
std::vector<float> Notes(int rate, const std::vector<std::pair<double, double>>& notes, double decay) {
  std::vector<float> out;
  for (const auto& [hz, seconds] : notes) {
    const std::vector<float> b = Blip(rate, seconds, hz, hz, decay);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// A bell: decaying partials at 1, 1.5 and 2 times the pitch.
std::vector<float> Bell(int rate, double seconds, double hz) {
  const size_t n = static_cast<size_t>(rate * seconds);
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double env = std::min(1.0, t / 0.002) * std::min(1.0, (seconds - t) / 0.01);
    const double v = std::exp(-t * 5) * std::sin(2 * kPi * hz * t) + 0.5 * std::exp(-t * 8) * std::sin(3 * kPi * hz * t) +
                     0.3 * std::exp(-t * 12) * std::sin(4 * kPi * hz * t);
    out[i] = static_cast<float>(0.35 * env * v);
  }
  return out;
}

std::string Wav(const std::vector<float>& samples, int rate) {
  WavSpec spec;
  spec.format = WavFormat::Pcm16;
  spec.channels = 1;
  spec.rate = rate;
  return MakeWav(samples, spec);
}

void AddTextures(std::vector<DataFile>& out) {
  const std::string dir = "model/common_data/";
  out.push_back({dir + "common_shadow.dds", DdsArgb(RoundShadow(32))});
  out.push_back({dir + "common_star.dds", DdsArgb(Star(32))});
  out.push_back({dir + "fboost_fire.bmp", Bmp24(Flame(16, 32))});
  out.push_back({dir + "fboost_core.bmp", Bmp24(Core(16))});
  out.push_back({dir + "fboost_hadou.bmp", Bmp24(Ring(32))});
  out.push_back({dir + "side_boost_hadou.bmp", Bmp24(SideWave(32, 16))});
  out.push_back({dir + "board.dds", ToString(BoardBlocks(32, 32))});
  out.push_back({dir + "energy.bmp", Bmp24(Gauge(32, 8))});
  out.push_back({dir + "yajirusi.bmp", Bmp24(Arrow(32))});
  out.push_back({dir + "shadow_sikaku.dds", DdsArgb(SquareShadow(32))});
}

// An effect model at `stem`: the .pty naming the .mod beside it once (and
// `copies` copies of that part), the .mod, and the .cfg when there is one.
void AddModel(std::vector<DataFile>& out, const std::string& stem, std::string mod, const char* cfg = nullptr,
              int copies = 0) {
  PrtBuilder prt;
  prt.Part(stem + ".mod", 0);
  for (int i = 0; i < copies; ++i) prt.Copy(0);
  out.push_back({stem + ".pty", prt.Text()});
  out.push_back({stem + ".mod", std::move(mod)});
  if (cfg) out.push_back({stem + ".cfg", cfg});
}

void AddEffects(std::vector<DataFile>& out) {
  const std::string fx = "model/effect/";
  const double turn = 2 * kPi;

  // The coin burst: a gold disc that spins up, rises and shrinks away.
  {
    const std::string d = fx + "coin/";
    AddModel(out, d + "main", Mod2({Disc(0.5f, 12, 0xFFE0A020u, 0xFFFFF0A0u)}), kAlphaOnly);
    AniBuilder a(1);
    a.Frames(0, 15).Keys(0, kRy, {Lin(0, 0.0), Lin(15, 2 * turn)}).Keys(0, kTy, {Spl(0, 0.0), Spl(15, 1.5)});
    ScaleAll(a, 0, {Spl(0, 1.0), Spl(10, 1.0), Lin(15, 0.2)});
    out.push_back({d + "main.ani", a.Bytes()});
  }
  // The hit on an enemy: a flash that swells, and three stars flying apart.
  {
    const std::string d = fx + "hit_enemy/";
    AddModel(out, d + "hit_enemy", Mod2({RectLayer({{-0.6f, -0.6f, 0.6f, 0.6f}}, 0xFFFFFFFFu, kCoreTexture, false)}),
             kBillboardAlpha);
    AniBuilder flash(1);
    flash.Frames(0, 8);
    ScaleAll(flash, 0, {Spl(0, 0.3), Spl(5, 1.6), Lin(8, 1.8)});
    out.push_back({d + "hit_enemy.ani", flash.Bytes()});

    AddModel(out, d + "star", Mod2({RectLayer({{-0.3f, -0.3f, 0.3f, 0.3f}}, 0xFFFFFFFFu, kStarTexture, false)}),
             kBillboardAlpha, 2);
    AniBuilder stars(3);
    stars.Frames(0, 12)
        .Keys(0, kTx, {Spl(0, 0.0), Spl(12, -1.2)})
        .Keys(0, kTy, {Spl(0, 0.0), Spl(6, 1.0), Spl(12, 0.6)})
        .Keys(1, kTy, {Spl(0, 0.0), Spl(12, 1.5)})
        .Keys(2, kTx, {Spl(0, 0.0), Spl(12, 1.2)})
        .Keys(2, kTy, {Spl(0, 0.0), Spl(6, 1.0), Spl(12, 0.6)});
    for (int p = 0; p < 3; ++p) ScaleAll(stars, p, {Spl(0, 1.0), Spl(8, 1.0), Lin(12, 0.3)});
    out.push_back({d + "star.ani", stars.Bytes()});
  }
  // The zone an enemy comes out of: a purple ring on the ground opening,
  // and the animation that closes it again.
  {
    const std::string d = fx + "start_enemy/";
    AddModel(out, d + "zone", Mod2({GroundRing(1.1f, 1.5f, 16, 0xFFB050FFu)}), kAlphaOnly);
    AniBuilder open(1);
    open.Frames(0, 10).Keys(0, kSx, {Spl(0, 0.0), Spl(10, 1.0)}).Keys(0, kSz, {Spl(0, 0.0), Spl(10, 1.0)});
    open.Keys(0, kRy, {Lin(0, 0.0), Lin(10, turn / 4)});
    out.push_back({d + "zone.ani", open.Bytes()});
    AniBuilder close(1);
    close.Frames(0, 10).Keys(0, kSx, {Spl(0, 1.0), Spl(10, 0.0)}).Keys(0, kSz, {Spl(0, 1.0), Spl(10, 0.0)});
    close.Keys(0, kRy, {Lin(0, 0.0), Lin(10, -turn / 4)});
    out.push_back({fx + "end_enemy/zone.ani", close.Bytes()});
  }
  // The ribbon picked up: a pink bow rising and turning.
  {
    const std::string d = fx + "ribon/";
    const std::vector<Rect> bow = {{-0.6f, -0.25f, -0.1f, 0.25f}, {0.1f, -0.25f, 0.6f, 0.25f}, {-0.12f, -0.12f, 0.12f, 0.12f}};
    AddModel(out, d + "main", Mod2({RectLayer(bow, 0xFFFF70B0u, "", true)}));
    AniBuilder a(1);
    a.Frames(0, 20).Keys(0, kTy, {Spl(0, 0.0), Spl(20, 1.2)}).Keys(0, kRy, {Lin(0, 0.0), Lin(20, turn)});
    ScaleAll(a, 0, {Spl(0, 1.0), Spl(14, 1.1), Lin(20, 0.1)});
    out.push_back({d + "main.ani", a.Bytes()});
  }
  // The gate passed: a red torii that pops up.
  {
    const std::string d = fx + "torii/";
    const std::vector<Rect> gate = {
        {-0.8f, -1.0f, -0.6f, 1.0f}, {0.6f, -1.0f, 0.8f, 1.0f}, {-1.1f, 1.0f, 1.1f, 1.2f}, {-0.9f, 0.6f, 0.9f, 0.72f}};
    AddModel(out, d + "torii", Mod2({RectLayer(gate, 0xFFE03020u, "", true)}));
    AniBuilder a(1);
    a.Frames(0, 12).Keys(0, kSy, {Spl(0, 0.6), Spl(6, 1.15), Spl(12, 1.0)}).Keys(0, kSx, {Spl(0, 1.2), Spl(6, 0.95), Spl(12, 1.0)});
    out.push_back({d + "torii.ani", a.Bytes()});
  }
  // The jump ramp: an arrow shooting upward.
  {
    const std::string d = fx + "jump_dai/";
    AddModel(out, d + "jump_dai", Mod2({RectLayer({{-0.5f, -0.5f, 0.5f, 0.5f}}, 0xFFFFFFFFu, kArrowTexture, false)}),
             kBillboardAlpha);
    AniBuilder a(1);
    a.Frames(0, 12).Keys(0, kTy, {Spl(0, 0.0), Spl(12, 2.0)});
    ScaleAll(a, 0, {Spl(0, 1.0), Lin(12, 1.5)});
    out.push_back({d + "jump_dai.ani", a.Bytes()});
  }
}

void AddSounds(std::vector<DataFile>& out) {
  // A knock: a quick downward chirp.
  out.push_back({"sound/enemy/hit_poka.wav", Wav(Blip(22050, 0.10, 900, 420, 30, 0.5), 22050)});
  // The coin: two rising notes.
  out.push_back({"sound/item/coin.wav", Wav(Notes(44100, {{988, 0.07}, {1319, 0.23}}, 9), 44100)});
  // The ribbon: an upward sweep; the big ribbon: a rising arpeggio.
  out.push_back({"sound/item/ribon.wav", Wav(Blip(22050, 0.22, 700, 1400, 8), 22050)});
  out.push_back({"sound/item/bribon.wav",
                 Wav(Notes(22050, {{523, 0.08}, {659, 0.08}, {784, 0.08}, {1047, 0.2}}, 10), 22050)});
  // The gate: a bell.
  out.push_back({"sound/item/torii.wav", Wav(Bell(44100, 0.6, 587), 44100)});
  // The jump ramp: a spring going up.
  out.push_back({"sound/item/jump_dai.wav", Wav(Blip(22050, 0.28, 220, 900, 6, 0.4), 22050)});
}

}  // namespace

std::vector<DataFile> SharedDataSet() {
  std::vector<DataFile> out;
  AddTextures(out);
  AddEffects(out);
  AddSounds(out);
  return out;
}

const std::vector<std::string>& SharedDataFiles() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> p;
    for (const DataFile& f : SharedDataSet()) p.push_back(f.path);
    return p;
  }();
  return paths;
}

bool WriteDataFile(const std::string& path, const std::string& bytes) {
  const std::filesystem::path p(path);
  std::error_code ec;
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  return !f.fail();
}

bool WriteSharedDataSet(const std::string& root) {
  const std::string prefix = root.empty() ? std::string() : root + "/";
  bool ok = true;
  for (const DataFile& f : SharedDataSet())
    if (!WriteDataFile(prefix + f.path, f.bytes)) ok = false;
  return ok;
}

}  // namespace testsupport
