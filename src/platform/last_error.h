#pragma once
// The calling thread's text for the last failed system or library call, the
// "system text" field of an error.txt line. CP932 bytes; "" when nothing failed.
#include <string>
#include <string_view>

namespace plat {

void SetLastErrorText(std::string_view cp932);
// Sets the text from errno's value (strerror; "" for 0) and returns it.
void SetLastErrorFromErrno(int err);
std::string LastErrorText();

}  // namespace plat
