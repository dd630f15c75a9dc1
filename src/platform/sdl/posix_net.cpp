/*
 * Resolves host names to IPv4 addresses and carries TCP data over non-blocking sockets, so that
 * waits can time out or be cancelled. Connecting, sending and receiving share one poll loop, which
 * checks a cancel flag and a monotonic deadline between short slices. Resolve fills an endpoint,
 * Connect turns it into a connection that owns the socket, and a failed transfer makes that
 * connection unusable for further ones. The name lookup itself runs in getaddrinfo, outside the
 * poll loop and its limits.
 */
#include "platform/sdl/posix_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/last_error.h"

namespace plat {
namespace {

constexpr int kPollSliceMs = 100;  // the longest a wait goes without looking at the cancel flag

// A null pointer means the operation cannot be cancelled.
bool Cancelled(const std::atomic<uint8_t>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_acquire) != 0;
}

// Waits until fd is ready for `events`, in slices of at most 100 ms; before
// each slice the cancel flag and the deadline are looked at.
Status WaitFor(int fd, short events, int64_t deadline_us, const std::atomic<uint8_t>* cancel) {
  for (;;) {
    if (Cancelled(cancel)) {
      SetLastErrorText("cancelled");
      return Status::Cancelled;
    }
    // Worked out afresh in each round, so interrupted or empty polls do not extend the wait. With
    // 250 ms left the slices are about 100, 100 and 50 ms; a timeout of 0 ends here without
    // polling.
    const int64_t left_us = deadline_us - MonotonicUs();
    if (left_us <= 0) {
      SetLastErrorText("timed out");
      return Status::TimedOut;
    }
    pollfd p{fd, events, 0};
    // Rounded up, so that a slice never ends just before the deadline.
    const int64_t slice_ms = std::min<int64_t>((left_us + 999) / 1000, kPollSliceMs);
    const int r = poll(&p, 1, static_cast<int>(slice_ms));
    if (r < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno(errno);
      return Status::Failed;
    }
    // POLLERR and POLLHUP count as ready: the next call tells what happened.
    if (r > 0 && (p.revents & (events | POLLERR | POLLHUP | POLLNVAL)) != 0) return Status::Ok;
  }
}

// Widened before multiplying, since a 32-bit product would overflow beyond about 71 minutes.
int64_t DeadlineAfter(uint32_t ms) { return MonotonicUs() + static_cast<int64_t>(ms) * 1000; }

// Owns the descriptor from construction on and closes it once. The limits are copied, but their
// cancel member is a pointer, so the flag has to outlive the connection.
class PosixConnection final : public TcpConnection {
 public:
  PosixConnection(int fd, const NetLimits& limits) : fd_(fd), limits_(limits) {}
  ~PosixConnection() override { Close(); }
  PosixConnection(const PosixConnection&) = delete;
  PosixConnection& operator=(const PosixConnection&) = delete;

  Status SendAll(const void* data, size_t n) override;
  Status Recv(void* dst, size_t cap, size_t& got) override;
  void Close() override;

 private:
  Status Usable();
  // Makes the failure permanent, timeouts and cancellation included: after a broken-off send, part
  // of the data may have gone out and the stream cannot be resumed at a known point.
  Status Fail(Status s) {
    failed_ = true;
    return s;
  }

  int fd_;
  NetLimits limits_;
  bool failed_ = false;
};

Status PosixConnection::Usable() {
  if (fd_ < 0) {
    SetLastErrorText("connection closed");
    return Status::InvalidCall;
  }
  if (failed_) {
    SetLastErrorText("connection failed earlier");
    return Status::Failed;
  }
  return Status::Ok;
}

// Returns Ok only when all `n` bytes have been handed to the kernel, which does not mean the peer
// has read them. It tries send first and waits only when the socket buffer is full.
Status PosixConnection::SendAll(const void* data, size_t n) {
  if (const Status s = Usable(); s != Status::Ok) return s;
  const auto* p = static_cast<const uint8_t*>(data);
  // The deadline is on progress: it restarts whenever some bytes went out,
  // so a slow reader is served and a stalled one is given up on.
  auto deadline = DeadlineAfter(limits_.timeout_ms);
  while (n > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that could end the process.
    const ssize_t sent = send(fd_, p, n, MSG_NOSIGNAL);
    if (sent > 0) {
      p += sent;
      n -= static_cast<size_t>(sent);
      deadline = DeadlineAfter(limits_.timeout_ms);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const Status w = WaitFor(fd_, POLLOUT, deadline, limits_.cancel);
      if (w != Status::Ok) return Fail(w);
      continue;
    }
    // A return of 0 leaves errno unset, so EPIPE stands in for it.
    SetLastErrorFromErrno(sent < 0 ? errno : EPIPE);
    return Fail(Status::Failed);
  }
  return Status::Ok;
}

// Returns after the first successful read, which may bring fewer than `cap` bytes. Ok with `got`
// at 0 means that the peer has closed its sending side. A bad buffer argument is refused without
// marking the connection as failed.
Status PosixConnection::Recv(void* dst, size_t cap, size_t& got) {
  got = 0;
  if (const Status s = Usable(); s != Status::Ok) return s;
  if (dst == nullptr || cap == 0) {
    SetLastErrorText("nothing to receive into");
    return Status::InvalidCall;
  }
  const auto deadline = DeadlineAfter(limits_.timeout_ms);
  for (;;) {
    const Status w = WaitFor(fd_, POLLIN, deadline, limits_.cancel);
    if (w != Status::Ok) return Fail(w);
    const ssize_t r = recv(fd_, dst, cap, 0);
    if (r >= 0) {
      got = static_cast<size_t>(r);
      return Status::Ok;
    }
    // Readiness can prove false by the time of the read; the loop then waits again under the same
    // deadline.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    SetLastErrorFromErrno(errno);
    return Fail(Status::Failed);
  }
}

void PosixConnection::Close() {
  if (fd_ >= 0) {
    // The number is forgotten before anything else can reuse it.
    const int fd = fd_;
    fd_ = -1;
    ::close(fd);
  }
}

// Finishes a non-blocking connect: poll for POLLOUT, then SO_ERROR.
Status FinishConnect(int fd, const NetLimits& limits) {
  const Status w = WaitFor(fd, POLLOUT, DeadlineAfter(limits.timeout_ms), limits.cancel);
  if (w != Status::Ok) return w;
  // Becoming writable does not mean connected: a refused connection also ends the wait, and its
  // error is kept in SO_ERROR.
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
    SetLastErrorFromErrno(errno);
    return Status::Failed;
  }
  if (err != 0) {
    SetLastErrorFromErrno(err);
    return Status::Failed;
  }
  return Status::Ok;
}

}  // namespace

