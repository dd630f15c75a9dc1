#pragma once
// Saves the last completed frame as a 24-bit BMP in the folder "screenshot",
// under the first free name "screenshot00.bmp" .. "screenshot99.bmp".
#include <string>

// The bare file name of the most recent attempt, set before the file is
// created; "" after an attempt that found all 100 names taken.
extern std::string g_last_screenshot_name;

// 1: saved. 0: reported (all names taken, the frame unreadable, the file not
// created or not completely written); no partial file is left behind.
int ScreenShot();
