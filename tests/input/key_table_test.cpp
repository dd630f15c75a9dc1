// The real backend's key table and axis scale, checked without SDL.
#include "platform/input_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using plat::Scancode;
using S = plat::Scancode;

// The code is a plain int, so the loops that add runs of keys can compute it and no value wraps on
// its way into the lookup.
struct Row {
  int code;
  Scancode scancode;
};

// Written out independently of the table under test.
std::vector<Row> ExpectedRows() {
  // These are the codes that follow no run; the loops below append the rest. A code may stand here
  // or in a run but not twice, because EveryRowReadsItsKey compares the length of this vector with
  // the number of distinct codes in the table. With the runs it comes to 138 rows, and the 118
  // codes of UnmappedCodes make up the 256.
  std::vector<Row> rows = {
      {1, S::Escape},        {12, S::Minus},       {13, S::Equals},         {14, S::Backspace},
      {15, S::Tab},          {26, S::LeftBracket}, {27, S::RightBracket},   {28, S::Return},
      {29, S::LCtrl},        {39, S::Semicolon},   {40, S::Apostrophe},     {41, S::Grave},
      {42, S::LShift},       {43, S::Backslash},   {51, S::Comma},          {52, S::Period},
      {53, S::Slash},        {54, S::RShift},      {55, S::KpMultiply},     {56, S::LAlt},
      {57, S::Space},        {58, S::CapsLock},    {69, S::NumLockClear},   {70, S::ScrollLock},
      {71, S::Kp7},          {72, S::Kp8},         {73, S::Kp9},            {74, S::KpMinus},
      {75, S::Kp4},          {76, S::Kp5},         {77, S::Kp6},            {78, S::KpPlus},
      {79, S::Kp1},          {80, S::Kp2},         {81, S::Kp3},            {82, S::Kp0},
      {83, S::KpPeriod},     {86, S::NonUsBackslash}, {87, S::F11},         {88, S::F12},
      {100, S::F13},         {101, S::F14},        {102, S::F15},           {112, S::International2},
      {115, S::International1}, {121, S::International4}, {123, S::International5},
      {125, S::International3}, {141, S::KpEquals}, {156, S::KpEnter},     {157, S::RCtrl},
      {179, S::KpComma},     {181, S::KpDivide},   {183, S::PrintScreen},   {184, S::RAlt},
      {197, S::Pause},       {199, S::Home},       {200, S::Up},            {201, S::PageUp},
      {203, S::Left},        {205, S::Right},      {207, S::End},           {208, S::Down},
      {209, S::PageDown},    {210, S::Insert},     {211, S::Delete},        {219, S::LGui},
      {220, S::RGui},        {221, S::Application},
      // Japanese-layout aliases
      {144, S::Equals},      {145, S::LeftBracket}, {146, S::Apostrophe},   {148, S::Grave},
      // media, power and browser keys
      {153, S::AudioNext},   {160, S::AudioMute},  {161, S::Calculator},    {162, S::AudioPlay},
      {164, S::AudioStop},   {174, S::VolumeDown}, {176, S::VolumeUp},      {178, S::AcHome},
      {222, S::Power},       {223, S::Sleep},      {229, S::AcSearch},      {230, S::AcBookmarks},
      {231, S::AcRefresh},   {232, S::AcStop},     {233, S::AcForward},     {234, S::AcBack},
      {235, S::Computer},    {236, S::Mail},       {237, S::MediaSelect},
  };
  // Runs of the main block.
  const Scancode digits[] = {S::Num1, S::Num2, S::Num3, S::Num4, S::Num5, S::Num6, S::Num7, S::Num8, S::Num9, S::Num0};
  // Num0 stands last because its code follows that of Num9: i = 8 gives code 10 and i = 9 gives
  // code 11. Code 12 is Minus in the list above.
  for (int i = 0; i < 10; ++i) rows.push_back({2 + i, digits[i]});
  const Scancode qwerty[] = {S::Q, S::W, S::E, S::R, S::T, S::Y, S::U, S::I, S::O, S::P};
  for (int i = 0; i < 10; ++i) rows.push_back({16 + i, qwerty[i]});
  const Scancode asdf[] = {S::A, S::S, S::D, S::F, S::G, S::H, S::J, S::K, S::L};
  // This run has nine keys, not ten: it ends with L at 38, and 39 is already listed as Semicolon.
  for (int i = 0; i < 9; ++i) rows.push_back({30 + i, asdf[i]});
  const Scancode zxcv[] = {S::Z, S::X, S::C, S::V, S::B, S::N, S::M};
  for (int i = 0; i < 7; ++i) rows.push_back({44 + i, zxcv[i]});
  // Counting up from F1 relies on F1 to F10 being consecutive in Scancode. The codes are 59 to 68;
  // F11 and F12 are listed by hand because theirs, 87 and 88, lie apart from this run.
  for (int i = 0; i < 10; ++i) rows.push_back({59 + i, static_cast<Scancode>(static_cast<int>(S::F1) + i)});
  return rows;
}

// Codes that read as never down: 0, 84, 85, 89-99, 103-111, 113, 114,
// 116-120, 122, 124, 126-140, 142, 143, 147, 149-152, 154, 155, 158, 159, 163,
// 165-173, 175, 177, 180, 182, 185-196, 198, 202, 204, 206, 212-218, 224-228,
// 238-255.
std::vector<int> UnmappedCodes() {
  // Both ends of a pair belong to the run, so a lone code is written twice, as in {122, 122}, and
  // {84, 85} yields two codes.
  const std::pair<int, int> runs[] = {
      {0, 0},     {84, 85},   {89, 99},   {103, 111}, {113, 114}, {116, 120}, {122, 122}, {124, 124},
      {126, 140}, {142, 143}, {147, 147}, {149, 152}, {154, 155}, {158, 159}, {163, 163}, {165, 173},
      {175, 175}, {177, 177}, {180, 180}, {182, 182}, {185, 196}, {198, 198}, {202, 202}, {204, 204},
      {206, 206}, {212, 218}, {224, 228}, {238, 255},
  };
  std::vector<int> codes;
  for (const auto& [from, to] : runs) {
    for (int c = from; c <= to; ++c) codes.push_back(c);
  }
  return codes;
}

