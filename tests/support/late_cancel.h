#pragma once
// Sets a cancel flag from another thread after a delay, for the tests of
// network waits that must notice it within about 100 ms.
#include <poll.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "support/loopback_http_server.h"

namespace testsupport {

class LateCancel {
 public:
  LateCancel(std::atomic<uint8_t>& flag, int ms)
      : thread_([&flag, ms, this] {
          poll(nullptr, 0, ms);
          at_us_ = SteadyUs();
          flag.store(1);
        }) {}
  ~LateCancel() { Join(); }
  int64_t Join() {  // the time the flag was set
    if (thread_.joinable()) thread_.join();
    return at_us_;
  }

 private:
  std::atomic<int64_t> at_us_{0};
  std::thread thread_;
};

}  // namespace testsupport
