// Deadlines, cancel and the peers that misbehave at the socket level, over
// real loopback sockets: a silent server, a hanging connect, a blocked send,
// a reset before reading, a slow reader. Bounds are generous: a loaded
// machine under sanitizers must pass them.
#include <gtest/gtest.h>

#include <string>

#include "ranking/socket_fixture.h"

namespace {

using sockettest::LateCancel;
using sockettest::SocketTest;
using sockettest::Text;
using testsupport::SteadyUs;

constexpr int64_t kMs = 1000;  // microseconds

const char kConnectText[] = "MySocket::Connect/接続に失敗";
const char kSendText[] = "MySocket::Send/送信に失敗";
const char kRecvText[] = "MySocket::GetRecvLine/受信に失敗";

class DeadlineTest : public SocketTest {
 public:
  // A server that reads the request and never answers.
  static testsupport::HttpExchange Silent() {
    testsupport::HttpExchange ex;
    ex.steps = {testsupport::HttpStep::Hold()};
    return ex;
  }
};

TEST_F(DeadlineTest, SilentServerEndsTheLineReadAtTheDeadline) {
  plat::SetNetTimeoutMs(200);
  testsupport::LoopbackHttpServer server({Silent()});
  ASSERT_TRUE(server.Start());
  MySocket s;
  s.SetHost(&HostFor(server.port()));
  ASSERT_EQ(s.Connect(), 1);
  ASSERT_EQ(s.Send("GET /cgi?last_update_all\r\n\r\n"), 1);
  char line[256];
  int closed = 7;
  const int64_t t0 = SteadyUs();
  EXPECT_EQ(s.GetRecvLine(line, 256, &closed), 0);
  const int64_t took = SteadyUs() - t0;
  EXPECT_EQ(closed, 0);
  EXPECT_GE(took, 200 * kMs);
  EXPECT_LT(took, 2000 * kMs);
  EXPECT_EQ(Text(s.LastErrorText()), Text(kRecvText));
  // The failed connection does not wait a second time.
  const int64_t t1 = SteadyUs();
  EXPECT_EQ(s.SkipHttpHeader(nullptr), 1);  // an empty peek: no header
  EXPECT_EQ(s.GetRecvLine(line, 256, &closed), 0);
  EXPECT_LT(SteadyUs() - t1, 150 * kMs);
}

TEST_F(DeadlineTest, CancelEndsEveryWait) {
  enum class Wait { Read, Connect, Send };
  struct Case {
    const char* name;
    Wait wait;
    const char* text;
  };
  // Each case prepares its peer, then blocks in one call with a 5 s deadline;
  // the cancel comes 50 ms into it.
  const Case cases[] = {
      {"reading from a silent server", Wait::Read, kRecvText},
      {"connecting to a full backlog", Wait::Connect, kConnectText},
      {"sending to a peer that never reads", Wait::Send, kSendText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::Headless().Reset();
    plat::SetNetTimeoutMs(5000);
    std::atomic<uint8_t> cancel{0};
    testsupport::LoopbackHttpServer server({Silent()});
    ASSERT_TRUE(server.Start());
    testsupport::RawListener listener;
    ASSERT_TRUE(c.wait == Wait::Connect ? listener.Open(0) : listener.Open(4, 4096));
    MySocket first;  // takes the one place in the backlog
    MySocket s;
    s.SetCancelFlag(&cancel);
    const std::string big(c.wait == Wait::Send ? (64u << 20) : 0, 'z');
    switch (c.wait) {
      case Wait::Read:
        s.SetHost(&HostFor(server.port()));
        ASSERT_EQ(s.Connect(), 1);
        ASSERT_EQ(s.Send("GET /x\r\n\r\n"), 1);
        break;
      case Wait::Connect:
        first.SetHost(&HostFor(listener.port()));
        ASSERT_EQ(first.Connect(), 1);
        s.SetHost(&HostFor(listener.port()));
        break;
      case Wait::Send:
        s.SetHost(&HostFor(listener.port()));
        ASSERT_EQ(s.Connect(), 1);
        break;
    }
    LateCancel late(cancel, 50);
    int result = -9;
    int closed = 7;
    char line[256];
    switch (c.wait) {
      case Wait::Read: result = s.GetRecvLine(line, 256, &closed); break;
      case Wait::Connect: result = s.Connect(); break;
      case Wait::Send: result = s.Send(big.data(), static_cast<int>(big.size())); break;
    }
    const int64_t back = SteadyUs();
    const int64_t cancelled_at = late.Join();
    EXPECT_EQ(result, 0);
    EXPECT_LT(back - cancelled_at, 1000 * kMs);
    EXPECT_EQ(Text(s.LastErrorText()), Text(c.text));
    if (c.wait == Wait::Read) {
      EXPECT_EQ(closed, 0);
    }
  }
}

TEST_F(DeadlineTest, ConnectDeadlineAndRefusal) {
  plat::SetNetTimeoutMs(200);
  testsupport::RawListener listener;
  ASSERT_TRUE(listener.Open(0));
  const plat::Endpoint& host = HostFor(listener.port());
  MySocket first;
  first.SetHost(&host);
  ASSERT_EQ(first.Connect(), 1);  // completes: it waits in the queue
  MySocket second;
  second.SetHost(&host);
  int64_t t0 = SteadyUs();
  EXPECT_EQ(second.Connect(), 0);  // hangs in the handshake until the deadline
  int64_t took = SteadyUs() - t0;
  EXPECT_GE(took, 200 * kMs);
  EXPECT_LT(took, 2000 * kMs);
  EXPECT_EQ(Text(second.LastErrorText()), Text(kConnectText));
  EXPECT_FALSE(second.Connected());

  MySocket refused;
  refused.SetHost(&HostFor(testsupport::ClosedLoopbackPort()));
  t0 = SteadyUs();
  EXPECT_EQ(refused.Connect(), 0);
  EXPECT_LT(SteadyUs() - t0, 1000 * kMs);  // at once, no deadline involved
  EXPECT_EQ(Text(refused.LastErrorText()), Text(kConnectText));
}

TEST_F(DeadlineTest, PeerThatResetsBeforeReadingFailsTheSendWithoutASignal) {
  plat::SetNetTimeoutMs(200);
  testsupport::HttpExchange reset;
  reset.read = testsupport::HttpExchange::Read::Nothing;
  reset.steps = {testsupport::HttpStep::AwaitData(), testsupport::HttpStep::Reset()};
  testsupport::LoopbackHttpServer server({reset});
  ASSERT_TRUE(server.Start());
  MySocket s;
  s.SetHost(&HostFor(server.port()));
  ASSERT_EQ(s.Connect(), 1);
  ASSERT_EQ(s.Send("P"), 1);                  // the peer resets when it sees a byte, unread
  ASSERT_TRUE(server.WaitFinished(1, 5000));  // the RST is out
  // 1 MiB in 256-byte blocks, as the upload sends a replay; a send into the
  // reset connection would raise SIGPIPE and end this process.
  const std::string block(256, 'r');
  int failed_at = -1;
  for (int i = 0; i < 4096; ++i) {
    if (!s.Send(block.data(), static_cast<int>(block.size()))) {
      failed_at = i;
      break;
    }
  }
  EXPECT_GE(failed_at, 0);
  EXPECT_EQ(Text(s.LastErrorText()), Text(kSendText));
  EXPECT_FALSE(s.Connected());
  s.Close();  // after a Send that closed: nothing more
}

TEST_F(DeadlineTest, SlowReaderGetsOneLargeSendWholeAndInOrder) {
  plat::SetNetTimeoutMs(2000);
  const std::string data = testsupport::EveryByteBody(4u << 20);
  testsupport::HttpExchange slow;
  slow.read = testsupport::HttpExchange::Read::Bytes;
  slow.read_bytes = data.size();
  slow.read_chunk = 64 * 1024;
  slow.read_pause_ms = 5;
  testsupport::LoopbackHttpServer server({slow});
  ASSERT_TRUE(server.Start());
  MySocket s;
  s.SetHost(&HostFor(server.port()));
  ASSERT_EQ(s.Connect(), 1);
  EXPECT_EQ(s.Send(data.data(), static_cast<int>(data.size())), 1);
  s.Close();
  ASSERT_TRUE(server.WaitFinished(1, 10000));
  const std::string got = server.Connections()[0].Bytes();
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
}

}  // namespace
