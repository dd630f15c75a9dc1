#pragma once
// Shared by the MySocket suites: the fixture (temporary folder, headless
// platform with its test network), a resolved endpoint that reaches a
// loopback port through the redirect of port 80, the scripted form of a
// prepared reply, and a thread that sets a cancel flag late.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/headless/redirecting_net.h"
#include "ranking/my_socket.h"
#include "support/headless_env.h"
#include "support/late_cancel.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace sockettest {

inline constexpr const char kHost[] = "ranking.test";

class SocketTest : public testsupport::TempDirTest {
 public:
  plat::headless::RedirectingNet& net() { return testsupport::Headless().net; }

  // The ranking host, resolved as the ranking steps do; port 80 reaches `port`.
  const plat::Endpoint& HostFor(uint16_t port) {
    net().Redirect(kHost, 80, port);
    EXPECT_EQ(net().Resolve(kHost, host_), plat::Status::Ok);
    return host_;
  }
  // The ranking host for scripted connections (no port is reached).
  const plat::Endpoint& ScriptedHost() { return HostFor(80); }

  plat::Endpoint host_;
};

// The in-memory form of a prepared reply: the same segments with exact
// block boundaries; a reset becomes a receive error, a peer that holds a
// time-out, and an endless body 100 KiB of body before the close.
inline plat::headless::ScriptedConnection Scripted(const testsupport::PreparedReply& r) {
  plat::headless::ScriptedConnection s;
  s.segments = r.segments;
  switch (r.end) {
    case testsupport::ReplyEnd::Close: s.end = plat::headless::ScriptedEnd::Close; break;
    case testsupport::ReplyEnd::Reset: s.end = plat::headless::ScriptedEnd::Error; break;
    case testsupport::ReplyEnd::Hold: s.end = plat::headless::ScriptedEnd::Stall; break;
    case testsupport::ReplyEnd::Stream:
      s.segments.push_back(testsupport::EveryByteBody(100 * 1024));
      s.end = plat::headless::ScriptedEnd::Close;
      break;
  }
  return s;
}

using testsupport::LateCancel;

inline std::string Text(const char* s) { return s ? s : "(none)"; }

}  // namespace sockettest
