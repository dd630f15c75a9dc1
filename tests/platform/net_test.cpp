// The socket layer: address rules, the real resolver on loopback names only,
// the test network's table, redirects, log and scripted connections, and the
// deadlines and cancel of real loopback connections.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/redirecting_net.h"
#include "platform/net.h"
#include "platform/sdl/posix_net.h"
#include "support/headless_env.h"
#include "support/late_cancel.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace {

using plat::ConnectStep;
using plat::Endpoint;
using plat::NetLimits;
using plat::Status;
using plat::TcpConnection;
using plat::headless::ScriptedConnection;
using plat::headless::ScriptedEnd;
using testsupport::SteadyUs;

// A malformed literal marks the running test as failed but does not stop it, because the fatal
// ASSERT forms cannot be used in a function that returns a value.
uint32_t Addr(const char* dotted) {
  uint32_t v = 0;
  EXPECT_TRUE(plat::ParseDottedIpv4(dotted, v)) << dotted;
  return v;
}

// Built by hand so that the connect tests do not depend on a resolver. It keeps the rule that
// RealResolverGivesTheLoopbackForItsNames checks: the first entry of addresses equals ipv4.
Endpoint Loopback() {
  Endpoint e;
  e.ipv4 = Addr("127.0.0.1");
  e.host = "127.0.0.1";
  e.addresses = {e.ipv4};
  return e;
}

// Only the pointer to the cancel flag is stored. A connection still reacts to the flag after
// Connect has returned, so the flag must outlive the connection and not just the call.
NetLimits Limits(uint32_t ms, const std::atomic<uint8_t>* cancel = nullptr) {
  NetLimits l;
  l.timeout_ms = ms;
  l.cancel = cancel;
  return l;
}

using testsupport::LateCancel;

// net() hands out the network of the shared headless environment, while posix is new for each test
// because gtest builds a fresh fixture. The tests compare whole log sizes, so they depend on the
// shared log being empty when they start.
class NetTest : public testsupport::TempDirTest {
 protected:
  plat::headless::RedirectingNet& net() { return testsupport::Headless().net; }
  plat::PosixNet posix;
};

// ---- pure rules ------------------------------------------------------------

