/*
 * Replays scripted device input frame by frame and logs what the caller does with it. The Frame
 * setters append operations; BeginFrame moves to the next frame and runs them through Apply, which
 * changes the held key, pad, mouse and focus state. The Read methods then report that state or a
 * failure, and write their output argument on Ok alone. Open must succeed before a read can return
 * Ok, and a device lost with the focus stays lost until Reacquire or another Open.
 */
#include "platform/headless/input_script.h"

namespace plat::headless {

// ---- script ----------------------------------------------------------------

ScriptedInput::Frame& ScriptedInput::Frame::Add(Op op) {
  ops_.push_back(op);
  return *this;
}

ScriptedInput::Frame& ScriptedInput::Frame::Down(int32_t code) { return Add({Kind::Down, code}); }
ScriptedInput::Frame& ScriptedInput::Frame::Up(int32_t code) { return Add({Kind::Up, code}); }
ScriptedInput::Frame& ScriptedInput::Frame::Ctrl(bool held) { return Add({Kind::Ctrl, held ? 1 : 0}); }
ScriptedInput::Frame& ScriptedInput::Frame::Pad(int32_t x, int32_t y) { return Add({Kind::Pad, x, y}); }
ScriptedInput::Frame& ScriptedInput::Frame::PadButton(int32_t n, bool down) {
  return Add({Kind::PadButton, n, down ? 1 : 0});
}
ScriptedInput::Frame& ScriptedInput::Frame::Mouse(int32_t dx, int32_t dy, int32_t wheel, uint8_t buttons) {
  return Add({Kind::Mouse, dx, dy, wheel, buttons});
}
ScriptedInput::Frame& ScriptedInput::Frame::MouseButtons(uint8_t buttons) {
  return Add({Kind::MouseButtons, buttons});
}
ScriptedInput::Frame& ScriptedInput::Frame::FocusLost() { return Add({Kind::FocusLost}); }
ScriptedInput::Frame& ScriptedInput::Frame::FocusGained() { return Add({Kind::FocusGained}); }
ScriptedInput::Frame& ScriptedInput::Frame::PadAttached() { return Add({Kind::PadAttached}); }
ScriptedInput::Frame& ScriptedInput::Frame::PadRemoved() { return Add({Kind::PadRemoved}); }
ScriptedInput::Frame& ScriptedInput::Frame::ReadError(Device d) {
  return Add({Kind::ReadError, static_cast<int32_t>(d)});
}

namespace {
// Rewrites all four buttons, so a clear bit releases: 0x5 sets buttons 0 and 2 to 0x80 and buttons
// 1 and 3 to 0.
void SetMouseButtons(MouseState& m, int32_t bits) {
  for (int i = 0; i < 4; ++i) m.button[i] = (bits & (1 << i)) ? 0x80 : 0x00;
}
}  // namespace

void ScriptedInput::Apply(const Frame::Op& op) {
  using K = Frame::Kind;
  switch (op.kind) {
    case K::Down:
    case K::Up:
      if (op.a >= 0 && op.a <= 255) keys_.key[op.a] = op.kind == K::Down ? 0x80 : 0x00;
      break;
    case K::Ctrl:
      ctrl_ = op.a != 0;
      break;
    case K::Pad:
      pad_.x = op.a;
      pad_.y = op.b;
      break;
    case K::PadButton:
      if (op.a >= 0 && op.a < 32) pad_.button[op.a] = op.b ? 0x80 : 0x00;
      break;
    case K::Mouse:
      mouse_.dx = op.a;
      mouse_.dy = op.b;
      mouse_.wheel = op.c;
      SetMouseButtons(mouse_, op.d);
      break;
    case K::MouseButtons:
      SetMouseButtons(mouse_, op.a);
      break;
    case K::FocusLost:
      focused_ = false;
      // FocusGained leaves these flags set; it only lets Reacquire clear them, one device at a
      // time.
      lost_.fill(true);
      break;
    case K::FocusGained:
      focused_ = true;
      break;
    case K::PadAttached:
      ++pads_plugged;
      break;
    case K::PadRemoved:
      // An open pad leaves a pending Gone and its state goes back to defaults. With none open, the
      // removal takes away a device still waiting in pads_plugged.
      if (pad_open_) {
        pad_open_ = false;
        pad_gone_ = true;
        pad_ = PadState{};
      } else if (pads_plugged > 0) {
        --pads_plugged;
      }
      break;
    case K::ReadError:
      if (op.a >= 0 && op.a < 3) error_pending_[static_cast<std::size_t>(op.a)] = true;
      break;
  }
}

// ---- Input -----------------------------------------------------------------

Status ScriptedInput::Open(bool mouse_on) {
  opens.push_back({mouse_on, open_result, frame_});
  if (open_result != Status::Ok) return open_result;
  open_ = true;
  mouse_on_ = mouse_on;
  lost_.fill(false);
  error_pending_.fill(false);
  // The pad moves out of the count while open: with pads_plugged 1, Open leaves 0 and Close makes
  // it 1 again.
  if (!pad_open_ && !pad_gone_ && pads_plugged > 0) {
    --pads_plugged;
    pad_open_ = true;
  }
  return Status::Ok;
}

void ScriptedInput::Close() {
  ++closes;
  if (pad_open_) ++pads_plugged;  // still plugged: the next Open takes it again
  pad_open_ = false;
  pad_gone_ = false;
  open_ = false;
}

void ScriptedInput::BeginFrame() {
  ++frame_;
  // Motion is cleared before the script runs, so a frame without a Mouse entry reports none, while
  // buttons keep their state.
  mouse_.dx = mouse_.dy = mouse_.wheel = 0;
  auto it = script_.find(frame_);
  if (it != script_.end()) {
    for (const Frame::Op& op : it->second.ops_) Apply(op);
  }
  // A pad plugged in while none is open becomes the pad.
  if (open_ && !pad_open_ && !pad_gone_ && pads_plugged > 0) {
    // This comes after the script so that PadAttached takes effect in its own frame. While Gone is
    // unread the new device waits, or the removal would go unnoticed.
    --pads_plugged;
    pad_open_ = true;
  }
}

// A removed pad still counts until ReadPad has returned Gone, so a caller that checks here first
// still gets to see the removal.
bool ScriptedInput::HasPad() const { return open_ && (pad_open_ || pad_gone_); }

ReadResult ScriptedInput::Record(Device d, ReadResult r) {
  reads.push_back({frame_, d, r});
  return r;
}

ReadResult ScriptedInput::ReadKeys(KeyState& out) {
  const std::size_t i = Index(Device::Keyboard);
  if (!open_) return Record(Device::Keyboard, ReadResult::Lost);
  // An error is consumed by the read that reports it and goes ahead of Lost, so the following read
  // shows the underlying state.
  if (error_pending_[i]) {
    error_pending_[i] = false;
    return Record(Device::Keyboard, ReadResult::Error);
  }
  if (lost_[i]) return Record(Device::Keyboard, ReadResult::Lost);
  out = keys_;
  return Record(Device::Keyboard, ReadResult::Ok);
}

ReadResult ScriptedInput::ReadPad(PadState& out) {
  const std::size_t i = Index(Device::Pad);
  if (!open_) return Record(Device::Pad, ReadResult::Lost);
  // Checked before errors: with no pad open each read returns Gone, and a pending pad error stays
  // pending.
  if (pad_gone_ || !pad_open_) {
    pad_gone_ = false;
    return Record(Device::Pad, ReadResult::Gone);
  }
  if (error_pending_[i]) {
    error_pending_[i] = false;
    return Record(Device::Pad, ReadResult::Error);
  }
  if (lost_[i]) return Record(Device::Pad, ReadResult::Lost);
  out = pad_;
  return Record(Device::Pad, ReadResult::Ok);
}

ReadResult ScriptedInput::ReadMouse(MouseState& out) {
  const std::size_t i = Index(Device::Mouse);
  if (!open_ || !mouse_on_) return Record(Device::Mouse, ReadResult::Lost);
  if (error_pending_[i]) {
    error_pending_[i] = false;
    return Record(Device::Mouse, ReadResult::Error);
  }
  if (lost_[i]) return Record(Device::Mouse, ReadResult::Lost);
  out = mouse_;
  return Record(Device::Mouse, ReadResult::Ok);
}

void ScriptedInput::Reacquire(Device d) {
  const std::size_t i = Index(d);
  bool cleared = false;
  // The attempt is logged below even when this fails. The mouse has the extra condition that Open
  // asked for it.
  if (open_ && focused_ && (d != Device::Mouse || mouse_on_) && lost_[i]) {
    lost_[i] = false;
    cleared = true;
    if (d == Device::Mouse) mouse_.dx = mouse_.dy = mouse_.wheel = 0;  // motion while lost is dropped
  }
  reacquires.push_back({frame_, d, cleared});
}

bool ScriptedInput::CtrlHeld() const { return ctrl_ || keys_.key[29] != 0 || keys_.key[157] != 0; }

void ScriptedInput::Reset() {
  script_.clear();
  frame_ = -1;
  open_ = false;
  mouse_on_ = false;
  focused_ = true;
  lost_.fill(false);
  error_pending_.fill(false);
  pad_open_ = false;
  pad_gone_ = false;
  keys_ = KeyState{};
  ctrl_ = false;
  pad_ = PadState{};
  mouse_ = MouseState{};
  // Scripted settings go too, so set open_result and pads_plugged after Reset.
  open_result = Status::Ok;
  pads_plugged = 0;
  opens.clear();
  reads.clear();
  reacquires.clear();
  closes = 0;
}

int ScriptedInput::CountReads(Device d, ReadResult r) const {
  int n = 0;
  for (const ReadRecord& rec : reads) n += (rec.device == d && rec.result == r) ? 1 : 0;
  return n;
}

int ScriptedInput::CountReacquires(Device d) const {
  int n = 0;
  for (const ReacquireRecord& rec : reacquires) n += rec.device == d ? 1 : 0;
  return n;
}

}  // namespace plat::headless
