#pragma once
// Result codes of every platform call. The game keeps its own 1/0 above this
// boundary; a failed call's Status reaches error.txt through StatusName.
#include <cstdint>

namespace plat {

enum class Status : int32_t {
  Ok = 0,
  Failed = -1,       // the library or system call failed; LastErrorText() says why
  InvalidCall = -2,  // wrong argument or state
  OutOfMemory = -3,
  Unsupported = -4,  // a format, size or feature this backend does not offer
  NotFound = -5,     // file, folder, host, font or soundfont missing
  BadData = -6,      // a file is truncated or malformed
  DeviceLost = -7,   // Present could not show the frame
  TimedOut = -8,     // a network deadline passed
  Cancelled = -9,    // the caller's cancel flag was seen
};

// ASCII name of a code ("OK", "FAILED", ...), static storage, never null;
// "UNKNOWN" for values outside the list.
const char* StatusName(Status s);
inline const char* StatusName(int32_t code) { return StatusName(static_cast<Status>(code)); }

}  // namespace plat
