// C2DObject: image loading, the quad's geometry, movement, blinking, drawing.
#include "ui2d/c2d_object.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/common_data.h"
#include "engine/d3d_device.h"
#include "engine/error_report.h"
#include "engine/file_reader.h"

namespace {

// Clamping comes before the shift so that an alpha outside 0..255 cannot wrap; 128 gives
// 0x80FFFFFF and 300 gives 0xFFFFFFFF.
uint32_t WhiteWithAlpha(int alpha) {
  if (alpha < 0) alpha = 0;
  if (alpha > 255) alpha = 255;
  return static_cast<uint32_t>(alpha) << 24 | 0xFFFFFFu;
}

int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
// Same bits as GetI32, read as unsigned, so a size with the top bit set stays positive when
// widened to int64_t.
uint32_t GetU32(const uint8_t* p) { return static_cast<uint32_t>(GetI32(p)); }

// A file whose header cannot be used: the path at fault, then the line.
int BadImageFile(const char* path) {
  // The 0 returned here lets ReadImageSize report and fail in one return statement.
  std::string message = path;
  message += "\nこの形式のファイルは読み込めません。";
  ShowError(message.c_str());
  return 0;
}

// The size the quad takes for the image file: a BMP's header, or for a DDS
// the .siz file beside it when there is one, else the DDS header. 0:
// reported (missing file, unknown format, short header, zero size).
int ReadImageSize(const char* path, float& width, float& height) {
  FileReader reader;
  if (!reader.OpenBinary(path)) return 0;
  uint8_t magic[4];
  if (!reader.Read(magic, 4)) return BadImageFile(path);
  // 64 bits hold every unsigned 32-bit size and let the most negative BMP height be negated
  // without overflow.
  int64_t w = 0, h = 0;
  if (magic[0] == 'B' && magic[1] == 'M') {
    uint8_t header[54];  // file header and information header
    // The magic check has consumed four bytes; the header offsets below count from the start of
    // the file.
    reader.Seek(0, SEEK_SET);
    if (!reader.Read(header, sizeof header)) return BadImageFile(path);
    w = GetI32(header + 18);
    h = GetI32(header + 22);
    if (h < 0) h = -h;  // a top-down bitmap is as tall as a bottom-up one
  } else if (std::memcmp(magic, "DDS ", 4) == 0) {
    // The one reader is reused, either for the .siz file or for the DDS again.
    reader.Close();
    std::string size_path = path;  // ChangeExtension writes in place; the path is needed again
    ChangeExtension(size_path.data(), "siz");
    // The in-place edit does not change the string's own length, so it is cut at the terminator.
    size_path.resize(std::strlen(size_path.c_str()));
    uint8_t sizes[8];
    if (FileReader::Exists(size_path.c_str())) {
      if (!reader.OpenBinary(size_path.c_str())) return 0;
      if (!reader.Read(sizes, sizeof sizes)) return BadImageFile(size_path.c_str());
      // The .siz file holds width then height, while the DDS header read below has height first,
      // at offset 12, then width.
      w = GetU32(sizes);
      h = GetU32(sizes + 4);
      if (w == 0 || h == 0) return BadImageFile(size_path.c_str());
    } else {
      if (!reader.OpenBinary(path)) return 0;
      reader.Seek(12, SEEK_SET);
      if (!reader.Read(sizes, sizeof sizes)) return BadImageFile(path);
      h = GetU32(sizes);
      w = GetU32(sizes + 4);
    }
  } else {
    return BadImageFile(path);
  }
  // Catches a zero or negative BMP width and zero sizes from either header. The outputs are
  // written only after this test, so a failure leaves them alone.
  if (w <= 0 || h <= 0) return BadImageFile(path);
  width = static_cast<float>(w);
  height = static_cast<float>(h);
  return 1;
}

}  // namespace

C2DObject::C2DObject() { C2DObject::Clear(); }

// Forgets the texture id without releasing it, which is why Release gives an owned texture back
// before coming here.
void C2DObject::Clear() {
  position_x = position_y = 0.0f;
  texture = 0;
  std::memset(vertices, 0, sizeof vertices);
  owns_texture = 1;
  visible = 1;
  registered = 0;
  draw_key = 0.0f;
  velocity = Vec3{};
  draw_width = draw_height = 0.0f;
  move_target = Vec3{};
  moving = 0;
  max_step = 2.0f;
  snap_distance = 0.2f;
  blinking = 0;
  blink_period = 0;
  blink_counter = 0;
}