TEST(NetAddress, LoopbackIsExactly127Slash8) {
  struct Case {
    const char* address;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1", true},   {"127.0.0.0", true},     {"127.255.255.255", true}, {"127.1.2.3", true},
      {"126.255.255.255", false}, {"128.0.0.0", false}, {"0.0.0.0", false},      {"10.0.0.1", false},
      {"192.0.2.2", false},  {"1.0.0.127", false},    {"255.255.255.255", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(plat::headless::IsLoopbackAddress(Addr(c.address)), c.loopback);
  }
  EXPECT_EQ(plat::headless::LoopbackAddress(), Addr("127.0.0.1"));
}

TEST(NetAddress, DottedFormOnly) {
  const char* refused[] = {"", "localhost", "1.2.3", "1.2.3.4.5", "256.0.0.1", " 1.2.3.4", "1.2.3.4 ", "::1"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    uint32_t v = 0;
    EXPECT_FALSE(plat::ParseDottedIpv4(text, v));
  }
  // Four different parts, so any swap in the byte order between parsing and printing would show.
  EXPECT_EQ(plat::Ipv4Text(Addr("10.20.30.40")), "10.20.30.40");
}

// ---- the real resolver, loopback names only ----------------------------------

TEST_F(NetTest, RealResolverGivesTheLoopbackForItsNames) {
  for (const char* name : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(name);
    Endpoint e;
    ASSERT_EQ(posix.Resolve(name, e), Status::Ok);
    EXPECT_EQ(plat::Ipv4Text(e.ipv4), "127.0.0.1");
    ASSERT_FALSE(e.addresses.empty());
    // The single address and the list must agree, and host keeps the name as it was asked, even
    // when that name is already numeric.
    EXPECT_EQ(e.addresses.front(), e.ipv4);
    EXPECT_EQ(e.host, name);
  }
}

TEST_F(NetTest, EmptyNameIsNotFoundWithoutAQuery) {
  Endpoint e;
  // A stale value, so the zero checked below proves that a failed Resolve clears the endpoint and
  // does not merely leave it alone.
  e.ipv4 = 5;
  EXPECT_EQ(posix.Resolve("", e), Status::NotFound);
  EXPECT_EQ(e.ipv4, 0u);
  EXPECT_TRUE(e.addresses.empty());
}

// ---- the test network ----------------------------------------------------------

TEST_F(NetTest, NamesResolveOnlyThroughTheTable) {
  // No address is given: a name added this way resolves to 127.0.0.1.
  net().AddHost("ranking.test");
  Endpoint e;
  ASSERT_EQ(net().Resolve("ranking.test", e), Status::Ok);
  EXPECT_EQ(plat::Ipv4Text(e.ipv4), "127.0.0.1");
  EXPECT_EQ(net().Resolve("localhost", e), Status::NotFound);  // not in the table: no DNS either
  EXPECT_EQ(net().Resolve("", e), Status::NotFound);
  const auto log = net().Resolves();
  // Refused names are logged as well, in call order, so the three calls give three entries, the
  // empty name included.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].host, "ranking.test");
  EXPECT_EQ(log[0].result, Status::Ok);
  EXPECT_EQ(log[1].host, "localhost");
  EXPECT_EQ(log[1].result, Status::NotFound);
}

TEST_F(NetTest, PortRedirectReachesTheServerAndIsLogged) {
  testsupport::LoopbackHttpServer server({testsupport::ExchangeFor(testsupport::Prepared("body_only"))});
  ASSERT_TRUE(server.Start());
  // The redirect alone also makes the name resolvable; no AddHost is needed before the Resolve
  // below.
  net().Redirect("ranking.test", 80, server.port());
  Endpoint e;
  ASSERT_EQ(net().Resolve("ranking.test", e), Status::Ok);
  std::unique_ptr<TcpConnection> c;
  ConnectStep step;
  ASSERT_EQ(net().Connect(e, 80, Limits(2000), c, step), Status::Ok);
  EXPECT_EQ(step, ConnectStep::None);
  ASSERT_EQ(c->SendAll("GET /\r\n\r\n", 9), Status::Ok);
  std::string got;
  // A stream may hand over the reply in blocks of any size, so the pieces are joined until Recv
  // returns Ok with 0 bytes, which means the peer has closed. Without that check the loop would
  // not end on a normal close.
  for (;;) {
    char buf[64];
    size_t n = 0;
    ASSERT_EQ(c->Recv(buf, sizeof buf, n), Status::Ok);
    if (n == 0) break;
    got.append(buf, n);
  }
  EXPECT_EQ(got, "success\n");
  const auto log = net().Connects();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].host, "ranking.test");
  EXPECT_EQ(plat::Ipv4Text(log[0].ipv4), "127.0.0.1");
  EXPECT_EQ(log[0].port_asked, 80);
  EXPECT_EQ(log[0].port_used, server.port());
  EXPECT_FALSE(log[0].scripted);
  EXPECT_EQ(log[0].result, Status::Ok);
  // The server's record is read only after it reports one finished connection, so the request
  // bytes compared below are complete.
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_EQ(server.Connections()[0].Bytes(), "GET /\r\n\r\n");
}

TEST_F(NetTest, ScriptedConnectionDeliversSegmentsSplitAtTheCallersSize) {
  ScriptedConnection s;
  s.segments = {"abcdef", "", "gh"};
  s.end = ScriptedEnd::Close;
  // A script is set before the connect that uses it; the next Connect takes it instead of opening
  // a real socket, and the log marks that entry as scripted.
  net().ScriptNextConnection(s);
  std::unique_ptr<TcpConnection> c;
  ConnectStep step;
  ASSERT_EQ(net().Connect(Loopback(), 80, Limits(1000), c, step), Status::Ok);
  std::vector<std::string> blocks;
  // Six reads for three blocks: the last three show that the end of the stream can be read again
  // and again, with Ok and 0 bytes each time.
  for (int i = 0; i < 6; ++i) {
    // Four bytes are fewer than the first segment, so "abcdef" arrives as "abcd" and "ef". The
    // second read has room for two more bytes but does not take them from "gh": one read never
    // joins two segments.
    char buf[4];
    // Recv has to overwrite this at the end of the stream too; a leftover 99 would make the line
    // below copy past the buffer.
    size_t n = 99;
    ASSERT_EQ(c->Recv(buf, sizeof buf, n), Status::Ok);
    blocks.emplace_back(buf, n);
  }
  // The empty segment is no block: a stream cannot deliver 0 bytes as data.
  EXPECT_EQ(blocks, (std::vector<std::string>{"abcd", "ef", "gh", "", "", ""}));
  // Sending still works after the peer's end was read. The three calls, one of them empty, are
  // recorded as the single string "request" because they belong to one connection.
  ASSERT_EQ(c->SendAll("req", 3), Status::Ok);
  ASSERT_EQ(c->SendAll("", 0), Status::Ok);
  ASSERT_EQ(c->SendAll("uest", 4), Status::Ok);
  EXPECT_EQ(net().ScriptedSent(), (std::vector<std::string>{"request"}));
  EXPECT_TRUE(net().Connects()[0].scripted);
}

