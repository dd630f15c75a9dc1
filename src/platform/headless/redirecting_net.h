#pragma once
// The test network: names resolve only through a table the test fills, any
// address outside 127.0.0.0/8 is refused before a system call is made, ports
// are redirected (80 -> a loopback server's ephemeral port), and a test may
// script the next connections as in-memory byte streams with exact block
// boundaries. Every resolve and connect is logged. Real connections go
// through the same POSIX code the game uses.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net.h"
#include "platform/sdl/posix_net.h"

namespace plat::headless {

// true for an address in 127.0.0.0/8 (network byte order).
bool IsLoopbackAddress(uint32_t ipv4);

// 127.0.0.1 in network byte order.
uint32_t LoopbackAddress();

// How a scripted connection ends once its segments are delivered.
enum class ScriptedEnd : uint8_t {
  Close,   // the next Recv reports the peer's close (OK, 0 bytes), and so on after it
  Error,   // the next Recv fails (FAILED), as after a reset
  Stall,   // the next Recv times out (TIMED_OUT) at once, without waiting
  Cancel,  // the next Recv reports the cancel flag (CANCELLED)
};

// The next connection a Connect hands out, instead of a real socket.
struct ScriptedConnection {
  Status connect_result = Status::Ok;           // not OK: the Connect fails so
  ConnectStep failed_step = ConnectStep::Connect;  // ... at this step
  std::vector<std::string> segments;            // one per Recv, split at the caller's cap
  ScriptedEnd end = ScriptedEnd::Close;
  size_t send_limit = SIZE_MAX;                 // SendAll fails (FAILED) once more would be sent
};

class RedirectingNet final : public Net {
 public:
  struct ResolveRecord {
    std::string host;
    uint32_t ipv4;  // 0 when not found
    Status result;
  };
  struct ConnectRecord {
    std::string host;     // the endpoint's name
    uint32_t ipv4;        // the endpoint's address
    uint16_t port_asked;
    uint16_t port_used;   // after the redirect
    bool scripted;        // served from the script, no socket
    Status result;
    ConnectStep failed;
    int64_t at_us;        // MonotonicUs() when the connect began
  };

  Status Resolve(std::string_view host, Endpoint& out) override;
  Status Connect(const Endpoint& to, uint16_t port, const NetLimits& limits,
                 std::unique_ptr<TcpConnection>& out, ConnectStep& failed) override;

  // The host table: name -> a loopback address (default 127.0.0.1).
  void AddHost(const std::string& name, uint32_t ipv4 = LoopbackAddress());
  // Connects to `asked` go to `used` instead, at any address.
  void RedirectPort(uint16_t asked, uint16_t used);
  // Both: `host` resolves to 127.0.0.1 and its port `asked` reaches `used`.
  void Redirect(const std::string& host, uint16_t asked, uint16_t used) {
    AddHost(host);
    RedirectPort(asked, used);
  }
  // Queues a scripted connection; Connects take them in order, then go real.
  void ScriptNextConnection(ScriptedConnection c);
  // Clears the tables, scripts and logs, and restores the default deadline.
  void Reset();

  std::vector<ResolveRecord> Resolves() const;
  std::vector<ConnectRecord> Connects() const;
  // The bytes sent on each scripted connection handed out, in order.
  std::vector<std::string> ScriptedSent() const;

 private:
  struct Transcript {
    std::mutex mutex;
    std::string sent;
  };
  friend class ScriptedTcpConnection;

  PosixNet real_;
  mutable std::mutex mutex_;
  std::map<std::string, uint32_t> hosts_;
  std::map<uint16_t, uint16_t> ports_;
  std::deque<ScriptedConnection> script_;
  std::vector<ResolveRecord> resolves_;
  std::vector<ConnectRecord> connects_;
  std::vector<std::shared_ptr<Transcript>> transcripts_;
};

}  // namespace plat::headless
