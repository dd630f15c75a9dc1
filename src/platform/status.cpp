/*
 * Maps each Status to fixed text; the switch has no default, so a number outside the enum, such as
 * one cast from int32_t, drops past it to "UNKNOWN".
 */
#include "platform/status.h"

namespace plat {

const char* StatusName(Status s) {
  switch (s) {
    case Status::Ok: return "OK";
    case Status::Failed: return "FAILED";
    case Status::InvalidCall: return "INVALID_CALL";
    case Status::OutOfMemory: return "OUT_OF_MEMORY";
    case Status::Unsupported: return "UNSUPPORTED";
    case Status::NotFound: return "NOT_FOUND";
    case Status::BadData: return "BAD_DATA";
    case Status::DeviceLost: return "DEVICE_LOST";
    case Status::TimedOut: return "TIMED_OUT";
    case Status::Cancelled: return "CANCELLED";
  }
  return "UNKNOWN";
}

}  // namespace plat
