#pragma once
// Scripted input for tests: a per-frame script whose state holds until it is
// changed, and a record of every open, read and re-acquisition.
//
//   ScriptedInput& in = Headless().input;
//   in.At(0).Down(44).Pad(0, -501).Mouse(3, 0, 0, 0x1);
//   in.At(3).Up(44).FocusLost();
//   in.At(4).FocusGained();
//   in.At(6).PadRemoved();
//   in.At(7).ReadError(Device::Keyboard);
//
// BeginFrame advances one frame (the first one is frame 0) and applies that
// frame's script in the order it was written.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/input.h"

namespace plat::headless {

class ScriptedInput final : public Input {
 public:
  // The changes of one frame; every setter returns the frame for chaining.
  class Frame {
   public:
    Frame& Down(int32_t code);             // key code held from this frame (0..255; others ignored)
    Frame& Up(int32_t code);
    Frame& Ctrl(bool held);                // CtrlHeld (also true while key 29 or 157 is down)
    Frame& Pad(int32_t x, int32_t y);      // the open pad's axes, held
    Frame& PadButton(int32_t n, bool down);  // 0..31; others ignored
    // Mouse motion and wheel of this frame only; buttons (bit i = button i) held.
    Frame& Mouse(int32_t dx, int32_t dy, int32_t wheel, uint8_t buttons);
    Frame& MouseButtons(uint8_t buttons);
    Frame& FocusLost();                    // every device reads Lost until re-acquired with the focus
    Frame& FocusGained();
    Frame& PadAttached();                  // a device is plugged in; it becomes the pad when none is open
    Frame& PadRemoved();                   // the open pad is unplugged: Gone on its next read
    Frame& ReadError(Device d);            // the next read of `d` fails with Error

   private:
    friend class ScriptedInput;
    enum class Kind : uint8_t {
      Down, Up, Ctrl, Pad, PadButton, Mouse, MouseButtons,
      FocusLost, FocusGained, PadAttached, PadRemoved, ReadError,
    };
    struct Op {
      Kind kind;
      int32_t a = 0, b = 0, c = 0, d = 0;
    };
    Frame& Add(Op op);
    std::vector<Op> ops_;
  };

  struct OpenRecord {
    bool mouse_on;
    Status result;
    int64_t frame;
  };
  struct ReadRecord {
    int64_t frame;
    Device device;
    ReadResult result;
  };
  struct ReacquireRecord {
    int64_t frame;
    Device device;
    bool cleared;  // the device was lost and is acquired again
  };

  ScriptedInput() { Reset(); }

  Status Open(bool mouse_on) override;
  void Close() override;
  void BeginFrame() override;
  bool HasPad() const override;
  ReadResult ReadKeys(KeyState& out) override;
  ReadResult ReadPad(PadState& out) override;
  ReadResult ReadMouse(MouseState& out) override;
  void Reacquire(Device d) override;
  bool CtrlHeld() const override;

  // The script of frame `frame` (created when missing).
  Frame& At(int64_t frame) { return script_[frame]; }
  // The frame being played: -1 before the first BeginFrame, then 0, 1, ...
  int64_t frame() const { return frame_; }
  bool is_open() const { return open_; }
  // Drops script, state and records.
  void Reset();

  int CountReads(Device d, ReadResult r) const;      // recorded reads of `d` with result `r`
  int CountReacquires(Device d) const;

  // scripted before Open
  Status open_result = Status::Ok;  // what Open returns
  int pads_plugged = 0;             // devices attached before Open; Open takes one as the pad
  // recorded
  std::vector<OpenRecord> opens;
  std::vector<ReadRecord> reads;
  std::vector<ReacquireRecord> reacquires;
  int closes = 0;

 private:
  void Apply(const Frame::Op& op);
  ReadResult Record(Device d, ReadResult r);
  static std::size_t Index(Device d) { return static_cast<std::size_t>(d); }

  std::map<int64_t, Frame> script_;
  int64_t frame_ = -1;
  bool open_ = false;
  bool mouse_on_ = false;
  bool focused_ = true;
  std::array<bool, 3> lost_{};
  std::array<bool, 3> error_pending_{};
  bool pad_open_ = false;
  bool pad_gone_ = false;  // unplugged; Gone is still to be read
  // state of the devices
  KeyState keys_;
  bool ctrl_ = false;
  PadState pad_;
  MouseState mouse_;  // dx, dy, wheel of this frame only
};

}  // namespace plat::headless