TEST_F(NetTest, ScriptedEndsAndFailuresStayFailed) {
  struct Case {
    const char* name;
    ScriptedEnd end;
    Status first;
  };
  const Case cases[] = {
      {"reset", ScriptedEnd::Error, Status::Failed},
      {"stall", ScriptedEnd::Stall, Status::TimedOut},
      {"cancel", ScriptedEnd::Cancel, Status::Cancelled},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScriptedConnection s;
    s.segments = {"x"};
    s.end = k.end;
    net().ScriptNextConnection(s);
    std::unique_ptr<TcpConnection> c;
    ConnectStep step;
    ASSERT_EQ(net().Connect(Loopback(), 80, Limits(1000), c, step), Status::Ok);
    char buf[8];
    size_t n = 0;
    ASSERT_EQ(c->Recv(buf, sizeof buf, n), Status::Ok);
    EXPECT_EQ(n, 1u);
    // The specific reason is given once, by the first read after the data. n was 1 from the read
    // before, so the 0 below shows that a failure resets the count.
    EXPECT_EQ(c->Recv(buf, sizeof buf, n), k.first);
    EXPECT_EQ(n, 0u);
    // From here on the connection reports plain Failed for reads and sends, whatever the first
    // reason was.
    EXPECT_EQ(c->Recv(buf, sizeof buf, n), Status::Failed);
    EXPECT_EQ(c->SendAll("a", 1), Status::Failed);
    c->Close();
    // Closing twice is allowed. Afterwards the answer changes from Failed to InvalidCall, which
    // tells a broken connection from one the caller has closed.
    c->Close();
    EXPECT_EQ(c->Recv(buf, sizeof buf, n), Status::InvalidCall);
  }
}

TEST_F(NetTest, ScriptedConnectAndSendFailures) {
  ScriptedConnection no_socket;
  no_socket.connect_result = Status::Failed;
  no_socket.failed_step = ConnectStep::Socket;
  net().ScriptNextConnection(no_socket);
  // Scripts queue up and are used in order: the first Connect below gets the refusal, the second
  // gets this one. The limit counts bytes over the whole connection, so "12345" just fits and the
  // sixth byte fails and is not recorded.
  ScriptedConnection short_send;
  short_send.send_limit = 5;
  net().ScriptNextConnection(short_send);

  std::unique_ptr<TcpConnection> c;
  ConnectStep step;
  EXPECT_EQ(net().Connect(Loopback(), 80, Limits(1000), c, step), Status::Failed);
  EXPECT_EQ(step, ConnectStep::Socket);
  EXPECT_EQ(c, nullptr);
  ASSERT_EQ(net().Connect(Loopback(), 80, Limits(1000), c, step), Status::Ok);
  EXPECT_EQ(c->SendAll("12345", 5), Status::Ok);
  EXPECT_EQ(c->SendAll("6", 1), Status::Failed);
  EXPECT_EQ(net().ScriptedSent(), (std::vector<std::string>{"12345"}));
}

// ---- real loopback connections: refusals, deadlines, cancel -------------------

TEST_F(NetTest, ClosedPortFailsAtOnce) {
  const uint16_t port = testsupport::ClosedLoopbackPort();
  ASSERT_NE(port, 0);
  std::unique_ptr<TcpConnection> c;
  ConnectStep step;
  const int64_t t0 = SteadyUs();
  // The limit is 5 seconds but the call must be back within 1, so a pass means the refusal itself
  // was noticed and the deadline was not waited out.
  EXPECT_EQ(posix.Connect(Loopback(), port, Limits(5000), c, step), Status::Failed);
  EXPECT_LT(SteadyUs() - t0, 1000000);
  EXPECT_EQ(step, ConnectStep::Connect);
  EXPECT_EQ(c, nullptr);
}

