#include "platform/last_error.h"

#include <cstring>

namespace plat {
namespace {
thread_local std::string t_last_error;
}

void SetLastErrorText(std::string_view cp932) { t_last_error.assign(cp932); }

void SetLastErrorFromErrno(int err) {
  if (err == 0) {
    t_last_error.clear();
    return;
  }
  char buf[256];
  // GNU strerror_r returns the text, which may or may not be buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  t_last_error.assign(text ? text : "");
}

std::string LastErrorText() { return t_last_error; }

}  // namespace plat
