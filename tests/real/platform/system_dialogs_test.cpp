// Clock, random generator and the message boxes' queueing of the real
// backend. The boxes themselves are replaced by a recorder: a real box waits
// for a person. No display needed.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_dialogs.h"
#include "platform/sdl/sdl_system.h"

namespace {

using plat::sdl::SdlDialogs;
using plat::sdl::SdlSystem;

TEST(SdlSystem, RandomFollowsTheRuntimeSequenceAndReseeds) {
  SdlSystem system;
  // Unseeded, the runtime's generator starts from 1.
  EXPECT_EQ(system.NextRandom(), 41);
  EXPECT_EQ(system.NextRandom(), 18467);
  EXPECT_EQ(system.NextRandom(), 6334);
  system.SeedRandom(1);
  EXPECT_EQ(system.NextRandom(), 41);
  system.SeedRandom(12345);
  for (int i = 0; i < 1000; ++i) {
    int v = system.NextRandom();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
}

TEST(SdlSystem, SleepLastsAtLeastItsTimeOnTheMonotonicClock) {
  SdlSystem system;
  const uint32_t before = system.NowMs();
  system.SleepMs(30);
  const uint32_t after = system.NowMs();
  EXPECT_GE(static_cast<uint32_t>(after - before), 30u);  // unsigned: correct across the wrap
  system.SleepMs(0);  // yields and returns
}

TEST(SdlSystem, UnixSecondsIsTheWallClock) {
  SdlSystem system;
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const int64_t now = system.UnixSeconds();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

struct Box {
  std::string title;
  std::string text;
};

class SdlDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs.SetPresenter([this](const std::string& title, const std::string& text) {
      shown.push_back({title, text});
    });
  }

  SdlDialogs dialogs{nullptr};
  std::vector<Box> shown;
};

TEST_F(SdlDialogsTest, MainThreadShowsAtOnceInUtf8) {
  dialogs.Alert("テクスチャの作成に失敗");  // CP932 bytes at run time
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, reinterpret_cast<const char*>(u8"エラー"));
  EXPECT_EQ(shown[0].text, reinterpret_cast<const char*>(u8"テクスチャの作成に失敗"));
  EXPECT_EQ(dialogs.QueuedCount(), 0u);
}

TEST_F(SdlDialogsTest, InvalidBytesShowAsReplacementCharacter) {
  dialogs.Alert(std::string("A\x81", 2));  // a lead byte with nothing after it
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, reinterpret_cast<const char*>(u8"A\uFFFD"));
}

TEST_F(SdlDialogsTest, WorkersQueueAndTheMainThreadShowsInOrder) {
  std::thread worker([this] {
    dialogs.Alert("first");
    dialogs.Alert("second");
    dialogs.ShowQueued();  // not the main thread: shows nothing
  });
  worker.join();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(dialogs.QueuedCount(), 2u);

  dialogs.ShowQueued();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "first");
  EXPECT_EQ(shown[1].text, "second");
  EXPECT_EQ(dialogs.QueuedCount(), 0u);

  dialogs.ShowQueued();  // nothing left
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(SdlDialogsTest, TheThreadNamedMainIsTheOneThatShows) {
  std::thread other([this] {
    dialogs.SetMainThread(std::this_thread::get_id());
    dialogs.Alert("from the new main thread");
  });
  other.join();
  ASSERT_EQ(shown.size(), 1u);
  dialogs.Alert("queued now");
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(dialogs.QueuedCount(), 1u);
}

}  // namespace
