#pragma once
// The fixture of the tests that load the stage tree: the global tree starts
// every test empty and is released again when the test ends, so no stage or
// leaf object list outlives it.
#include <gtest/gtest.h>

#include "engine/bsp_tree.h"
#include "support/temp_dir.h"

namespace testsupport {

class BspTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    g_bsp.Release();
  }
  void TearDown() override {
    g_bsp.Release();
    TempDirTest::TearDown();
  }
};

}  // namespace testsupport
