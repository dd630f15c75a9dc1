#pragma once
// The program's entry point and its one window: reads the window settings,
// opens the window, starts the subsystems in order, runs the current scene
// once per pass of the message loop, writes the window settings back on close
// and shuts the subsystems down in order.
#include "platform/window.h"

// Runs the game on the installed platform. 0 after a normal end; 1 when the
// start-up failed (the failing step has reported why, except the window).
int VostrelMain();

// The message loop: each pass shows the boxes queued by worker threads,
// handles at most one window event and, while active, runs the current scene
// once. Ends on Quit or when the scene's Run returns 0.
void MainLoop();

// Handles one window event (the window procedure).
void WindowProc(const plat::Event& event);

// 1 while the application is active; 0 after focus loss, Escape or close.
extern int g_active;
