/*
 * Fits the target inside the drawable by the tighter scale and halves the space left over.
 */
#include "platform/letterbox.h"

#include <algorithm>
#include <cmath>

namespace plat {

Rect LetterboxRect(int drawable_w, int drawable_h, int target_w, int target_h) {
  Rect r;
  if (drawable_w <= 0 || drawable_h <= 0 || target_w <= 0 || target_h <= 0) return r;
  const double s = std::min(static_cast<double>(drawable_w) / target_w, static_cast<double>(drawable_h) / target_h);
  // 640x480 on 1920x1080: s = 2.25, giving 1440x1080 at x = 240. A tiny result stays at least 1
  // pixel.
  r.w = std::clamp(static_cast<int>(std::lround(target_w * s)), 1, drawable_w);
  r.h = std::clamp(static_cast<int>(std::lround(target_h * s)), 1, drawable_h);
  r.x = (drawable_w - r.w) / 2;
  r.y = (drawable_h - r.h) / 2;
  return r;
}

}  // namespace plat
