#pragma once
// Message boxes. From the main thread an alert is modal until dismissed; from
// any other thread it is queued and the main loop shows it at its next pass,
// so a worker never blocks on the main thread (which may be joining it).
#include <string_view>

namespace plat {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void Alert(std::string_view cp932) = 0;  // any thread
  virtual void ShowQueued() = 0;                   // main thread, once per loop pass
};

}  // namespace plat
