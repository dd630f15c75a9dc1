#pragma once
// TCP client sockets, in place of Winsock: name resolution and plain
// connections with a deadline on every wait and a cancel flag the caller's
// thread may have set from elsewhere. Any thread; one TcpConnection per owner.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace plat {

// The one deadline of the socket layer: a connect, and each SendAll and Recv
// (the wait for the next byte to move), ends with TIMED_OUT after this long.
inline constexpr uint32_t kNetTimeoutMs = 10000;

namespace net_detail {
inline std::atomic<uint32_t> g_timeout_ms{kNetTimeoutMs};
}

// The process-wide deadline that new clients take at construction. Tests
// lower it (the headless platform's Reset puts kNetTimeoutMs back).
inline uint32_t NetTimeoutMs() { return net_detail::g_timeout_ms.load(std::memory_order_relaxed); }
inline void SetNetTimeoutMs(uint32_t ms) { net_detail::g_timeout_ms.store(ms, std::memory_order_relaxed); }

// A resolved host: its IPv4 addresses in the resolver's order (network byte
// order), `ipv4` the first of them; `host` the name it was resolved from.
struct Endpoint {
  uint32_t ipv4 = 0;
  std::string host;
  std::vector<uint32_t> addresses;
};

// How long a connection may wait and what may stop it. The cancel flag is
// read at least every 100 ms during any wait; nonzero ends the wait with
// CANCELLED. Null: never cancelled. It must outlive the connection.
struct NetLimits {
  uint32_t timeout_ms = kNetTimeoutMs;
  const std::atomic<uint8_t>* cancel = nullptr;
};

// Which step of a Connect failed.
enum class ConnectStep : uint8_t {
  None,     // it did not fail
  Socket,   // no socket could be created
  Connect,  // the connection could not be made (refused, timed out, cancelled, unreachable)
};

class TcpConnection {  // one owner; the destructor closes
 public:
  virtual ~TcpConnection() = default;
  // Sends all n bytes (n = 0: nothing, OK). FAILED (reason in LastErrorText;
  // a peer that closed raises no signal), TIMED_OUT when no byte could move
  // for the deadline, CANCELLED.
  virtual Status SendAll(const void* data, size_t n) = 0;
  // Receives up to cap bytes (cap > 0, else INVALID_CALL): OK with got > 0;
  // OK with got = 0 when the peer closed; FAILED (reset, error), TIMED_OUT,
  // CANCELLED with got = 0.
  virtual Status Recv(void* dst, size_t cap, size_t& got) = 0;
  // Closes the socket; safe twice. Later calls fail with INVALID_CALL.
  virtual void Close() = 0;
  // After a failure (error, time-out, cancel) a connection stays failed:
  // every later SendAll and Recv returns FAILED at once, without waiting.
};

class Net {  // any thread
 public:
  virtual ~Net() = default;
  // A host name or a dotted IPv4 address (which resolves to itself without a
  // query). NOT_FOUND when the name has no IPv4 address or is empty.
  virtual Status Resolve(std::string_view host, Endpoint& out) = 0;
  // A TCP connection to (to.ipv4, port), made within limits.timeout_ms; the
  // limits stay with the connection for its sends and receives. On failure
  // `out` is empty, `failed` tells the step, and the status is FAILED,
  // TIMED_OUT or CANCELLED (UNSUPPORTED when a backend refuses the address).
  virtual Status Connect(const Endpoint& to, uint16_t port, const NetLimits& limits,
                         std::unique_ptr<TcpConnection>& out, ConnectStep& failed) = 0;
};

// Dotted text of an address in network byte order ("127.0.0.1").
inline std::string Ipv4Text(uint32_t ipv4) {
  const auto* b = reinterpret_cast<const uint8_t*>(&ipv4);
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (i) out += '.';
    out += std::to_string(b[i]);
  }
  return out;
}

}  // namespace plat
