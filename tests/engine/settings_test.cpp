// game.ini: defaults, how values are taken, and the write-back on close.
#include <gtest/gtest.h>

#include <string>

#include "engine/settings.h"
#include "support/headless_env.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Reads game.ini from a temporary folder into g_settings or into return values, and checks the
// text written back on close. The path is built once and then kept, so SetUp calls
// BuildSettingsPath only after the base class has made the folder. The settings are global and are
// reset for each test, because a value from an earlier test could pass for a default.
class SettingsTest : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    g_settings = GameSettings{};
    BuildSettingsPath();
  }
};

TEST_F(SettingsTest, PathIsTheCurrentFolder) {
  EXPECT_EQ(SettingsPath(), dir() + "/game.ini");
  testsupport::Headless().files.FailCurrentDir(true);
  BuildSettingsPath();
  // When the current folder cannot be found, the bare file name remains, which still resolves
  // relative to wherever the program runs.
  EXPECT_EQ(SettingsPath(), "game.ini");
}

TEST_F(SettingsTest, MissingFileGivesEveryDefault) {
  g_settings.width = 1;  // overwritten by the reads
  ReadStartupSettings();
  ReadSetupSettings();
  ReadDeviceSettings();
  const GameSettings& s = g_settings;
  EXPECT_EQ(s.window_mode, 0);
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 480);
  EXPECT_EQ(s.t_and_l, 1);
  EXPECT_EQ(s.pos_x, 80);
  EXPECT_EQ(s.pos_y, 50);
  EXPECT_EQ(s.wireframe, 0);
  EXPECT_EQ(s.frame_wait, 1);
  EXPECT_EQ(s.mouse_on, 0);
  EXPECT_EQ(s.ghost_yajirusi, 0);
  EXPECT_EQ(s.ta_ghost_type, 1);
  EXPECT_EQ(s.snow_fall, 1);
  EXPECT_EQ(s.near_plane_ok, 0);
  EXPECT_EQ(s.goal_yajirusi, 0);
  EXPECT_EQ(s.fog_on, 1);
  EXPECT_EQ(s.draw_score, 0);
  EXPECT_EQ(s.adapter, 0);
  EXPECT_EQ(s.color, 23);
  EXPECT_EQ(ReadFrameSkip(), 0);
  EXPECT_EQ(ReadDefReplaySize(), 36000);
  EXPECT_EQ(ReadCreatorName(), " ");
  EXPECT_EQ(ReadSeVolume(), 0);
  EXPECT_EQ(ReadBgmVolume(), 0);
  const KeyConfig k = ReadKeyConfig();
  EXPECT_EQ(k.up, 200);
  EXPECT_EQ(k.down, 208);
  EXPECT_EQ(k.right, 205);
  EXPECT_EQ(k.left, 203);
  // A missing file gives the pad buttons their own index, 0 to 5, while the keyboard has a
  // separate code for each button.
  const int keys[6] = {44, 45, 46, 47, 30, 31};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(k.key_button[i], keys[i]);
    EXPECT_EQ(k.pad_button[i], i);
  }
  EXPECT_FALSE(testsupport::FileExists("game.ini"));  // reading creates nothing
}