// Size and texture must both succeed before any size or vertex is written. A 64x32 image gives a
// quad 6.4 wide and 3.2 high, running down from y = 0. The position members are not touched;
// SetPosition brings quad and position into agreement.
int C2DObject::LoadImageFile(const char* path) {
  float w = 0.0f, h = 0.0f;
  if (!ReadImageSize(path, w, h)) return 0;
  if (!LoadTexture(path)) return 0;
  image_width = w;
  image_height = h;
  draw_width = w;
  draw_height = h;
  // The quad at the layout origin; callers place it afterwards.
  const float qw = w * 0.1f, qh = h * 0.1f;
  const float xs[4] = {0.0f, qw, qw, 0.0f}, ys[4] = {0.0f, 0.0f, -qh, -qh};
  const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f}, vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int i = 0; i < 4; ++i) vertices[i] = Vertex2D{xs[i], ys[i], 0.0f, 0xFFFFFFFFu, us[i], vs[i]};
  SaveVertices();
  return 1;
}

int C2DObject::LoadTexture(const char* path) {
  plat::TextureId id = 0;
  if (!LoadTextureFromFile(path, &id)) return 0;
  // A texture borrowed through CopyFrom is not released, nor is the held one when the loader
  // returns the same id.
  if (owns_texture && texture != 0 && texture != id) ReleaseTextureCached(texture);
  texture = id;
  owns_texture = 1;
  return 1;
}

int C2DObject::Draw() {
  if (blinking && blink_period > 0) {
    ++blink_counter;
    // The counter also advances on hidden calls, otherwise the quad would never reappear. With a
    // period of 3, calls 1 and 2 are hidden, 3 to 5 drawn, 6 to 8 hidden.
    if ((blink_counter / blink_period) % 2 == 0) return 1;
  }
  return DrawQuad();
}

int C2DObject::DrawQuad() {
  if (g_d3d.device == nullptr) return 1;  // no device: nothing to draw on
  if (!SetTextureCached(0, texture)) return 0;
  return DrawFan(vertices);
}

// The fan's triangles are corners 0-1-2 and 0-2-3, so the array must run around the quad's edge.
int C2DObject::DrawFan(const Vertex2D (&quad)[4]) {
  const plat::Status s = g_d3d.device->DrawUser(plat::Prim::TriangleFan, 2, quad, sizeof(Vertex2D));
  if (s != plat::Status::Ok) {
    ShowErrorHr(s, "DrawPrimitiveUPに失敗");
    return 0;
  }
  return 1;
}

// The eased step runs first because it sets the velocity applied below in the same frame. Corners
// and position shift by the same amount, which keeps the quad's shape and its offset from the
// position; velocity.z is not applied.
int C2DObject::Update() {
  if (moving) MoveTowardStep();
  for (Vertex2D& v : vertices) {
    v.x += velocity.x;
    v.y += velocity.y;
  }
  position_x += velocity.x;
  position_y += velocity.y;
  return 1;
}

void C2DObject::Release() {
  if (owns_texture && texture != 0) ReleaseTextureCached(texture);
  C2DObject::Clear();
}

void C2DObject::OnRegister(int /*code*/) {}

// Replaces the whole colour, so a gradient set earlier is lost. The saved vertices keep their own
// colours, and RestoreVertices brings those back.
void C2DObject::SetAlpha(int alpha) {
  const uint32_t c = WhiteWithAlpha(alpha);
  for (Vertex2D& v : vertices) v.color = c;
}

void C2DObject::SetAlphaGradient(int top, int bottom) {
  const uint32_t t = WhiteWithAlpha(top), b = WhiteWithAlpha(bottom);
  vertices[0].color = vertices[1].color = t;
  vertices[2].color = vertices[3].color = b;
}

void C2DObject::CopyFrom(const C2DObject& other) {
  position_x = other.position_x;
  position_y = other.position_y;
  draw_key = other.draw_key;
  texture = other.texture;
  std::memcpy(vertices, other.vertices, sizeof vertices);
  std::memcpy(saved_vertices, other.saved_vertices, sizeof saved_vertices);
  image_width = other.image_width;
  image_height = other.image_height;
  visible = other.visible;
  velocity = other.velocity;
  draw_width = other.draw_width;
  draw_height = other.draw_height;
  moving = other.moving;
  move_target = other.move_target;
  max_step = other.max_step;
  snap_distance = other.snap_distance;
  blinking = other.blinking;
  blink_period = other.blink_period;
  blink_counter = other.blink_counter;
  // The source stays responsible for the shared texture and must keep it alive while this copy
  // draws it.
  owns_texture = 0;
}

