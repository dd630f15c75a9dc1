// The scripted input the game's tests play: state that holds, per-frame
// motion, focus, pads coming and going, and what it records.
#include "platform/headless/input_script.h"

#include <gtest/gtest.h>

#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace {

using plat::Device;
using plat::ReadResult;

class ScriptedInputTest : public testsupport::TempDirTest {
 protected:
  // Returns a reference, so settings such as pads_plugged and open_result reach the same object
  // that the reads go through.
  plat::headless::ScriptedInput& in() { return testsupport::Headless().input; }
};

// Compares addresses: code that reads input through the installed platform gets the very object
// these tests script.
TEST_F(ScriptedInputTest, IsThePlatformsInput) {
  EXPECT_EQ(plat::Installed().input, &in());
}

TEST_F(ScriptedInputTest, StateHoldsAndMotionIsPerFrame) {
  // The last argument is a button mask: 0x9 has bits 0 and 3 set, so buttons 0 and 3 go down and
  // button 1 stays up.
  in().At(0).Down(44).Mouse(3, -2, 120, 0x9);
  in().At(2).Up(44);
  ASSERT_EQ(in().Open(true), plat::Status::Ok);
  plat::KeyState k;
  plat::MouseState m;
  // The first BeginFrame after Open leads to frame 0, so entries made with At(0) take effect here
  // and not in Open.
  in().BeginFrame();
  EXPECT_EQ(in().frame(), 0);
  ASSERT_EQ(in().ReadKeys(k), ReadResult::Ok);
  ASSERT_EQ(in().ReadMouse(m), ReadResult::Ok);
  EXPECT_EQ(k.key[44], 0x80);
  EXPECT_EQ(m.dx, 3);
  EXPECT_EQ(m.dy, -2);
  EXPECT_EQ(m.wheel, 120);
  EXPECT_EQ(m.button[0], 0x80);
  EXPECT_EQ(m.button[1], 0);
  EXPECT_EQ(m.button[3], 0x80);

  // Frame 1 has no script entry. The key and the buttons keep their state, while movement and
  // wheel fall back to 0.
  in().BeginFrame();
  ASSERT_EQ(in().ReadKeys(k), ReadResult::Ok);
  ASSERT_EQ(in().ReadMouse(m), ReadResult::Ok);
  EXPECT_EQ(k.key[44], 0x80);
  EXPECT_EQ(m.dx, 0);
  EXPECT_EQ(m.wheel, 0);
  EXPECT_EQ(m.button[3], 0x80);

  in().BeginFrame();
  ASSERT_EQ(in().ReadKeys(k), ReadResult::Ok);
  EXPECT_EQ(k.key[44], 0);
  // Two reads in each of frames 0 and 1 and one in frame 2 make five, so index 4 is the last
  // keyboard read.
  ASSERT_EQ(in().reads.size(), 5u);
  EXPECT_EQ(in().reads[4].frame, 2);
  EXPECT_EQ(in().reads[4].device, Device::Keyboard);
}

TEST_F(ScriptedInputTest, CtrlFromTheScriptOrEitherCtrlKey) {
  in().At(1).Ctrl(true);
  // The scripted Ctrl ends in the same frame in which key 157 goes down, so Ctrl has to stay held
  // across the change of source. Frame 3 does the same from 157 to 29.
  in().At(2).Ctrl(false).Down(157);
  in().At(3).Up(157).Down(29);
  in().At(4).Up(29);
  ASSERT_EQ(in().Open(false), plat::Status::Ok);
  const bool want[] = {false, true, true, true, false};
  for (bool w : want) {
    in().BeginFrame();
    EXPECT_EQ(in().CtrlHeld(), w) << "frame " << in().frame();
  }
}

TEST_F(ScriptedInputTest, FocusLossNeedsTheFocusToReacquire) {
  in().At(0).FocusLost();
  in().At(1).FocusGained();
  ASSERT_EQ(in().Open(true), plat::Status::Ok);
  plat::KeyState k;
  // 0x42 is neither up (0) nor down (0x80), so a write by the lost read would show.
  k.key[5] = 0x42;
  in().BeginFrame();
  EXPECT_EQ(in().ReadKeys(k), ReadResult::Lost);
  EXPECT_EQ(k.key[5], 0x42) << "a lost read leaves the output untouched";
  in().Reacquire(Device::Keyboard);  // no focus: still lost
  EXPECT_EQ(in().ReadKeys(k), ReadResult::Lost);
  // Focus returns in frame 1, but that alone does not revive the keyboard: reads stay Lost until
  // Reacquire is called while the focus is there.
  in().BeginFrame();
  EXPECT_EQ(in().ReadKeys(k), ReadResult::Lost);
  in().Reacquire(Device::Keyboard);
  EXPECT_EQ(in().ReadKeys(k), ReadResult::Ok);
  plat::MouseState m;
  EXPECT_EQ(in().ReadMouse(m), ReadResult::Lost) << "each device is re-acquired on its own";
  ASSERT_EQ(in().reacquires.size(), 2u);
  // Both attempts are recorded, and cleared tells whether the loss ended: false for the one in
  // frame 0 without focus, true for the one in frame 1.
  EXPECT_FALSE(in().reacquires[0].cleared);
  EXPECT_TRUE(in().reacquires[1].cleared);
  EXPECT_EQ(in().reacquires[1].frame, 1);
}

