#pragma once
// A worker thread started without exceptions (the game neither throws nor
// catches): Start reports a failure as a Status.
#include <functional>
#include <pthread.h>

#include "platform/status.h"

namespace plat {

class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();  // joins a thread still running

  // FAILED (reason in LastErrorText) when the thread cannot be started;
  // InvalidCall when one is already running.
  Status Start(std::function<void()> body);
  void Join();  // waits for the end; nothing when none was started
  bool Running() const { return started_; }

 private:
  static void* Entry(void* self);
  pthread_t handle_{};
  bool started_ = false;
  std::function<void()> body_;
};

}  // namespace plat