// ---- geometry ----

void C2DObject::SetPosition(float x, float y) {
  position_x = x * 0.1f;
  position_y = y * 0.1f;
  // All four edge lengths are measured before any corner is written, since the writes below change
  // the values they come from.
  const float top = vertices[1].x - vertices[0].x;
  const float bottom = vertices[2].x - vertices[3].x;
  const float right = vertices[1].y - vertices[2].y;
  const float left = vertices[0].y - vertices[3].y;
  vertices[0].x = position_x;
  vertices[0].y = position_y;
  vertices[1].x = position_x + top;
  vertices[1].y = position_y;
  vertices[2].x = position_x + bottom;
  vertices[2].y = position_y - right;
  vertices[3].x = position_x;
  vertices[3].y = position_y - left;
  // Without this, an eased move still enabled would pull the quad back toward its old target on
  // the next Update.
  move_target.x = position_x;
  move_target.y = position_y;
  move_target.z = 0.0f;
}

// Half the height is added because y grows upward and the position is the top edge: centre (320,
// 240) with a 100x40 draw size gives position (270, 260).
void C2DObject::SetCenter(float x, float y) { SetPosition(x - draw_width / 2.0f, y + draw_height / 2.0f); }

void C2DObject::SetZ(float key) { draw_key = key; }

void C2DObject::GetSize(float& width, float& height) const {
  width = image_width;
  height = image_height;
}

// These four getters take the difference along one axis only, so on a rotated quad they do not
// give the true edge length.
float C2DObject::GetTopWidth() const { return (vertices[1].x - vertices[0].x) * 10.0f; }
float C2DObject::GetBottomWidth() const { return (vertices[2].x - vertices[3].x) * 10.0f; }
float C2DObject::GetRightHeight() const { return (vertices[1].y - vertices[2].y) * 10.0f; }
float C2DObject::GetLeftHeight() const { return (vertices[0].y - vertices[3].y) * 10.0f; }

// Moves the corner alone; position_x and position_y stay, and a later SetPosition rebuilds the
// quad from them.
void C2DObject::SetCornerPosition(int i, float x, float y) {
  if (i < 0 || i > 3) return;
  vertices[i].x = x;
  vertices[i].y = y;
}

void C2DObject::MoveCorner(int i, float dx, float dy) {
  if (i < 0 || i > 3) return;
  vertices[i].x += dx * 0.1f;
  vertices[i].y += dy * 0.1f;
}

// The UV is recomputed from the corner's distance to the position, not accumulated. On a
// 64-pixel-wide image at full size, moving corner 1 by -16 leaves it 4.8 units from the left, and
// 4.8 / 6.4 gives u = 0.75.
void C2DObject::MoveCornerUV(int i, float dx, float dy) {
  if (i < 0 || i > 3) return;
  Vertex2D& v = vertices[i];
  v.x += dx * 0.1f;
  v.y += dy * 0.1f;
  // An image of no size has no texture coordinates to follow.
  if (image_width != 0.0f) v.u = (v.x - position_x) / (image_width * 0.1f);
  if (image_height != 0.0f) v.v = (position_y - v.y) / (image_height * 0.1f);
}

void C2DObject::ResetCorners() {
  const float w = image_width * 0.1f, h = image_height * 0.1f;
  const float xs[4] = {0.0f, w, w, 0.0f}, ys[4] = {0.0f, 0.0f, -h, -h};
  const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f}, vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    vertices[i].x = position_x + xs[i];
    vertices[i].y = position_y + ys[i];
    vertices[i].u = us[i];
    vertices[i].v = vs[i];
  }
}

void C2DObject::SaveVertices() { std::memcpy(saved_vertices, vertices, sizeof vertices); }
void C2DObject::RestoreVertices() { std::memcpy(vertices, saved_vertices, sizeof vertices); }

// The draw size is left as it was, so SetCenter and SetRotation keep using the earlier box.
void C2DObject::SetSize(float width, float height) {
  image_width = width;
  image_height = height;
  const float w = width * 0.1f, h = height * 0.1f;
  const float xs[4] = {0.0f, w, w, 0.0f}, ys[4] = {0.0f, 0.0f, -h, -h};
  for (int i = 0; i < 4; ++i) {
    vertices[i].x = position_x + xs[i];
    vertices[i].y = position_y + ys[i];
  }
}

