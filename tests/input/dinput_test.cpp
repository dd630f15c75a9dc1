// DInput over the scripted input: masks, edges, key configuration, focus
// loss, unplugged pads, read failures and the start-up.
#include "input/dinput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace {

using plat::Device;
using plat::ReadResult;
using plat::headless::ScriptedInput;
using testsupport::Headless;

// Masks of one frame, as the game reads them.
struct Masks {
  // For keys and pad the bits run from INPUT_UP = 0x001 to INPUT_H = 0x800; the mouse masks use
  // 0x10 for the left button and 0x20 for the right.
  uint16_t held = 0, pressed = 0, released = 0;
};

// Tests describe input as events on numbered frames, where At(0) belongs to the first Update after
// Create and each further Update moves one frame on. The usual order is script, game.ini, Create,
// Update, then the getters, because Create reads the key configuration and the mouse setting.
class DInputTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // g_settings is global, so a mouse setting from an earlier test would otherwise carry over.
    g_settings = GameSettings{};
    BuildSettingsPath();
  }

  ScriptedInput& script() { return Headless().input; }

  // Creates `in` with the current game.ini and MOUSE_ON.
  void Create(bool mouse_on = false) {
    // Must be set before in.Create, which passes it on when it opens the devices.
    g_settings.mouse_on = mouse_on ? 1 : 0;
    // A failing ASSERT returns from this helper only; the calling test continues.
    ASSERT_EQ(in.Create(), 1);
  }

  // Reading does not use up the edges: repeated calls between two Updates give the same masks.
  Masks Buttons() const {
    Masks m;
    in.GetButtons(&m.held, &m.pressed, &m.released);
    return m;
  }

  Masks Mouse() const {
    Masks m;
    in.GetMouse(nullptr, nullptr, nullptr, &m.held, &m.pressed, &m.released);
    return m;
  }

  size_t Alerts() const { return Headless().dialogs.Shown().size(); }

  // Tests that loop over cases reuse this object and call Release before each new Create.
  DInput in;
};

// ---- edges -------------------------------------------------------------------

TEST_F(DInputTest, HeldKeyGivesOnePressAndOneRelease) {
  // A key stays down until its Up event, so this press covers frames 0, 1 and 2.
  script().At(0).Down(44);  // Z, button A by default
  script().At(3).Up(44);
  Create();
  struct Expect {
    uint16_t held, pressed, released;
  };
  // An edge lasts one frame: pressed is set in frame 0 alone and released in frame 3 alone, while
  // held covers the frames between.
  const Expect frames[] = {
      {INPUT_A, INPUT_A, 0}, {INPUT_A, 0, 0}, {INPUT_A, 0, 0}, {0, 0, INPUT_A}, {0, 0, 0}};
  for (size_t f = 0; f < std::size(frames); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    in.Update();
    const Masks m = Buttons();
    EXPECT_EQ(m.held, frames[f].held);
    EXPECT_EQ(m.pressed, frames[f].pressed);
    EXPECT_EQ(m.released, frames[f].released);
  }
}

// The two devices keep masks of their own, and GetButtons ORs them. Here A | G from the keys and A
// | B from the pad give A | B | G.
TEST_F(DInputTest, KeyboardAndPadFoldIntoOneMask) {
  script().pads_plugged = 1;
  script().At(0).Down(44).PadButton(0, true).PadButton(1, true).Down(32);  // Z + pad 0 = A; pad 1 = B; D key = G
  Create();
  in.Update();
  const Masks m = Buttons();
  EXPECT_EQ(m.held, INPUT_A | INPUT_B | INPUT_G);
  EXPECT_EQ(m.pressed, INPUT_A | INPUT_B | INPUT_G);
  EXPECT_EQ(in.key_held, INPUT_A | INPUT_G);
  EXPECT_EQ(in.pad_held, INPUT_A | INPUT_B);
  // Each mask is the OR of both devices: letting go of the key alone keeps A
  // held through the pad and still reports the key's release.
  script().At(1).Up(44);
  in.Update();
  EXPECT_EQ(Buttons().held, INPUT_A | INPUT_B | INPUT_G);
  // A can be released and held in the same frame, so code using these masks must not take the two
  // as exclusive.
  EXPECT_EQ(Buttons().released, INPUT_A);
  EXPECT_EQ(in.pad_released, 0);
}

