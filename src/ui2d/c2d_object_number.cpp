/*
 * Splits integers and times into decimal digits and draws them by moving a shared set of digit
 * images along a cursor. A single image serves every occurrence of its digit, which works because
 * each is drawn right after being placed. The owner loads the images and sets the advances and
 * digit count before drawing; the time widget reuses all of this and replaces only the source of
 * the digits.
 */
#include "ui2d/c2d_object_number.h"

#include <cstdio>
#include <string>

#include "engine/error_report.h"

int RefuseLoadImageFile(const char* /*path*/) {
  ShowError("このクラスでは使用できません。");
  return 0;
}

// 3725 frames give 1 minute, 2 seconds and 8 hundredths (5 x 1.67 = 8.3). The largest remainder,
// 59, gives 98, so the hundredths never reach 100.
void FramesToTime(int frames, int& minutes, int& seconds, int& hundredths) {
  minutes = frames / 3600;
  seconds = (frames % 3600) / 60;
  hundredths = static_cast<int>(static_cast<double>(frames % 60) * 1.6666666666666667);
}

// ---- C2DObjectNumber ----

C2DObjectNumber::C2DObjectNumber() { C2DObjectNumber::Clear(); }

void C2DObjectNumber::Clear() {
  value = 0;
  x = y = 0.0f;
  advance = advance_one = 0.0f;
  digit_count = 0;
  right_aligned = 0;
  separator_advance = separator_drop = 0.0f;
}

int C2DObjectNumber::LoadImageFile(const char* path) { return RefuseLoadImageFile(path); }

int C2DObjectNumber::LoadDigits(const char* base_path) {
  for (int d = 0; d < 10; ++d) {
    char path[512];
    std::snprintf(path, sizeof path, "%s%d.dds", base_path ? base_path : "", d);
    if (!digits[d].LoadImageFile(path)) return 0;
  }
  return 1;
}

int C2DObjectNumber::LoadSeparator(const char* path) { return separator.LoadImageFile(path); }

void C2DObjectNumber::SetDigitCount(int n) {
  digit_count = n;
  scale = 1;
  // Stops at 10 to the 18th because another factor of ten would overflow 64 bits; digit_count
  // itself is not capped.
  for (int i = 0; i < n && i < 18; ++i) scale *= 10;
}

int C2DObjectNumber::DigitAt(int i) const {
  if (i < 1 || i > 19) return 0;  // beyond an int's digits: a leading zero
  // The magnitude, so a negative value never gives a negative digit.
  int64_t v = value;
  if (v < 0) v = -v;
  for (int k = 1; k < i; ++k) v /= 10;
  return static_cast<int>(v % 10);
}

int C2DObjectNumber::DrawDigit(int d, float at_x, float at_y) {
  C2DObject& image = digits[d];
  image.SetPosition(at_x, at_y);
  return image.Draw();
}

int C2DObjectNumber::Draw() {
  const int n = digit_count;
  if (!right_aligned) {
    float cursor = x;
    for (int i = n; i >= 1; --i) {
      const int d = DigitAt(i);
      if (!DrawDigit(d, cursor, y)) return 0;
      cursor += d == 1 ? advance_one : advance;
      // Four digits get a separator after the first, seven after the first and fourth; the last
      // digit never has one.
      if (i % 3 == 1 && i != 1) {
        separator.SetPosition(cursor, y - separator_drop);
        if (!separator.Draw()) return 0;
        cursor += separator_advance;
      }
    }
    return 1;
  }
  float cursor = x;
  for (int i = 1; i <= n; ++i) {
    const int d = DigitAt(i);
    if (d == 1) cursor += advance - advance_one;  // the narrow 1 hugs the right of its cell
    if (!DrawDigit(d, cursor, y)) return 0;
    cursor -= advance;
    if (i % 3 == 0) {
      // With advance 10, a 1 of 6, separator 4 and the third cell at 80, another digit gives 70 +
      // 10 - 4 = 76. A 1 is drawn at 84 and gives 74 + 6 - 4, also 76.
      const float s = cursor + (d == 1 ? advance_one : advance) - separator_advance;
      separator.SetPosition(s, y - separator_drop);
      if (!separator.Draw()) return 0;
      cursor = s - advance;
    }
  }
  return 1;
}

void C2DObjectNumber::CopyFrom(const C2DObjectNumber& other) {
  for (int d = 0; d < 10; ++d) digits[d].CopyFrom(other.digits[d]);
  separator.CopyFrom(other.separator);
  value = other.value;
  x = other.x;
  y = other.y;
  advance = other.advance;
  advance_one = other.advance_one;
  digit_count = other.digit_count;
  right_aligned = other.right_aligned;
  scale = other.scale;
  separator_advance = other.separator_advance;
  separator_drop = other.separator_drop;
}

void C2DObjectNumber::Release() {
  for (C2DObject& d : digits) d.Release();
  separator.Release();
  C2DObject::Clear();
  C2DObjectNumber::Clear();
}

// ---- C2DObjectTime ----

C2DObjectTime::C2DObjectTime() { C2DObjectTime::Clear(); }

void C2DObjectTime::Clear() { minutes = seconds = hundredths = 0; }

int C2DObjectTime::Draw() {
  const int groups[3] = {minutes, seconds, hundredths};
  float cursor = x;
  for (int g = 0; g < 3; ++g) {
    // Keeps both digits within 0 to 9 for any group value: 123 minutes show as 23.
    const int v = PositiveMod(groups[g], 100);
    for (const int d : {v / 10, v % 10}) {
      if (!DrawDigit(d, cursor, y)) return 0;
      cursor += d == 1 ? advance_one : advance;
    }
    if (g < 2) {
      separator.SetPosition(cursor, y - separator_drop);
      if (!separator.Draw()) return 0;
      cursor += separator_advance;
    }
  }
  return 1;
}

void C2DObjectTime::Release() {
  C2DObjectNumber::Release();
  C2DObjectNumber::Clear();
}
