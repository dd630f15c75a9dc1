#pragma once
// game.ini: the one list of every key the game reads, its type and default,
// and the process-wide values read at start-up and set-up. Integer keys read
// as GetPrivateProfileInt did; "byte" keys keep the low byte (256 reads 0).
#include <cstdint>
#include <string>

#include "platform/ini_file.h"

// Values read once and then used by the engine and the game.
struct GameSettings {
  // [GAME], read by the shell at start-up
  int32_t window_mode = 0;     // nonzero: windowed; 0: full screen
  int32_t width = 640;         // back buffer and client size
  int32_t height = 480;
  uint8_t t_and_l = 1;         // "T&L": try hardware vertex processing first
  int32_t pos_x = 80;          // outer window corner (both 0 when either is negative)
  int32_t pos_y = 50;
  int8_t wireframe = 0;        // nonzero: wireframe fill; written back as a signed byte
  uint8_t frame_wait = 1;      // nonzero: every frame lasts at least 17 ms
  uint8_t mouse_on = 0;        // nonzero: the mouse is read and steers the camera
  uint8_t ghost_yajirusi = 0;  // nonzero: an arrow (yajirusi) over the time-attack ghost
  uint8_t ta_ghost_type = 1;   // time-attack ghost: 0 server record, 1 own best, 2 none
  uint8_t snow_fall = 1;       // 0: no stage ever snows
  // [GAME], read by the game set-up
  uint8_t near_plane_ok = 0;   // nonzero: stage near planes 0.01 instead of 1.0
  uint8_t goal_yajirusi = 0;   // nonzero: an arrow toward the goal over the player
  uint8_t fog_on = 1;          // nonzero: linear fog (cleared when the device has none)
  uint8_t draw_score = 0;      // nonzero: the heads-up display shows the score
  // [GAME], read at device creation
  int32_t adapter = 0;         // display ordinal
  int32_t color = 23;          // full-screen back-buffer format number (23 = R5G6B5)
};
extern GameSettings g_settings;

// Key configuration of [KEYBOARD] and [JOYSTICK].
struct KeyConfig {
  int32_t up = 200, down = 208, right = 205, left = 203;  // keyboard key codes
  int32_t key_button[6] = {44, 45, 46, 47, 30, 31};        // BUTTON_A..F
  int32_t pad_button[6] = {0, 1, 2, 3, 4, 5};              // controller button numbers
};

// The settings path: the current directory + "/game.ini" (built once, at
// start-up; "game.ini" when the directory cannot be read).
void BuildSettingsPath();
const std::string& SettingsPath();
plat::IniFile GameIni();  // the settings file at that path; any thread

// GetPrivateProfileInt on the settings file, and its low byte.
int32_t ProfileInt(const char* section, const char* key, int32_t def);
uint8_t ProfileByte(const char* section, const char* key, uint8_t def);

void ReadStartupSettings();  // [GAME] keys of the start-up, into g_settings
void ReadSetupSettings();    // NEAR_PLANE_OK, GOAL_YAJIRUSI, FOG_ON, DRAW_SCORE
void ReadDeviceSettings();   // ADAPTER, COLOR
KeyConfig ReadKeyConfig();
int32_t ReadFrameSkip();       // FRAMESKIP, default 0
int32_t ReadDefReplaySize();   // DEF_REPLAY_SIZE, default 36000
std::string ReadCreatorName(); // CREATOR_NAME, default " ", at most 255 bytes
int32_t ReadSeVolume();        // SE_VOLUME (1/100 dB), default 0
int32_t ReadBgmVolume();       // BGM_VOLUME (1/100 dB), default 0

// The write-back on closing the window: POSX/POSY (only when windowed and the
// position is known), WINDOW_MODE as 1 or 0, WIREFRAME as read. Returns 1 when
// every key was written.
int WriteBackWindowSettings(bool windowed, bool have_position, int x, int y);
