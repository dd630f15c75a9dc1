#pragma once
// Where the game's render target goes on a drawable of another size: scaled
// by s = min(dw / W, dh / H) (fractional scales allowed), the size rounded,
// centred. Full screen shows the target letterboxed; a window of the target's
// size gets s = 1.
namespace plat {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;  // x, y: offset of the target's corner in the drawable
};

// A zero rectangle when any size is not positive.
Rect LetterboxRect(int drawable_w, int drawable_h, int target_w, int target_h);

}  // namespace plat
