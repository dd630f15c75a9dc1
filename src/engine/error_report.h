#pragma once
// Every failure is reported where it happens: a message box and one line
// appended to error.txt in the current directory. The caller decides what
// follows (as a rule it returns 0 so its own callers pass the failure on).
// Any thread: a worker's box is queued for the main loop, and the appends of
// all threads go through one lock so their lines never interleave.
#include <cstdint>

#include "platform/status.h"

// For a failed platform call with a result code: box, then
// "Error:<code>/<name of the code>/<text>". 1 when the line was written,
// 0 when error.txt cannot be opened.
int ShowErrorHr(int32_t code, const char* text);
inline int ShowErrorHr(plat::Status status, const char* text) {
  return ShowErrorHr(static_cast<int32_t>(status), text);
}

// For everything else: reads the thread's last system error text first, box,
// then "Error:<system text>/<text>". Returns 1.
int ShowError(const char* text);

// Append one line to error.txt; 0 (nothing written) when it cannot be opened.
int AppendErrorLineHr(int32_t code, const char* text);
int AppendErrorLine(const char* system_text, const char* text);
