// Button mask bits shared by input, game, stage and replays.
//
// A mask holds twelve bits in a uint16_t: the four directions, then the
// eight buttons A..H. Replays store these masks, so the values are part of
// a file format and must never change.
#pragma once

#include <cstdint>

inline constexpr uint16_t INPUT_UP = 0x001;
inline constexpr uint16_t INPUT_DOWN = 0x002;
inline constexpr uint16_t INPUT_LEFT = 0x004;
inline constexpr uint16_t INPUT_RIGHT = 0x008;
inline constexpr uint16_t INPUT_A = 0x010;
inline constexpr uint16_t INPUT_B = 0x020;
inline constexpr uint16_t INPUT_C = 0x040;
inline constexpr uint16_t INPUT_D = 0x080;
inline constexpr uint16_t INPUT_E = 0x100;
inline constexpr uint16_t INPUT_F = 0x200;
inline constexpr uint16_t INPUT_G = 0x400;
inline constexpr uint16_t INPUT_H = 0x800;

inline constexpr uint16_t INPUT_ANY_DIRECTION = 0x00f;
inline constexpr uint16_t INPUT_ANY_BUTTON = 0xff0;

// Number of mask bits in use; bit i is (1 << i).
inline constexpr int kInputBitCount = 12;
