/*
 * Builds a bar from three separately loaded images and recomputes their places from one set of
 * pixel fields. Every setter stores its value and reruns Layout, so the images follow at once,
 * while LoadImages only sets the widths and needs a setter or Layout call after it.
 */
#include "ui2d/c2d_object_bar.h"

#include "ui2d/c2d_object_number.h"

C2DObjectBar::C2DObjectBar() { C2DObjectBar::Clear(); }

void C2DObjectBar::Clear() {
  length = 0.0f;
  x = y = 0.0f;
  right_cap_width = left_cap_width = 0.0f;
}

int C2DObjectBar::LoadImageFile(const char* path) { return RefuseLoadImageFile(path); }

int C2DObjectBar::LoadImages(const char* middle_path, const char* right_path, const char* left_path) {
  if (!middle.LoadImageFile(middle_path)) return 0;
  if (!right_cap.LoadImageFile(right_path)) return 0;
  if (!left_cap.LoadImageFile(left_path)) return 0;
  right_cap_width = right_cap.image_width;
  left_cap_width = left_cap.image_width;
  length = left_cap_width + right_cap_width;
  return 1;
}

void C2DObjectBar::SetPosition(float new_x, float new_y) {
  x = new_x;
  y = new_y;
  Layout();
}

void C2DObjectBar::SetLength(float new_length) {
  length = new_length;
  Layout();
}

void C2DObjectBar::SetRightCapWidth(float width) {
  right_cap_width = width;
  Layout();
}

void C2DObjectBar::SetLeftCapWidth(float width) {
  left_cap_width = width;
  Layout();
}

// With length 100 and caps of 10, the middle starts at x + 9, the stretch is 81 and the right cap
// starts at x + 90.
void C2DObjectBar::Layout() {
  left_cap.SetPosition(x, y);
  middle.SetPosition(x + left_cap_width - 1.0f, y);
  middle.ResetCorners();
  const float stretch = length - left_cap_width - right_cap_width + 1.0f;
  middle.MoveCorner(1, stretch, 0.0f);
  middle.MoveCorner(2, stretch, 0.0f);
  right_cap.SetPosition(x + length - right_cap_width, y);
}

void C2DObjectBar::PlaceUnder(const C2DObject& object) {
  SetLength(object.draw_width);
  // Object positions are in units of 10 pixels, with y upwards. A top edge at 200, height 40 and a
  // middle 16 high give 200 - 40 + 8 = 168.
  SetPosition(object.position_x * 10.0f, object.position_y * 10.0f - object.draw_height + middle.draw_height / 2.0f);
}

int C2DObjectBar::Draw() {
  if (!right_cap.Draw()) return 0;
  if (!left_cap.Draw()) return 0;
  return middle.Draw();
}

void C2DObjectBar::CopyFrom(const C2DObjectBar& other) {
  middle.CopyFrom(other.middle);
  right_cap.CopyFrom(other.right_cap);
  left_cap.CopyFrom(other.left_cap);
  length = other.length;
  x = other.x;
  y = other.y;
  right_cap_width = other.right_cap_width;
  left_cap_width = other.left_cap_width;
}

void C2DObjectBar::Release() {
  middle.Release();
  right_cap.Release();
  left_cap.Release();
  // The bar's own quad refuses to load an image, so its fields are cleared without a texture
  // release.
  C2DObject::Clear();
  C2DObjectBar::Clear();
}
