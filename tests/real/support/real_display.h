#pragma once
// The tests of the real backend need a display (Xvfb in CI). A test that needs
// one derives its fixture from DisplayTest: without a display it is skipped,
// and the process then ends with 77, which CTest reports as skipped. Tests of
// plain logic run everywhere.
#include <gtest/gtest.h>

namespace testreal {

// true when SDL's video subsystem can start (checked once per process).
bool HaveDisplay();
// true after a test was skipped for want of a display.
bool SkippedForDisplay();
void NoteSkippedForDisplay();

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) {
      NoteSkippedForDisplay();
      GTEST_SKIP() << "no display: SDL video cannot start";
    }
  }
};

}  // namespace testreal