// An axis counts only beyond 500 in either direction: -500 gives nothing and -501 gives up.
// Negative y is up and negative x is left, and both axes together give a diagonal.
TEST_F(DInputTest, PadAxesUseStrictThresholds) {
  struct Case {
    int32_t x, y;
    uint16_t mask;
  };
  const Case cases[] = {
      {0, -500, 0},          {0, -501, INPUT_UP},     {0, 500, 0},
      {0, 501, INPUT_DOWN},  {-500, 0, 0},            {-501, 0, INPUT_LEFT},
      {500, 0, 0},           {501, 0, INPUT_RIGHT},   {-1000, 1000, INPUT_LEFT | INPUT_DOWN},
      {1000, -1000, INPUT_RIGHT | INPUT_UP},
  };
  script().pads_plugged = 1;
  // Case i is scripted for frame i, so the loop below must call Update exactly once per case to
  // stay in step.
  for (size_t i = 0; i < std::size(cases); ++i) script().At(static_cast<int64_t>(i)).Pad(cases[i].x, cases[i].y);
  Create();
  for (const Case& c : cases) {
    SCOPED_TRACE("x " + std::to_string(c.x) + " y " + std::to_string(c.y));
    in.Update();
    EXPECT_EQ(Buttons().held, c.mask);
  }
}

TEST_F(DInputTest, WithoutPadTheControllerIsNeverRead) {
  script().At(0).Down(45);
  Create();
  // Having no pad is not a failure: the read returns 1 without touching the device.
  EXPECT_EQ(in.ReadJoystick(), 1);
  in.Update();
  EXPECT_EQ(in.pad_held | in.pad_pressed | in.pad_released, 0);
  EXPECT_EQ(Buttons().held, INPUT_B);
  // Neither a successful read nor a "gone" answer may appear in the read log.
  EXPECT_EQ(script().CountReads(Device::Pad, ReadResult::Ok) + script().CountReads(Device::Pad, ReadResult::Gone), 0);
  EXPECT_EQ(Alerts(), 0u);
  EXPECT_FALSE(testsupport::FileExists("error.txt"));
}

// ---- focus -------------------------------------------------------------------

TEST_F(DInputTest, RegainedFocusReacquiresOneDeviceAFrameWithoutStaleEdges) {
  // Update reads keyboard, pad and mouse in that order and stops at the first lost device. After
  // the focus returns, recovery therefore takes three frames, one per device, and frame 6 is the
  // first to return 1 again.
  script().pads_plugged = 1;
  script().At(0).Down(44);                                  // A on the keyboard
  script().At(1).PadButton(1, true).Mouse(9, 4, 120, 0x1);  // B on the pad, left mouse button
  script().At(2).FocusLost();
  script().At(3).FocusGained();
  Create(/*mouse_on=*/true);

  struct Expect {
    int result;
    uint16_t held, pressed;
    uint16_t mouse_held, mouse_pressed;
    int32_t dx;
  };
  // While devices are lost the held masks keep their last value, but pressed and the mouse motion
  // are 0, so a press from frame 1 is not seen again in later frames.
  const Expect frames[] = {
      {1, INPUT_A, INPUT_A, 0, 0, 0},
      {1, INPUT_A | INPUT_B, INPUT_B, 0x10, 0x10, 9},
      {0, INPUT_A | INPUT_B, 0, 0x10, 0, 0},  // lost without the focus: nothing re-acquired
      {0, INPUT_A | INPUT_B, 0, 0x10, 0, 0},  // keyboard re-acquired; pad and mouse not read
      {0, INPUT_A | INPUT_B, 0, 0x10, 0, 0},  // pad re-acquired
      {0, INPUT_A | INPUT_B, 0, 0x10, 0, 0},  // mouse re-acquired
      {1, INPUT_A | INPUT_B, 0, 0x10, 0, 0},
  };
  for (size_t f = 0; f < std::size(frames); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    EXPECT_EQ(in.Update(), frames[f].result);
    const Masks b = Buttons();
    EXPECT_EQ(b.held, frames[f].held);
    EXPECT_EQ(b.pressed, frames[f].pressed);
    EXPECT_EQ(b.released, 0);
    const Masks m = Mouse();
    EXPECT_EQ(m.held, frames[f].mouse_held);
    EXPECT_EQ(m.pressed, frames[f].mouse_pressed);
    EXPECT_EQ(in.mouse_x, frames[f].dx);
  }

  // Which device was read and re-acquired in which frame.
  std::vector<std::pair<int64_t, Device>> reacquired;
  for (const auto& r : script().reacquires) {
    // Only attempts that ended the loss are kept; attempts made without the focus do not count.
    if (r.cleared) reacquired.emplace_back(r.frame, r.device);
  }
  const std::vector<std::pair<int64_t, Device>> want = {
      {3, Device::Keyboard}, {4, Device::Pad}, {5, Device::Mouse}};
  EXPECT_EQ(reacquired, want);
  for (const auto& r : script().reads) {
    if (r.frame == 3) {
      EXPECT_EQ(r.device, Device::Keyboard) << "only the keyboard is read in frame 3";
    }
  }
  // Losing the focus is a normal event and shows no message.
  EXPECT_EQ(Alerts(), 0u);
}

