#pragma once
// The keyboard's state in stored key codes, from SDL's scan-code state
// through the key table (platform/input_tables.h).
#include "platform/input.h"

namespace plat::sdl {

// Fills out.key[] from SDL_GetKeyboardState (as of the last event pump).
void ReadSdlKeyboard(KeyState& out);

}  // namespace plat::sdl