// Open(false) leaves the mouse out, so neither the scripted movement nor a Reacquire with the
// focus present makes a read succeed.
TEST_F(ScriptedInputTest, MouseWithoutMouseOnIsAlwaysLost) {
  in().At(0).Mouse(1, 1, 0, 0x1);
  ASSERT_EQ(in().Open(false), plat::Status::Ok);
  in().BeginFrame();
  plat::MouseState m;
  EXPECT_EQ(in().ReadMouse(m), ReadResult::Lost);
  in().Reacquire(Device::Mouse);
  EXPECT_EQ(in().ReadMouse(m), ReadResult::Lost);
  EXPECT_EQ(m.dx, 0);
}

TEST_F(ScriptedInputTest, PadsComeAndGo) {
  // Set before Open, so that a pad is already there when HasPad is asked ahead of the first frame.
  in().pads_plugged = 2;
  in().At(0).PadButton(3, true).Pad(-1000, 250);
  in().At(1).PadRemoved();
  in().At(3).PadRemoved();
  in().At(4).PadAttached();
  ASSERT_EQ(in().Open(false), plat::Status::Ok);
  EXPECT_TRUE(in().HasPad());
  plat::PadState p;
  in().BeginFrame();
  ASSERT_EQ(in().ReadPad(p), ReadResult::Ok);
  EXPECT_EQ(p.button[3], 0x80);
  EXPECT_EQ(p.x, -1000);
  EXPECT_EQ(p.y, 250);

  in().BeginFrame();  // frame 1: unplugged; Gone once, then the second device
  // An unplugged pad still counts as present until a read has returned Gone. Only then does HasPad
  // turn false, and the next BeginFrame brings in the second pad.
  EXPECT_TRUE(in().HasPad());
  EXPECT_EQ(in().ReadPad(p), ReadResult::Gone);
  EXPECT_FALSE(in().HasPad());
  in().BeginFrame();  // frame 2
  ASSERT_TRUE(in().HasPad());
  ASSERT_EQ(in().ReadPad(p), ReadResult::Ok);
  EXPECT_EQ(p.button[3], 0) << "a new device starts released";

  in().BeginFrame();  // frame 3: the last one goes; its Gone waits for a read
  in().BeginFrame();  // frame 4: a pad is plugged in, but the old Gone is still due
  EXPECT_EQ(in().ReadPad(p), ReadResult::Gone);
  // The Gone was delivered in frame 4, so the pad attached in that frame can take over from here
  // on.
  in().BeginFrame();  // frame 5
  EXPECT_TRUE(in().HasPad());
  EXPECT_EQ(in().ReadPad(p), ReadResult::Ok);
  EXPECT_EQ(in().CountReads(Device::Pad, ReadResult::Gone), 2);
}

TEST_F(ScriptedInputTest, ReadErrorFailsTheNextReadOnce) {
  in().At(0).ReadError(Device::Pad);
  in().pads_plugged = 1;
  ASSERT_EQ(in().Open(true), plat::Status::Ok);
  in().BeginFrame();
  plat::PadState p;
  plat::KeyState k;
  // The error is tied to the pad: a keyboard read in between neither fails nor uses it up.
  EXPECT_EQ(in().ReadKeys(k), ReadResult::Ok);
  EXPECT_EQ(in().ReadPad(p), ReadResult::Error);
  EXPECT_EQ(in().ReadPad(p), ReadResult::Ok);
}

TEST_F(ScriptedInputTest, OpenAndCloseAreRecorded) {
  in().open_result = plat::Status::Failed;
  EXPECT_EQ(in().Open(true), plat::Status::Failed);
  EXPECT_FALSE(in().is_open());
  plat::KeyState k;
  EXPECT_EQ(in().ReadKeys(k), ReadResult::Lost) << "nothing is read before an Open succeeds";
  in().open_result = plat::Status::Ok;
  in().pads_plugged = 1;
  EXPECT_EQ(in().Open(false), plat::Status::Ok);
  EXPECT_TRUE(in().HasPad());
  in().Close();
  EXPECT_FALSE(in().HasPad());
  EXPECT_EQ(in().closes, 1);
  EXPECT_EQ(in().pads_plugged, 1) << "a closed pad is still plugged in";
  // A failed Open is recorded as well, in call order. No BeginFrame has run, so the frame noted
  // for the second one is -1.
  ASSERT_EQ(in().opens.size(), 2u);
  EXPECT_TRUE(in().opens[0].mouse_on);
  EXPECT_EQ(in().opens[0].result, plat::Status::Failed);
  EXPECT_FALSE(in().opens[1].mouse_on);
  EXPECT_EQ(in().opens[1].frame, -1);
}

TEST_F(ScriptedInputTest, ResetDropsScriptAndRecords) {
  in().At(0).Down(44);
  ASSERT_EQ(in().Open(false), plat::Status::Ok);
  in().BeginFrame();
  testsupport::Headless().Reset();
  EXPECT_EQ(in().frame(), -1);
  EXPECT_TRUE(in().opens.empty());
  // Opening again and playing frame 0 a second time would press key 44 if the old script had
  // survived the Reset.
  ASSERT_EQ(in().Open(false), plat::Status::Ok);
  in().BeginFrame();
  plat::KeyState k;
  ASSERT_EQ(in().ReadKeys(k), ReadResult::Ok);
  EXPECT_EQ(k.key[44], 0);
}

}  // namespace