// Counts from an arbitrary start and is not moved by changes to the wall clock, so only
// differences between two values mean anything.
int64_t MonotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool ParseDottedIpv4(std::string_view text, uint32_t& out) {
  // inet_pton takes exactly four decimal parts; copy to get a terminator.
  char buf[INET_ADDRSTRLEN];
  if (text.empty() || text.size() >= sizeof buf) return false;
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  in_addr a{};
  if (inet_pton(AF_INET, buf, &a) != 1) return false;
  // Stored in network byte order, as sockaddr_in wants it; `out` is left alone when parsing fails.
  out = a.s_addr;
  return true;
}

Status PosixNet::Resolve(std::string_view host, Endpoint& out) {
  out = Endpoint{};
  // An embedded NUL would cut the name short in c_str(), and a different host would be looked up.
  if (host.empty() || host.find('\0') != std::string_view::npos) {
    SetLastErrorText("no host name");
    return Status::NotFound;
  }
  uint32_t addr = 0;
  if (ParseDottedIpv4(host, addr)) {
    out.ipv4 = addr;
    out.host.assign(host);
    out.addresses.push_back(addr);
    return Status::Ok;
  }
  const std::string name(host);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = 0;  // no AI_ADDRCONFIG, see the header
  addrinfo* list = nullptr;
  const int r = getaddrinfo(name.c_str(), nullptr, &hints, &list);
  if (r != 0) {
    if (r == EAI_SYSTEM) {
      SetLastErrorFromErrno(errno);
    } else {
      SetLastErrorText(gai_strerror(r));
    }
    return Status::NotFound;
  }
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET || a->ai_addr == nullptr || a->ai_addrlen < sizeof(sockaddr_in)) continue;
    const uint32_t v = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    // Drops repeated addresses but keeps the resolver's order: A, B, A becomes A, B, and the first
    // one ends up in ipv4.
    if (std::find(out.addresses.begin(), out.addresses.end(), v) == out.addresses.end()) {
      out.addresses.push_back(v);
    }
  }
  freeaddrinfo(list);
  if (out.addresses.empty()) {
    SetLastErrorText("no IPv4 address");
    return Status::NotFound;
  }
  out.ipv4 = out.addresses.front();
  out.host = name;
  return Status::Ok;
}

// Tries only `to.ipv4`, not the rest of the address list. On failure `out` is empty and `failed`
// names the step.
Status PosixNet::Connect(const Endpoint& to, uint16_t port, const NetLimits& limits,
                         std::unique_ptr<TcpConnection>& out, ConnectStep& failed) {
  out.reset();
  failed = ConnectStep::None;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    failed = ConnectStep::Socket;
    return Status::Failed;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = to.ipv4;
  Status s = Status::Ok;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    // An interrupted connect carries on in the background, so it is waited for like one in
    // progress instead of being called again.
    if (errno == EINPROGRESS || errno == EINTR) {
      s = FinishConnect(fd, limits);
    } else {
      SetLastErrorFromErrno(errno);
      s = Status::Failed;
    }
  }
  if (s == Status::Ok) {
    out.reset(new (std::nothrow) PosixConnection(fd, limits));
    if (!out) {
      SetLastErrorText("out of memory");
      s = Status::OutOfMemory;
    }
  }
  // No connection object took over the descriptor on these paths, so it is closed here; after
  // success its destructor does that.
  if (s != Status::Ok) {
    ::close(fd);
    failed = ConnectStep::Connect;
  }
  return s;
}

}  // namespace plat
