/*
 * Plays window events without a window: Poll and Wait count their calls and share Take, which
 * hands out posted events first and then the script.
 */
#include "platform/headless/headless_platform.h"

namespace plat::headless {

Status HeadlessWindow::Open(const WindowParams& p) {
  opened.push_back(p);
  return open_result;
}

bool HeadlessWindow::Poll(Event& out) {
  ++polls;
  return Take(out);
}

bool HeadlessWindow::Wait(Event& out, uint32_t /*ms*/) {
  ++waits;
  return Take(out);
}

bool HeadlessWindow::Take(Event& out) {
  // Both counters include the current call, so the first call is pass 0 and an event with at_pass
  // 2 comes out on the third.
  const int64_t pass = polls + waits - 1;  // calls before this one
  if (!posted_.empty()) {
    out = posted_.front();
    posted_.pop_front();
    // Once the close request is delivered PostClose may queue another; until then repeats are only
    // counted.
    if (out.kind == EventKind::CloseRequest) close_queued_ = false;
    return true;
  }
  if (!script.empty() && script.front().at_pass <= pass) {
    out = script.front().event;
    script.pop_front();
    return true;
  }
  return false;
}

void HeadlessWindow::PostClose() {
  ++posted_closes;
  if (close_queued_) return;
  close_queued_ = true;
  Event e;
  e.kind = EventKind::CloseRequest;
  posted_.push_back(e);
}

void HeadlessWindow::PostQuit(int code) {
  posted_quits.push_back(code);
  Event e;
  e.kind = EventKind::Quit;
  e.quit_code = code;
  posted_.push_back(e);
}

Status HeadlessWindow::OuterPosition(int& x, int& y) {
  if (outer_result != Status::Ok) return outer_result;
  x = outer_x;
  y = outer_y;
  return Status::Ok;
}

void HeadlessWindow::Reset() { *this = HeadlessWindow{}; }

}  // namespace plat::headless
