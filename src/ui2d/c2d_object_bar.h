#pragma once
// A horizontal bar of any length: a left cap, a stretched middle and a right
// cap (menu highlights, the heads-up display's gauges). The bar is itself a
// 2D object, but its own quad is not drawn: Draw places and draws the three
// images it owns. Main thread only.
#include "ui2d/c2d_object.h"

class C2DObjectBar : public C2DObject {
 public:
  C2DObjectBar();

  void Clear() override;                         // length, x, y and both cap widths 0
  int LoadImageFile(const char* path) override;  // refused: the bar has three images
  int Draw() override;                           // right cap, left cap, middle; 0 at the first failure
  void Release() override;                       // the three images, the base's fields, Clear

  // Loads middle, right cap and left cap in that order (0 at the first
  // failure); the cap widths come from the images, length := both caps.
  int LoadImages(const char* middle_path, const char* right_path, const char* left_path);
  // Each stores its value (pixels), then Layout.
  void SetPosition(float x, float y);
  void SetLength(float length);
  void SetRightCapWidth(float width);
  void SetLeftCapWidth(float width);
  // Left cap at (x, y); middle from one pixel inside it, stretched to one
  // pixel inside the right cap; right cap at x + length - right width.
  void Layout();
  // As wide as the object, its vertical middle on the object's bottom edge.
  void PlaceUnder(const C2DObject& object);
  // Copies of the three images (sharing textures) and the layout fields.
  void CopyFrom(const C2DObjectBar& other);

  C2DObject middle, right_cap, left_cap;
  float length = 0.0f;                      // pixels: the whole bar
  float x = 0.0f, y = 0.0f;                 // pixels: the bar's top-left corner
  float right_cap_width = 0.0f, left_cap_width = 0.0f;  // pixels
};
