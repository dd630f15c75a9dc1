#pragma once
// The headless platform installed once per test process by the test main.
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"

namespace testsupport {

plat::headless::HeadlessPlatform& Headless();

// The texts of the dialogs shown since the platform's last reset, in order.
inline std::vector<std::string> Alerts() {
  std::vector<std::string> out;
  for (const auto& a : Headless().dialogs.Shown()) out.push_back(a.text);
  return out;
}

// How many of those dialogs showed exactly `text`.
inline int TimesShown(const std::string& text) {
  int n = 0;
  for (const auto& a : Headless().dialogs.Shown())
    if (a.text == text) ++n;
  return n;
}

}  // namespace testsupport