// The lookups prove that no expected row is missing or wrong, but they would not notice an extra
// row in the table. The walk over KeyCodeRows and the final size comparison cover that.
TEST(KeyTable, EveryRowReadsItsKey) {
  const std::vector<Row> rows = ExpectedRows();
  for (const Row& r : rows) {
    EXPECT_EQ(plat::ScancodeOfKeyCode(r.code), r.scancode) << "code " << r.code;
  }
  // The table holds exactly these rows.
  std::map<int, Scancode> table;
  for (const plat::KeyCodeRow& r : plat::KeyCodeRows()) {
    // emplace reports false when the code is already present. Without this check the map would
    // merge a repeated row and the size below could still match.
    EXPECT_TRUE(table.emplace(r.code, r.scancode).second) << "code " << int(r.code) << " twice";
  }
  EXPECT_EQ(table.size(), rows.size());
}

// Compares the two lists of this test with each other and never asks the real table. It keeps both
// complete, so that a code forgotten in one of them cannot slip past the other tests.
TEST(KeyTable, EveryCodeIsMappedOrListedAsUnmapped) {
  std::set<int> mapped, unmapped;
  for (const Row& r : ExpectedRows()) mapped.insert(r.code);
  for (int c : UnmappedCodes()) unmapped.insert(c);
  for (int c = 0; c < 256; ++c) {
    // A set counts a code as 0 or 1, so the sum is 0 for a code in neither list; a code in both is
    // caught by the next check.
    EXPECT_NE(mapped.count(c) + unmapped.count(c), 0u) << "code " << c << " is in neither list";
    EXPECT_FALSE(mapped.count(c) && unmapped.count(c)) << "code " << c << " is in both lists";
  }
}

// Turns the lookup around, from key to codes, and keeps the keys reached by more than one code.
// Codes are visited in ascending order, so each expected pair must be written with the lower code
// first, as in {13, 144}.
TEST(KeyTable, OnlyTheJapaneseAliasesShareAKey) {
  std::map<Scancode, std::vector<int>> by_key;
  for (int c = 0; c < 256; ++c) {
    const Scancode s = plat::ScancodeOfKeyCode(c);
    // Without skipping None, all the unmapped codes would gather under it and show up as one more
    // shared key.
    if (s != S::None) by_key[s].push_back(c);
  }
  const std::map<Scancode, std::vector<int>> shared_want = {
      {S::Equals, {13, 144}}, {S::LeftBracket, {26, 145}}, {S::Apostrophe, {40, 146}}, {S::Grave, {41, 148}}};
  std::map<Scancode, std::vector<int>> shared;
  for (const auto& [key, codes] : by_key) {
    if (codes.size() > 1) shared[key] = codes;
  }
  EXPECT_EQ(shared, shared_want);
}

TEST(KeyTable, FillKeyStateFromAScanCodeArray) {
  // Every key down: exactly the mapped codes read 0x80.
  std::vector<uint8_t> all(512, 1);
  plat::KeyState keys;
  plat::FillKeyState(all.data(), static_cast<int>(all.size()), keys);
  for (int c : UnmappedCodes()) EXPECT_EQ(keys.key[c], 0) << "code " << c;
  for (const Row& r : ExpectedRows()) EXPECT_EQ(keys.key[r.code], 0x80) << "code " << r.code;

  // One key down sets its code and its alias; a key beyond the array is up.
  std::vector<uint8_t> one(512, 0);
  one[static_cast<size_t>(S::Equals)] = 1;
  one[static_cast<size_t>(S::Sleep)] = 1;
  // The count equals the index of Sleep, so the last entry in reach is the one before it. Code 223
  // must therefore read 0 although its entry is 1. The same KeyState is reused after the all-down
  // call, so this also proves that old 0x80 values are overwritten.
  plat::FillKeyState(one.data(), static_cast<int>(S::Sleep), keys);  // Sleep lies outside `count`
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(keys.key[c], (c == 13 || c == 144) ? 0x80 : 0) << "code " << c;
  }

  // Codes 13 and 144 are still down from the call before, so an empty array has to clear the state
  // and not leave it alone.
  plat::FillKeyState(nullptr, 0, keys);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(keys.key[c], 0);
}

TEST(KeyTable, CodesOutsideTheRangeHaveNoKey) {
  for (int32_t c : {-1, 256, 100000, -100000}) EXPECT_EQ(plat::ScancodeOfKeyCode(c), S::None) << c;
}

TEST(PadAxis, ScaledTowardZeroAndClamped) {
  struct Case {
    int32_t raw, scaled;
  };
  // The values fit raw * 1000 / 32767 with the fraction dropped: 16416 gives 500.99 and so 500,
  // while 16417 gives 501.02 and so 501. Dividing by 32768 would turn 32767 into 999. The raw
  // values of 100000 either way show the clamp.
  const Case cases[] = {{0, 0},         {-32768, -1000}, {32767, 1000},  {16416, 500},   {16417, 501},
                        {-16416, -500}, {-16417, -501},  {1, 0},         {-1, 0},        {32, 0},
                        {33, 1},        {100000, 1000},  {-100000, -1000}};
  for (const Case& c : cases) EXPECT_EQ(plat::ScalePadAxis(c.raw), c.scaled) << "raw " << c.raw;
}

}  // namespace