TEST_F(NetTest, HangingConnectEndsAtTheDeadlineOrTheCancel) {
  testsupport::RawListener listener;
  ASSERT_TRUE(listener.Open(0));
  std::unique_ptr<TcpConnection> first, second;
  ConnectStep step;
  // This connection is never accepted and stays open to the end of the test. It takes up the
  // listener's room, so the later connects hang instead of completing.
  ASSERT_EQ(posix.Connect(Loopback(), listener.port(), Limits(2000), first, step), Status::Ok);

  int64_t t0 = SteadyUs();
  EXPECT_EQ(posix.Connect(Loopback(), listener.port(), Limits(200), second, step), Status::TimedOut);
  int64_t took = SteadyUs() - t0;
  // SteadyUs counts microseconds: 200000 is the full 200 ms limit, so the call may not give up
  // early. The upper bound is wide to allow for a slow machine.
  EXPECT_GE(took, 200000);
  EXPECT_LT(took, 2000000);
  EXPECT_EQ(step, ConnectStep::Connect);

  std::atomic<uint8_t> cancel{0};
  LateCancel late(cancel, 50);
  EXPECT_EQ(posix.Connect(Loopback(), listener.port(), Limits(5000, &cancel), second, step), Status::Cancelled);
  // The time is taken before Join, so that waiting for the helper is not counted as part of the
  // delay between the cancel and the return.
  const int64_t back = SteadyUs();
  EXPECT_LT(back - late.Join(), 1000000);
}

TEST_F(NetTest, SilentPeerTimesOutOnceThenTheConnectionStaysFailed) {
  testsupport::HttpExchange hold;
  hold.steps = {testsupport::HttpStep::Hold()};
  testsupport::LoopbackHttpServer server({hold});
  ASSERT_TRUE(server.Start());
  std::unique_ptr<TcpConnection> c;
  ConnectStep step;
  ASSERT_EQ(posix.Connect(Loopback(), server.port(), Limits(200), c, step), Status::Ok);
  ASSERT_EQ(c->SendAll("GET /\r\n\r\n", 9), Status::Ok);
  char buf[16];
  // Set to a nonzero value so the 0 expected after the timeout must have been written by Recv.
  size_t n = 1;
  const int64_t t0 = SteadyUs();
  EXPECT_EQ(c->Recv(buf, sizeof buf, n), Status::TimedOut);
  const int64_t took = SteadyUs() - t0;
  // The clock starts after the connect and the send, so a full 200 ms here shows that Recv gets
  // the whole limit for itself and not what the earlier calls left over.
  EXPECT_GE(took, 200000);
  EXPECT_LT(took, 2000000);
  EXPECT_EQ(n, 0u);
  // A second call does not wait again.
  const int64_t t1 = SteadyUs();
  EXPECT_EQ(c->Recv(buf, sizeof buf, n), Status::Failed);
  EXPECT_EQ(c->SendAll("x", 1), Status::Failed);
  // Half of one 200 ms limit for both calls together, so neither can have waited for its deadline
  // again.
  EXPECT_LT(SteadyUs() - t1, 100000);
  c.reset();  // the destructor closes: the server sees the client leave
  ASSERT_TRUE(server.WaitFinished(1, 5000));
  EXPECT_TRUE(server.Connections()[0].client_closed);
}

TEST_F(NetTest, BlockedSendEndsAtTheDeadlineOrTheCancel) {
  testsupport::RawListener listener;  // never accepts, never reads
  ASSERT_TRUE(listener.Open(4, 4096));
  // 64 MiB, far more than the socket buffers on both sides are expected to hold. With a peer that
  // does not read, SendAll has to block partway through.
  const std::string big(64u << 20, 'z');
  {
    std::unique_ptr<TcpConnection> c;
    ConnectStep step;
    ASSERT_EQ(posix.Connect(Loopback(), listener.port(), Limits(200), c, step), Status::Ok);
    EXPECT_EQ(c->SendAll(big.data(), big.size()), Status::TimedOut);
  }
  {
    // Declared before the connection, so it is destroyed after it: the connection still watches
    // this flag during SendAll.
    std::atomic<uint8_t> cancel{0};
    std::unique_ptr<TcpConnection> c;
    ConnectStep step;
    ASSERT_EQ(posix.Connect(Loopback(), listener.port(), Limits(5000, &cancel), c, step), Status::Ok);
    // Started only after Connect has succeeded, so that the cancel strikes the blocked send and
    // not the connect.
    LateCancel late(cancel, 50);
    EXPECT_EQ(c->SendAll(big.data(), big.size()), Status::Cancelled);
    EXPECT_LT(SteadyUs() - late.Join(), 1000000);
  }
}

}  // namespace
