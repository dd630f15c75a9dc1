/*
 * Runs one stored callable on a pthread; Start launches it, and Join, also called by the
 * destructor, waits and resets the object for another Start.
 */
#include "platform/thread.h"

#include <cerrno>
#include <utility>

#include "platform/last_error.h"

namespace plat {

Thread::~Thread() { Join(); }

void* Thread::Entry(void* self) {
  static_cast<Thread*>(self)->body_();
  return nullptr;
}

Status Thread::Start(std::function<void()> body) {
  if (started_) return Status::InvalidCall;
  // Stored before pthread_create, since Entry may read it at once.
  body_ = std::move(body);
  const int err = pthread_create(&handle_, nullptr, &Thread::Entry, this);
  if (err != 0) {
    SetLastErrorFromErrno(err);
    body_ = nullptr;
    return Status::Failed;
  }
  started_ = true;
  return Status::Ok;
}

void Thread::Join() {
  if (!started_) return;
  pthread_join(handle_, nullptr);
  started_ = false;
  body_ = nullptr;
}

}  // namespace plat