// ---- key configuration ---------------------------------------------------------

struct ConfigCase {
  // Also becomes the test's name, so it may contain only letters, digits and underscores and must
  // be unique.
  const char* name;
  const char* ini;             // game.ini contents
  std::vector<int32_t> keys;   // key codes held
  std::vector<int32_t> pad;    // pad buttons held
  uint16_t held;               // expected mask
};

class DInputConfigTest : public DInputTest, public ::testing::WithParamInterface<ConfigCase> {};

// Holding every code from 0 to 255 exposes a configured code that is cut to 8 bits instead of
// rejected: 256 would become 0, -1 would become 255 and 100000 would become 160, all of them down.
std::vector<int32_t> AllKeys() {
  std::vector<int32_t> v;
  for (int32_t c = 0; c < 256; ++c) v.push_back(c);
  return v;
}

// The same idea for the 32 pad buttons: a button number of 32 or -1 cut to 5 bits would land on 0
// or 31, which are both down.
std::vector<int32_t> AllPadButtons() {
  std::vector<int32_t> v;
  for (int32_t n = 0; n < 32; ++n) v.push_back(n);
  return v;
}

TEST_P(DInputConfigTest, MaskFollowsGameIni) {
  const ConfigCase& c = GetParam();
  // Has to be written before Create, which loads the configuration.
  testsupport::WriteFile("game.ini", c.ini);
  // A pad is present in every case, including those that only use keys.
  script().pads_plugged = 1;
  for (int32_t k : c.keys) script().At(0).Down(k);
  for (int32_t n : c.pad) script().At(0).PadButton(n, true);
  Create();
  in.Update();
  EXPECT_EQ(Buttons().held, c.held);
}

// All twelve bits, 0xFFF. Cases that hold every key expect this less the one bit whose code is out
// of range.
const uint16_t kAllBits = INPUT_ANY_DIRECTION | INPUT_ANY_BUTTON;

