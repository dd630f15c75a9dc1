#pragma once
// The socket layer on POSIX sockets, used by both backends: the real one
// installs it as it stands, the headless one wraps it with its redirects.
// Non-blocking sockets; every wait is a poll of at most 100 ms followed by a
// look at the cancel flag and at the deadline on the steady clock (never the
// game's clock: the headless one moves only when told).
#include "platform/net.h"

namespace plat {

class PosixNet final : public Net {
 public:
  // getaddrinfo (thread-safe) for IPv4 stream addresses; no AI_ADDRCONFIG,
  // which refuses even "localhost" on a machine whose only IPv4 interface is
  // the loopback.
  Status Resolve(std::string_view host, Endpoint& out) override;
  Status Connect(const Endpoint& to, uint16_t port, const NetLimits& limits,
                 std::unique_ptr<TcpConnection>& out, ConnectStep& failed) override;
};

// Microseconds on the steady clock (CLOCK_MONOTONIC; <chrono> does not
// compile with a CP932 execution character set).
int64_t MonotonicUs();

// Parses a dotted IPv4 address ("127.0.0.1") into network byte order; false
// for anything else (names, IPv6, short forms).
bool ParseDottedIpv4(std::string_view text, uint32_t& out);

}  // namespace plat
