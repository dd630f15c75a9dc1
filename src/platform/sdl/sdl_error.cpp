#include "platform/sdl/sdl_error.h"

#include <SDL2/SDL.h>

#include <string>

#include "platform/cp932.h"
#include "platform/last_error.h"

namespace plat::sdl {
namespace {

// SDL's texts are UTF-8; a character without a CP932 form comes out as the
// converter writes it, which is still a readable line in error.txt.
std::string SdlErrorCp932() {
  const char* text = SDL_GetError();
  std::string out;
  Utf8ToCp932(text != nullptr ? text : "", out);
  return out;
}

}  // namespace

Status SdlFailure() {
  SetLastErrorText(SdlErrorCp932());
  return Status::Failed;
}

Status SdlFailure(std::string_view what) {
  std::string text(what);
  text += ": ";
  text += SdlErrorCp932();
  SetLastErrorText(text);
  return Status::Failed;
}

}  // namespace plat::sdl
