#pragma once
// Saves that fail: faults injected into the headless files one at a time,
// and, in a death-test child, a cap on file sizes that makes a real write
// fail the way a full disk does (root ignores permissions, so a refused
// write cannot be had otherwise).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <span>
#include <string>

#include "support/headless_env.h"

namespace testsupport {

// A fault set up in the headless files before a save, and the message the
// save that meets it shows.
struct SaveFault {
  const char* name;
  std::function<void()> fault;
  const char* message;
};

// For each fault, on otherwise sound files: `save` returns 0, the fault's
// message is shown once more, and `expect_kept` finds nothing harmed.
inline void ExpectEveryFaultFailsTheSave(std::span<const SaveFault> faults, const std::function<int()>& save,
                                         const std::function<void()>& expect_kept) {
  for (const SaveFault& c : faults) {
    SCOPED_TRACE(c.name);
    Headless().files.Reset();
    c.fault();
    const int before = TimesShown(c.message);
    EXPECT_EQ(save(), 0);
    EXPECT_EQ(TimesShown(c.message), before + 1);
    expect_kept();
  }
}

// In the child: ignores SIGXFSZ (a write past the cap then fails with EFBIG
// instead of ending the process), caps file sizes at `bytes` and runs
// `save`; exits 0 when the save failed with `message` shown once, 1 otherwise.
[[noreturn]] inline void SaveUnderFileSizeLimit(rlim_t bytes, const std::function<int()>& save,
                                                const std::string& message) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
  const int result = save();
  const bool reported = TimesShown(message) == 1;
  _exit(result == 0 && reported ? 0 : 1);
}

}  // namespace testsupport
