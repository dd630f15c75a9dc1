#pragma once
// Every test runs in a fresh temporary folder: the game reads and writes paths
// relative to the current directory. The folder is removed when the test
// passed and kept (its path printed) when it failed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;     // resets the headless platform, makes and enters the folder
  void TearDown() override;  // leaves it; removes it unless the test failed

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string previous_;
};

// Small file helpers for fixtures, relative to the current directory.
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);  // "" when missing
bool FileExists(const std::string& path);

}  // namespace testsupport
