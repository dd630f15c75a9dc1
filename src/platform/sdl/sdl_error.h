#pragma once
// SDL reports failures as 0/negative results with a text in SDL_GetError().
// The backend turns them into a Status and this thread's last-error text at
// the call that failed, once.
#include <string_view>

#include "platform/status.h"

namespace plat::sdl {

// FAILED, with SDL's text for the call that just failed (UTF-8, converted to
// CP932) as this thread's last error text.
Status SdlFailure();

// FAILED, with `what` (CP932) followed by ": " and SDL's text.
Status SdlFailure(std::string_view what);

}  // namespace plat::sdl