void C2DObject::SetDrawSize(int width, int height) {
  // Starting from the full quad keeps repeated calls from adding up. For a 64x64 image, (16, 32)
  // moves corner 2 left 48 and up 32 pixels, to UV (0.25, 0.5).
  ResetCorners();
  const float dw = image_width - static_cast<float>(width);
  const float dh = image_height - static_cast<float>(height);
  MoveCornerUV(1, -dw, 0.0f);
  MoveCornerUV(2, -dw, dh);
  MoveCornerUV(3, 0.0f, dh);
  draw_width = static_cast<float>(width);
  draw_height = static_cast<float>(height);
}

// Cuts add up, because each starts from the corners' present place; 10 pixels off a full 40-pixel
// image puts the top edge at v = 0.25.
void C2DObject::CutTop(float n) {
  if (n < 0.0f) return;
  MoveCornerUV(0, 0.0f, -n);
  MoveCornerUV(1, 0.0f, -n);
}

void C2DObject::CutBottom(float n) {
  if (n < 0.0f) return;
  MoveCornerUV(2, 0.0f, n);
  MoveCornerUV(3, 0.0f, n);
}

// The angle is absolute: the reset drops any earlier rotation, and any cut with it.
void C2DObject::SetRotation(float radians) {
  ResetCorners();
  // 0.05 is one half times the 0.1 unit conversion.
  const float hw = draw_width * 0.05f, hh = draw_height * 0.05f;
  const float w = image_width * 0.1f, h = image_height * 0.1f;
  // Offsets of the full image's corners from the draw-size box's centre, which is the pivot; they
  // are symmetric only when draw size and image size agree.
  const Vec3 offsets[4] = {{-hw, hh, 0.0f}, {w - hw, hh, 0.0f}, {w - hw, hh - h, 0.0f}, {-hw, hh - h, 0.0f}};
  Mat4 rotation;
  plat::MatRotationZ(rotation, radians);
  for (int i = 0; i < 4; ++i) {
    Vec3 r;
    Vec3TransformCoord(r, offsets[i], rotation);
    vertices[i].x = position_x + hw + r.x;
    vertices[i].y = position_y - hh + r.y;
  }
}

// ---- movement ----

void C2DObject::SetVelocity(float x, float y) {
  velocity.x = x * 0.1f;
  velocity.y = y * 0.1f;
  velocity.z = 0.0f;
}

void C2DObject::SetVelocityVec(const Vec3& v) {
  velocity.x = v.x * 0.1f;
  velocity.y = v.y * 0.1f;
  velocity.z = v.z * 0.1f;
}

void C2DObject::MoveToward(float x, float y) {
  move_target.x = x * 0.1f;
  move_target.y = y * 0.1f;
  move_target.z = 0.0f;
  EnableMoveToward(true);
}

void C2DObject::EnableMoveToward(bool on) {
  moving = on ? 1 : 0;
  // Update would otherwise keep applying the last eased velocity. The target is kept, so switching
  // on again resumes toward it.
  if (!on) velocity = Vec3{};
}

void C2DObject::MoveTowardStep() {
  const Vec3 d{move_target.x - position_x, move_target.y - position_y, 0.0f};
  // With the default snap distance of 0.2, the snap happens once the target is less than 1 unit,
  // or 10 pixels, away.
  const float s = 0.2f * Vec3Length(d);
  if (s < snap_distance) {
    SetPosition(move_target.x * 10.0f, move_target.y * 10.0f);
    // Update adds the velocity right after this step, so a leftover value would carry the quad
    // past the target.
    velocity = Vec3{};
    return;
  }
  // Speed falls linearly from max_step to 0 as s drops to snap_distance, so max_step must be the
  // larger. With the defaults, a distance of 20 gives s = 4 and speed 2; a distance of 5 gives s =
  // 1 and about 0.89.
  const float speed = s > max_step ? max_step : (s - snap_distance) * max_step / (max_step - snap_distance);
  Vec3 unit;
  Vec3Normalize(unit, d);
  Vec3Scale(velocity, unit, speed);
}

// ---- blinking ----

void C2DObject::SetBlink(bool on) {
  blinking = on ? 1 : 0;
  blink_counter = 0;
}

// The counter runs on, so a change in mid-blink can switch the phase at once: at count 7, period 3
// hides and period 4 shows.
void C2DObject::SetBlinkPeriod(int frames) { blink_period = frames; }
