/*
 * Locates game.ini and reads the game's options from it, some into g_settings for the rest of the
 * program and some handed straight back to the caller. Reads go through GameIni, which makes a new
 * IniFile on the current path, so BuildSettingsPath has to run first for the start directory to
 * count. WriteBackWindowSettings stores the window state in the same file.
 */
#include "engine/settings.h"

#include <cstdio>
#include <string>

#include "platform/platform.h"

GameSettings g_settings;

namespace {
std::string g_settings_path = "game.ini";
constexpr const char* kGame = "GAME";
}  // namespace

// The directory is taken at the moment of the call, so a later change of the current directory
// does not move the settings file.
void BuildSettingsPath() {
  const std::string dir = plat::Installed().files->CurrentDir();
  g_settings_path = dir.empty() ? std::string("game.ini") : dir + "/game.ini";
}

const std::string& SettingsPath() { return g_settings_path; }

plat::IniFile GameIni() { return plat::IniFile(*plat::Installed().files, g_settings_path); }

int32_t ProfileInt(const char* section, const char* key, int32_t def) { return GameIni().GetInt(section, key, def); }

uint8_t ProfileByte(const char* section, const char* key, uint8_t def) {
  // Out-of-range numbers wrap instead of being clamped: 257 gives 1 and -1 gives 255.
  return static_cast<uint8_t>(ProfileInt(section, key, def) & 0xFF);
}

void ReadStartupSettings() {
  GameSettings& s = g_settings;
  s.window_mode = ProfileInt(kGame, "WINDOW_MODE", 0);
  s.width = ProfileInt(kGame, "WIDTH", 640);
  s.height = ProfileInt(kGame, "HEIGHT", 480);
  s.t_and_l = ProfileByte(kGame, "T&L", 1);
  s.pos_x = ProfileInt(kGame, "POSX", 80);
  s.pos_y = ProfileInt(kGame, "POSY", 50);
  // The signed cast turns 255 into -1. The write-back then stores -1, whose low byte reads as 255
  // again, so the setting survives the round trip.
  s.wireframe = static_cast<int8_t>(ProfileByte(kGame, "WIREFRAME", 0));
  s.frame_wait = ProfileByte(kGame, "FRAMEWAIT", 1);
  s.mouse_on = ProfileByte(kGame, "MOUSE_ON", 0);
  s.ghost_yajirusi = ProfileByte(kGame, "GHOST_YAJIRUSI", 0);
  s.ta_ghost_type = ProfileByte(kGame, "TA_GHOST_TYPE", 1);
  s.snow_fall = ProfileByte(kGame, "SNOW_FALL", 1);
  // A window left minimised is written back at -32000: start it in the corner.
  if (s.pos_x < 0 || s.pos_y < 0) {
    s.pos_x = 0;
    s.pos_y = 0;
  }
}

void ReadSetupSettings() {
  GameSettings& s = g_settings;
  s.near_plane_ok = ProfileByte(kGame, "NEAR_PLANE_OK", 0);
  s.goal_yajirusi = ProfileByte(kGame, "GOAL_YAJIRUSI", 0);
  // SetupFog clears this flag when the device has no fog, so reading the settings again after that
  // can switch it back on.
  s.fog_on = ProfileByte(kGame, "FOG_ON", 1);
  s.draw_score = ProfileByte(kGame, "DRAW_SCORE", 0);
}

void ReadDeviceSettings() {
  g_settings.adapter = ProfileInt(kGame, "ADAPTER", 0);
  g_settings.color = ProfileInt(kGame, "COLOR", 23);
}

KeyConfig ReadKeyConfig() {
  KeyConfig k;
  const plat::IniFile ini = GameIni();
  // The field's own initialiser is passed as the fallback, so the defaults live only in KeyConfig.
  k.up = ini.GetInt("KEYBOARD", "UP", k.up);
  k.down = ini.GetInt("KEYBOARD", "DOWN", k.down);
  k.right = ini.GetInt("KEYBOARD", "RIGHT", k.right);
  k.left = ini.GetInt("KEYBOARD", "LEFT", k.left);
  static const char* const kButtons[6] = {"BUTTON_A", "BUTTON_B", "BUTTON_C", "BUTTON_D", "BUTTON_E", "BUTTON_F"};
  for (int i = 0; i < 6; ++i) {
    k.key_button[i] = ini.GetInt("KEYBOARD", kButtons[i], k.key_button[i]);
    k.pad_button[i] = ini.GetInt("JOYSTICK", kButtons[i], k.pad_button[i]);
  }
  return k;
}

// This reader and the four below keep nothing in g_settings; each call reads the file again.
int32_t ReadFrameSkip() { return ProfileInt(kGame, "FRAMESKIP", 0); }
int32_t ReadDefReplaySize() { return ProfileInt(kGame, "DEF_REPLAY_SIZE", 36000); }
std::string ReadCreatorName() { return GameIni().GetString(kGame, "CREATOR_NAME", " ", 255); }
int32_t ReadSeVolume() { return ProfileInt(kGame, "SE_VOLUME", 0); }
int32_t ReadBgmVolume() { return ProfileInt(kGame, "BGM_VOLUME", 0); }

int WriteBackWindowSettings(bool windowed, bool have_position, int x, int y) {
  plat::IniFile ini = GameIni();
  bool ok = true;
  auto put = [&](const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    // The write stands before "&& ok", so an earlier failure does not skip the later keys but
    // still makes the result 0.
    ok = ini.SetString(kGame, key, text) == plat::Status::Ok && ok;
  };
  if (windowed && have_position) {
    put("POSX", x);
    put("POSY", y);
  }
  put("WINDOW_MODE", windowed ? 1 : 0);
  put("WIREFRAME", g_settings.wireframe);
  return ok ? 1 : 0;
}
