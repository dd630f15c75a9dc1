/*
 * Keeps one process-wide copy of the service pointers; a later install overwrites it, and
 * references from Installed see the change.
 */
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace plat {
namespace {
Platform g_platform;
bool g_installed = false;
}  // namespace

void InstallPlatform(const Platform& p) {
  g_platform = p;
  g_installed = true;
}

const Platform& Installed() {
  if (!g_installed) {
    std::fputs("platform: no platform installed\n", stderr);
    std::abort();
  }
  return g_platform;
}

}  // namespace plat