TEST_F(SettingsTest, HowValuesAreTaken) {
  // Flags keep only the signed low byte: 256 gives 0, 257 gives 1 and 255 gives -1. Numbers are
  // read up to the first character that does not fit, so 800px is 800 and abc is 0.
  WriteFile("game.ini",
            "[game]\r\n"
            "window_mode=5\r\n"
            "FOG_ON=256\r\n"
            "SNOW_FALL=257\r\n"
            "WIREFRAME=255\r\n"
            "FRAMEWAIT=abc\r\n"
            "WIDTH=800px\r\n"
            "POSX=-10\r\n"
            "POSY=300\r\n"
            "FRAMESKIP=2\r\n"
            "CREATOR_NAME=ゆき\r\n"
            "BGM_VOLUME=-1200\r\n"
            "[KEYBOARD]\r\n"
            "button_c=57\r\n"
            "[JOYSTICK]\r\n"
            "BUTTON_F=9\r\n");
  ReadStartupSettings();
  ReadSetupSettings();
  EXPECT_EQ(g_settings.window_mode, 5);  // case does not matter
  EXPECT_EQ(g_settings.fog_on, 0);       // low byte of 256
  EXPECT_EQ(g_settings.snow_fall, 1);    // low byte of 257
  EXPECT_EQ(g_settings.wireframe, -1);   // signed low byte
  EXPECT_EQ(g_settings.frame_wait, 0);   // text that is no number
  EXPECT_EQ(g_settings.width, 800);
  EXPECT_EQ(g_settings.pos_x, 0);  // one negative coordinate resets both
  EXPECT_EQ(g_settings.pos_y, 0);
  EXPECT_EQ(ReadFrameSkip(), 2);
  EXPECT_EQ(ReadCreatorName(), "ゆき");
  EXPECT_EQ(ReadBgmVolume(), -1200);
  const KeyConfig k = ReadKeyConfig();
  // button_c is index 2 and BUTTON_F index 5. Buttons the file does not name keep their defaults,
  // as index 0 shows with 44.
  EXPECT_EQ(k.key_button[2], 57);
  EXPECT_EQ(k.key_button[0], 44);
  EXPECT_EQ(k.pad_button[5], 9);
}

TEST_F(SettingsTest, MinimisedWindowPositionStartsInTheCorner) {
  // Windows reports a minimised window at -32000, and starting there would put the window out of
  // sight.
  WriteFile("game.ini", "[GAME]\nPOSX=-32000\nPOSY=-32000\n");
  ReadStartupSettings();
  EXPECT_EQ(g_settings.pos_x, 0);
  EXPECT_EQ(g_settings.pos_y, 0);
}

TEST_F(SettingsTest, WriteBack) {
  struct Case {
    const char* name;
    const char* before;
    bool windowed;
    bool have_position;
    const char* after;
  };
  // A key that exists is replaced in place, a missing one is added at the end of its section, and
  // comments and the file's own line endings survive. A position is written only when windowed and
  // known. Negative values such as POSY=-4 are written as they are.
  const Case cases[] = {
      {"windowed, new file", nullptr, true, true, "[GAME]\r\nPOSX=120\r\nPOSY=-4\r\nWINDOW_MODE=1\r\nWIREFRAME=-1\r\n"},
      {"full screen leaves the position", "[GAME]\nPOSX=7\nPOSY=8\nWINDOW_MODE=0\n", false, true,
       "[GAME]\nPOSX=7\nPOSY=8\nWINDOW_MODE=0\nWIREFRAME=-1\n"},
      {"windowed without a known position", "; mine\n[GAME]\nWINDOW_MODE=5\n", true, false,
       "; mine\n[GAME]\nWINDOW_MODE=1\nWIREFRAME=-1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing first makes the null case a truly new file; the result is ignored because there may
    // be nothing to remove.
    std::remove("game.ini");
    if (c.before) WriteFile("game.ini", c.before);
    g_settings.wireframe = -1;
    EXPECT_EQ(WriteBackWindowSettings(c.windowed, c.have_position, 120, -4), 1);
    EXPECT_EQ(ReadFile("game.ini"), c.after);
  }
}

TEST_F(SettingsTest, FailedWriteBackKeepsTheFile) {
  const std::string before = "[GAME]\r\nWINDOW_MODE=0\r\n";
  WriteFile("game.ini", before);
  // Failing the rename leaves the old text intact only if the new text is prepared in another file
  // and game.ini is replaced as the last step.
  testsupport::Headless().files.FailRename("*game.ini*");
  EXPECT_EQ(WriteBackWindowSettings(true, true, 1, 2), 0);
  EXPECT_EQ(ReadFile("game.ini"), before);
}

}  // namespace