// The cases cover rebinding, lower-case section and key names, the fixed G and H, and codes out of
// range. With every pad button down the direction bits stay clear, as the pad gives directions
// through its axes, so those cases start from INPUT_ANY_BUTTON.
INSTANTIATE_TEST_SUITE_P(
    Cases, DInputConfigTest,
    ::testing::Values(
        ConfigCase{"space_is_a", "[KEYBOARD]\nBUTTON_A=57\n", {57}, {}, INPUT_A},
        ConfigCase{"z_no_longer_a", "[KEYBOARD]\nBUTTON_A=57\n", {44}, {}, 0},
        ConfigCase{"q_is_left", "[KEYBOARD]\nLEFT=16\nRIGHT=17\n", {16}, {}, INPUT_LEFT},
        ConfigCase{"w_is_right", "[KEYBOARD]\nLEFT=16\nRIGHT=17\n", {17}, {}, INPUT_RIGHT},
        ConfigCase{"cursor_keys_by_default", "", {200, 208, 203, 205}, {}, INPUT_ANY_DIRECTION},
        ConfigCase{"lower_case_names", "[keyboard]\nbutton_b=57\nup=16\n[joystick]\nbutton_c=9\n", {57, 16}, {9},
                   INPUT_B | INPUT_UP | INPUT_C},
        ConfigCase{"g_and_h_are_fixed", "[KEYBOARD]\nBUTTON_G=57\nBUTTON_H=58\n[JOYSTICK]\nBUTTON_G=9\n",
                   {57, 58}, {9}, 0},
        ConfigCase{"g_and_h_fixed_keys", "[KEYBOARD]\nBUTTON_G=57\n", {32, 33}, {6, 7}, INPUT_G | INPUT_H},
        ConfigCase{"pad_rebound", "[JOYSTICK]\nBUTTON_A=10\nBUTTON_F=31\n", {}, {10, 31}, INPUT_A | INPUT_F},
        ConfigCase{"code_minus_1_never_down", "[KEYBOARD]\nBUTTON_A=-1\n", AllKeys(), {},
                   kAllBits & ~INPUT_A},
        ConfigCase{"code_256_never_down", "[KEYBOARD]\nBUTTON_A=256\n", AllKeys(), {}, kAllBits & ~INPUT_A},
        ConfigCase{"code_100000_never_down", "[KEYBOARD]\nUP=100000\n", AllKeys(), {}, kAllBits & ~INPUT_UP},
        ConfigCase{"pad_minus_1_never_down", "[JOYSTICK]\nBUTTON_B=-1\n", {}, AllPadButtons(),
                   INPUT_ANY_BUTTON & ~INPUT_B},
        ConfigCase{"pad_32_never_down", "[JOYSTICK]\nBUTTON_E=32\n", {}, AllPadButtons(),
                   INPUT_ANY_BUTTON & ~INPUT_E}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST_F(DInputTest, LoadKeyConfigPlacesRightAndLeftInMaskOrder) {
  testsupport::WriteFile("game.ini", "[KEYBOARD]\nUP=1\nDOWN=2\nRIGHT=3\nLEFT=4\nBUTTON_A=5\nBUTTON_F=10\n"
                                     "[JOYSTICK]\nBUTTON_A=11\nBUTTON_D=14\n");
  // Works without Create, as it needs only the settings file and no open device.
  EXPECT_EQ(in.LoadKeyConfig(), 1);
  // The mask order is up, down, left, right, so LEFT=4 goes to index 2 and RIGHT=3 to index 3.
  // Entries missing from the file keep their defaults, such as 45 for B.
  const int32_t codes[kInputBitCount] = {1, 2, 4, 3, 5, 45, 46, 47, 30, 10, 32, 33};
  // Indices 0 to 7 stand for buttons A to H, so BUTTON_D=14 lands at index 3 and the others keep
  // their own index.
  const int32_t buttons[8] = {11, 1, 2, 14, 4, 5, 6, 7};
  for (int i = 0; i < kInputBitCount; ++i) EXPECT_EQ(in.key_codes[i], codes[i]) << "bit " << i;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(in.pad_buttons[i], buttons[i]) << "button " << i;
}

// ---- mouse -------------------------------------------------------------------

TEST_F(DInputTest, MouseButtonsAndDeltas) {
  struct Case {
    const char* name;
    const char* ini;
    uint8_t buttons;  // bit i = mouse button i
    uint16_t mask;
  };
  // Left and right always give 0x10 and 0x20. The pad numbers of D and E choose which mouse
  // buttons give 0x40 and 0x80: D is 3 by default, the side button, and E is 4, beyond the four
  // mouse buttons, so all four give 0x70. With BUTTON_E=1 the right button gives 0x20 | 0x80 =
  // 0xA0. A number outside 0 to 3 gives no bit.
  const Case cases[] = {
      {"left", "", 0x1, 0x10},
      {"right", "", 0x2, 0x20},
      {"middle_unbound", "", 0x4, 0},
      {"side_is_0x40_by_default", "", 0x8, 0x40},
      {"all_four_default", "", 0xF, 0x70},
      {"pad_d_2_makes_middle_0x40", "[JOYSTICK]\nBUTTON_D=2\n", 0x4, 0x40},
      {"pad_e_1_doubles_right", "[JOYSTICK]\nBUTTON_E=1\n", 0x2, 0xA0},
      {"pad_d_out_of_range", "[JOYSTICK]\nBUTTON_D=4\n", 0xF, 0x30},
      {"pad_d_negative", "[JOYSTICK]\nBUTTON_D=-1\n", 0xF, 0x30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    in.Release();
    // Clears the previous case's events, so that At(0) again means the first Update of this case.
    Headless().input.Reset();
    // Written even when empty, which replaces the bindings of the case before.
    testsupport::WriteFile("game.ini", c.ini);
    script().At(0).Mouse(7, -3, 240, c.buttons);
    Create(/*mouse_on=*/true);
    EXPECT_EQ(in.Update(), 1);
    int32_t x = 0, y = 0, wheel = 0;
    uint16_t held = 0, pressed = 0, released = 0;
    in.GetMouse(&x, &y, &wheel, &held, &pressed, &released);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, -3);
    EXPECT_EQ(wheel, 240);
    EXPECT_EQ(held, c.mask);
    EXPECT_EQ(pressed, c.mask);
    EXPECT_EQ(released, 0);
    // Motion is per frame; the buttons hold.
    EXPECT_EQ(in.Update(), 1);
    in.GetMouse(&x, &y, &wheel, &held, &pressed, &released);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(wheel, 0);
    EXPECT_EQ(held, c.mask);
    EXPECT_EQ(pressed, 0);
  }
}

TEST_F(DInputTest, LostMouseFrameReportsNoMovement) {
  // The button is down in all four frames, so held stays 0x10 through the error and both losses
  // while the movement drops to 0.
  script().At(0).Mouse(5, 5, 120, 0x1);
  script().At(1).Mouse(6, 6, 120, 0x1).ReadError(Device::Mouse);
  // With no pad plugged in, the keyboard takes frame 2 and the mouse takes frame 3, which is why
  // the 9 scripted for frame 3 is never reported.
  script().At(2).Mouse(8, 8, 0, 0x1).FocusLost().FocusGained();  // keyboard first, then pad, then mouse
  script().At(3).Mouse(9, 9, 0, 0x1);
  Create(/*mouse_on=*/true);
  in.Update();
  EXPECT_EQ(in.mouse_x, 5);
  EXPECT_EQ(in.Update(), 0);  // the error frame
  EXPECT_EQ(in.mouse_x, 0);
  EXPECT_EQ(in.mouse_wheel, 0);
  EXPECT_EQ(Mouse().held, 0x10);
  in.Update();  // keyboard lost
  EXPECT_EQ(in.mouse_x, 0);
  in.Update();  // mouse lost, re-acquired
  EXPECT_EQ(in.mouse_x, 0);
  EXPECT_EQ(in.mouse_y, 0);
  EXPECT_EQ(Mouse().held, 0x10);
  EXPECT_EQ(Mouse().pressed, 0);
}

TEST_F(DInputTest, MouseOffIsNeverAcquiredOrReported) {
  script().At(0).Mouse(5, 5, 120, 0xF).Down(44);
  Create(/*mouse_on=*/false);
  ASSERT_EQ(script().opens.size(), 1u);
  EXPECT_FALSE(script().opens[0].mouse_on);
  for (int f = 0; f < 3; ++f) {
    // With the mouse off its read answers Lost, so Update returns 0 every frame; the result alone
    // does not mean that the keyboard masks are out of date.
    EXPECT_EQ(in.Update(), 0);
    // Start values of 1 show that GetMouse really writes zeros.
    int32_t x = 1, y = 1, wheel = 1;
    uint16_t held = 1;
    in.GetMouse(&x, &y, &wheel, &held, nullptr, nullptr);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(wheel, 0);
    EXPECT_EQ(held, 0);
  }
  EXPECT_EQ(Buttons().held, INPUT_A);  // the keyboard is unaffected
  // A switched-off mouse is treated as lost but never re-acquired, unlike one lost with the focus.
  EXPECT_EQ(script().CountReacquires(Device::Mouse), 0);
  EXPECT_EQ(script().CountReads(Device::Mouse, ReadResult::Lost), 3);
  EXPECT_EQ(Alerts(), 0u);
}

// ---- unplugged and late pads ----------------------------------------------------

TEST_F(DInputTest, UnpluggedPadReleasesOnceAndALatePadWorks) {
  // Removing the pad is not an error. Update still returns 1, the buttons it held are released in
  // that one frame, and a pad attached later starts with clean presses.
  script().pads_plugged = 1;
  script().At(0).PadButton(0, true).Pad(0, -800);  // A and up
  script().At(2).PadRemoved().Mouse(4, 0, 0, 0);
  script().At(4).PadAttached().PadButton(1, true);  // a new pad with B down
  Create(/*mouse_on=*/true);
  in.Update();
  in.Update();
  EXPECT_EQ(Buttons().held, INPUT_A | INPUT_UP);

  EXPECT_EQ(in.Update(), 1);  // frame 2: unplugged
  // Both the button and the axis direction are released, although the script has no release event
  // for either.
  EXPECT_EQ(Buttons().released, INPUT_A | INPUT_UP);
  EXPECT_EQ(Buttons().held, 0);
  EXPECT_EQ(Buttons().pressed, 0);
  EXPECT_EQ(in.mouse_x, 4);  // the mouse is read in the same frame
  EXPECT_FALSE(script().HasPad());

  EXPECT_EQ(in.Update(), 1);  // frame 3: no controller
  EXPECT_EQ(Buttons().held | Buttons().pressed | Buttons().released, 0);

  EXPECT_EQ(in.Update(), 1);  // frame 4: plugged in again
  EXPECT_EQ(Buttons().held, INPUT_B);
  EXPECT_EQ(Buttons().pressed, INPUT_B);

  // Once the pad has been reported gone it is not read again until another is attached.
  EXPECT_EQ(script().CountReads(Device::Pad, ReadResult::Gone), 1);
  EXPECT_EQ(Alerts(), 0u);
  EXPECT_FALSE(testsupport::FileExists("error.txt"));
}

// ---- read failures ---------------------------------------------------------------

TEST_F(DInputTest, ReadErrorIsReportedOnceAndLeavesNoStaleEdges) {
  struct Case {
    Device device;
    const char* message;
  };
  const Case cases[] = {
      {Device::Keyboard, "キーボードの状態の取得に失敗"},
      {Device::Pad, "ジョイスティックの状態の取得に失敗"},
      {Device::Mouse, "マウスの状態の取得に失敗"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Closes the devices of the previous case before its scripted input is reset.
    in.Release();
    Headless().Reset();
    // The log would otherwise still hold the last case's line, and the comparison below expects
    // exactly one.
    std::remove("error.txt");
    // Set after the reset, which returns the scripted devices to their initial state.
    script().pads_plugged = 1;
    // Presses on every device in frame 0; the failure in frame 1.
    script().At(0).Down(44).PadButton(1, true).Mouse(3, 3, 120, 0x2);
    script().At(1).ReadError(c.device).Mouse(3, 3, 120, 0x2);
    Create(/*mouse_on=*/true);
    EXPECT_EQ(in.Update(), 1);
    EXPECT_EQ(Buttons().pressed, INPUT_A | INPUT_B);
    EXPECT_EQ(Mouse().pressed, 0x20);

    EXPECT_EQ(in.Update(), 0);
    const Masks b = Buttons();
    // A failed read keeps the held masks and clears the edges, whichever of the three devices
    // failed; otherwise the presses of frame 0 would be reported twice.
    EXPECT_EQ(b.held, INPUT_A | INPUT_B);
    EXPECT_EQ(b.pressed, 0);
    EXPECT_EQ(b.released, 0);
    EXPECT_EQ(Mouse().pressed, 0);
    // The script moves the mouse by 3 in this frame, yet the motion is 0 even when the keyboard or
    // the pad is the device that failed.
    EXPECT_EQ(in.mouse_x, 0);
    EXPECT_EQ(in.mouse_wheel, 0);

    EXPECT_EQ(in.Update(), 1);  // read again the next frame, without a message
    const auto shown = Headless().dialogs.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.message);
    EXPECT_EQ(testsupport::ReadFile("error.txt"), std::string("Error:-1/FAILED/") + c.message + "\n");
  }
}

// ---- start-up and release -------------------------------------------------------

TEST_F(DInputTest, CreateReportsAFailedOpen) {
  // A failed open must leave no input object behind. The dialog shows the message alone, while the
  // log line puts the status number and name before it.
  script().open_result = plat::Status::Unsupported;
  g_settings.mouse_on = 1;
  EXPECT_EQ(in.Create(), 0);
  EXPECT_EQ(in.input, nullptr);
  const auto shown = Headless().dialogs.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "DirectInput8オブジェクトの作成に失敗");
  EXPECT_EQ(testsupport::ReadFile("error.txt"), "Error:-4/UNSUPPORTED/DirectInput8オブジェクトの作成に失敗\n");
  EXPECT_EQ(in.Update(), 0);
  // The frame counter is still at its start value, so Update returned without reading any device.
  EXPECT_EQ(script().frame(), -1);  // nothing sampled
}

TEST_F(DInputTest, CreateOpensWithMouseOnAndReadsTheConfiguration) {
  testsupport::WriteFile("game.ini", "[KEYBOARD]\nBUTTON_C=57\n");
  script().At(0).Down(57);
  Create(/*mouse_on=*/true);
  ASSERT_EQ(script().opens.size(), 1u);
  EXPECT_TRUE(script().opens[0].mouse_on);
  // Index 6 is the bit of INPUT_C, 0x40.
  EXPECT_EQ(in.key_codes[6], 57);
  in.Update();
  EXPECT_EQ(Buttons().held, INPUT_C);
  EXPECT_EQ(Alerts(), 0u);
}

// Released while a key and a mouse button are still down, to show that the held masks are cleared
// as well as the devices closed.
TEST_F(DInputTest, ReleaseClosesAndRestoresDefaults) {
  testsupport::WriteFile("game.ini", "[KEYBOARD]\nBUTTON_A=57\n[JOYSTICK]\nBUTTON_A=9\n");
  script().At(0).Down(57).Mouse(1, 1, 0, 0x1);
  Create(/*mouse_on=*/true);
  in.Update();
  in.Release();
  EXPECT_EQ(script().closes, 1);
  EXPECT_EQ(in.input, nullptr);
  EXPECT_FALSE(in.mouse_on);
  // The defaults return although game.ini still binds A to 57: index 4 is 44 again.
  const int32_t codes[kInputBitCount] = {200, 208, 203, 205, 44, 45, 46, 47, 30, 31, 32, 33};
  for (int i = 0; i < kInputBitCount; ++i) EXPECT_EQ(in.key_codes[i], codes[i]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(in.pad_buttons[i], i);
  const Masks b = Buttons();
  EXPECT_EQ(b.held | b.pressed | b.released, 0);
  EXPECT_EQ(Mouse().held, 0);
  EXPECT_EQ(in.mouse_x, 0);
  EXPECT_EQ(in.Update(), 0);  // nothing open: nothing read
}

// Each output pointer can be null on its own, and those that are given are still filled.
TEST_F(DInputTest, OutputsMayBeNull) {
  script().At(0).Down(44).Mouse(2, 3, 0, 0x1);
  Create(/*mouse_on=*/true);
  in.Update();
  in.GetButtons(nullptr, nullptr, nullptr);
  in.GetMouse(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  uint16_t pressed = 0;
  in.GetButtons(nullptr, &pressed, nullptr);
  EXPECT_EQ(pressed, INPUT_A);
  int32_t y = 0;
  in.GetMouse(nullptr, &y, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(y, 3);
}

// ReplayData saves these masks as they are, so another value or order would change the meaning of
// recorded files. Bit i is 1 << i, from 0x001 for up to 0x800 for H.
TEST(ButtonMasks, ValuesAreTheReplayFormat) {
  const uint16_t bits[] = {INPUT_UP, INPUT_DOWN, INPUT_LEFT, INPUT_RIGHT, INPUT_A, INPUT_B,
                           INPUT_C,  INPUT_D,    INPUT_E,    INPUT_F,     INPUT_G, INPUT_H};
  for (int i = 0; i < kInputBitCount; ++i) EXPECT_EQ(bits[i], 1u << i);
  EXPECT_EQ(INPUT_ANY_DIRECTION, 0x00f);
  EXPECT_EQ(INPUT_ANY_BUTTON, 0xff0);
}

}  // namespace
