#pragma once
// The headless platform installed once per test process by the test main.
#include "platform/headless/headless_platform.h"

namespace testsupport {

plat::headless::HeadlessPlatform& Headless();

}  // namespace testsupport
