#pragma once
// The third start-up step and its counterpart at exit.

// Reads NEAR_PLANE_OK, GOAL_YAJIRUSI, FOG_ON and DRAW_SCORE, seeds the random
// numbers with the current time, opens the input devices, applies the render
// set-up and loads the shared scene resources. 1: done; 0: the failing step
// has reported why and the program ends.
int GameInit();
// Releases what GameInit opened.
void GameRelease();
