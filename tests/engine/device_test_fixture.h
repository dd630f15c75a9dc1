#pragma once
// A fresh device set-up per test on the headless Gpu: default settings, the
// settings file in the test's folder, no device yet.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless_gpu.h"
#include "support/headless_device_test.h"

namespace devicetest {

using plat::headless::GpuOp;

class DeviceFixture : public testsupport::HeadlessDeviceTest {
 protected:
  // The ops of the call log, in order, from index `from`.
  static std::vector<GpuOp> Ops(size_t from = 0) {
    std::vector<GpuOp> out;
    for (size_t i = from; i < Gpu().calls.size(); ++i) out.push_back(Gpu().calls[i].op);
    return out;
  }
};

}  // namespace devicetest
