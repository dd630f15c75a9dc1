#pragma once
// Integers and times drawn with ten digit images and a thousands separator
// image, proportional for the narrow digit 1. Like the bar, the widget's own
// quad is not drawn: Draw places and draws its member images. Positions and
// advances are pixels. Main thread only.
#include <cstdint>

#include "ui2d/c2d_object.h"

// The one-image load the widgets refuse: "このクラスでは使用できません。", 0.
int RefuseLoadImageFile(const char* path);

// The shown time of a frame count (60 frames a second): minutes = frames /
// 3600, seconds = (frames mod 3600) / 60, hundredths = (frames mod 60) x
// 1.6666666666666667 truncated. Every shown time is computed here.
void FramesToTime(int frames, int& minutes, int& seconds, int& hundredths);

class C2DObjectNumber : public C2DObject {
 public:
  C2DObjectNumber();

  void Clear() override;
  int LoadImageFile(const char* path) override;  // refused
  // Exactly n digits, leading zeros included; left-aligned from x, or
  // right-aligned with x the left edge of the last digit's cell. 0 at the
  // first failing draw.
  int Draw() override;
  void Release() override;  // digits and separator, the base's fields, Clear
  // Digit d from "<base path><d>.dds" for d = 0..9; 0 at the first failure.
  virtual int LoadDigits(const char* base_path);

  int LoadSeparator(const char* path);
  void SetDigitCount(int n);  // n and the scale 10 to the n (64-bit)
  // Shares the images' textures; copies the layout fields.
  void CopyFrom(const C2DObjectNumber& other);
  // Digit at position i (1 = the last) of the value's magnitude; positions
  // beyond the value are leading zeros.
  int DigitAt(int i) const;

  C2DObject digits[10];
  C2DObject separator;
  int value = 0;                  // set by the owner
  float x = 0.0f, y = 0.0f;       // pixels: top-left of the first (or, right-aligned, last) digit
  float advance = 0.0f;           // pixels per digit
  float advance_one = 0.0f;       // pixels for the digit 1
  int digit_count = 0;            // n
  uint8_t right_aligned = 0;
  int64_t scale = 1;              // 10 to the n (saturated beyond 10^18)
  float separator_advance = 0.0f; // pixels
  float separator_drop = 0.0f;    // pixels: the separator is drawn this much lower

 protected:
  // Digit d at (at_x, at_y).
  int DrawDigit(int d, float at_x, float at_y);
};

// A time as three two-digit groups (minutes, seconds, hundredths, each shown
// modulo 100) with two separators, on the number's digits and fields.
class C2DObjectTime : public C2DObjectNumber {
 public:
  C2DObjectTime();

  void Clear() override;  // the three groups 0
  int Draw() override;
  void Release() override;  // the number's release; the groups stay

  void SetMinutes(int v) { minutes = v; }
  void SetSeconds(int v) { seconds = v; }
  void SetHundredths(int v) { hundredths = v; }

  int minutes = 0, seconds = 0, hundredths = 0;
};
