/*
 * Gives each test its own current directory. SetUp resets the headless platform, remembers the old
 * directory and enters a new one; TearDown goes back before it deletes anything. The file helpers
 * resolve relative paths against that folder.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/headless_env.h"

namespace testsupport {

void TempDirTest::SetUp() {
  Headless().Reset();
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) previous_ = cwd;
  std::string templ = (std::filesystem::temp_directory_path() / "vostrel-test-XXXXXX").string();
  // mkdtemp replaces the X's inside templ itself, so the real name is known only after this call.
  ASSERT_NE(mkdtemp(templ.data()), nullptr) << "cannot make a temporary folder";
  dir_ = templ;
  ASSERT_EQ(chdir(dir_.c_str()), 0);
}

void TempDirTest::TearDown() {
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) std::perror("chdir");
  // Empty when SetUp stopped before the folder was made, so there is nothing to remove.
  if (dir_.empty()) return;
  if (HasFailure()) {
    std::fprintf(stderr, "test folder kept: %s\n", dir_.c_str());
  } else {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing.
    std::filesystem::remove_all(dir_, ec);
  }
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace testsupport
