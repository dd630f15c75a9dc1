#pragma once
// The set-up every libFuzzer harness shares: one headless platform for the
// whole run, installed at start, a scratch folder for the files the inputs
// become, and the check that ends the run when it fails.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless/headless_platform.h"

namespace fuzzharness {

// The run's platform: made on first use, never destroyed, so that it
// outlives every object a harness keeps in a static.
inline plat::headless::HeadlessPlatform& Platform() {
  static plat::headless::HeadlessPlatform platform;
  return platform;
}

// Ends the run (libFuzzer keeps the input) when a check fails.
inline void Require(bool ok) {
  if (!ok) std::abort();
}

// Makes this thread the main thread and installs the run's platform.
inline void InstallPlatform() {
  plat::headless::SetMainThread();
  Platform().Install();
}

// Makes a fresh folder "<tag>-fuzz-XXXXXX" inside the current one (the run's
// work folder, which fuzz/run.sh removes) and makes it the current folder;
// the run ends when it cannot.
inline void EnterScratchFolder(const char* tag) {
  std::string folder = std::string(tag) + "-fuzz-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) {
    std::perror((std::string(tag) + "_fuzz: scratch folder").c_str());
    std::abort();
  }
}

// InstallPlatform, then EnterScratchFolder(tag): the start of every harness
// whose inputs go through files.
inline void StartInScratchFolder(const char* tag) {
  InstallPlatform();
  EnterScratchFolder(tag);
}

}  // namespace fuzzharness
