#pragma once
// The four global scenes and the scene table.

// Fills the scene table with the four scenes, makes the logo current and
// initialises it. 1 when the logo started.
int InitSceneTable();
