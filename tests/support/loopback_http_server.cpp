/*
 * Plays scripted HTTP exchanges to real clients over loopback sockets and supplies the canned
 * replies those scripts are built from. ExchangeFor turns a prepared reply into steps; Start binds
 * a port and launches one thread, where Run accepts a connection, adds its record and hands it to
 * Serve, which reads the request and then carries out the steps. Received bytes go through
 * ReceiveSome into connections_, which the test thread reads under mutex_ through Connections and
 * WaitFinished. Start must come before port() is used, and Stop joins the thread before closing
 * the listener.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testsupport {

// Whole microseconds, the remainder cut off: 2 s and 500999 ns give 2000500. The monotonic clock
// does not jump when the wall clock is set, so deadlines and arrival times stay comparable.
int64_t SteadyUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// ---- prepared replies ------------------------------------------------------

std::string StatusReply() {
  // Content-Length 9 counts "success" (7) plus CR LF (2); change the body and the number together.
  return "HTTP/1.0 200 OK\r\n"
         "Content-Type: text/plain\r\n"
         "Content-Length: 9\r\n"
         "\r\n"
         "success\r\n";
}

std::string EveryByteBody(size_t n) {
  std::string body(n, '\0');
  for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>(i & 0xFF);
  return body;
}

namespace {

std::vector<PreparedReply> MakePreparedReplies() {
  std::vector<PreparedReply> r;
  const std::string status = StatusReply();
  r.push_back({"status_crlf", {status}, ReplyEnd::Close});
  r.push_back({"body_only", {"success\n"}, ReplyEnd::Close});
  r.push_back({"status_lf",
               {"HTTP/1.0 200 OK\nContent-Type: text/plain\nContent-Length: 8\n\nsuccess\n"},
               ReplyEnd::Close});
  // The cut falls inside "HTTP", so a client that decides on its first block sees only "HT".
  r.push_back({"split_magic", {"HT", status.substr(2)}, ReplyEnd::Close});
  r.push_back({"split_crlf", {"success\r", "\n"}, ReplyEnd::Close});
  r.push_back({"line_300", {std::string(300, 'a') + "\n"}, ReplyEnd::Close});
  // "X-Pad: " is 7 bytes, and 7 + 247 = 254 before the LF. The CR LF variant below has 7 + 246 =
  // 253, so its CR is the 254th byte.
  r.push_back({"header_254",
               {"HTTP/1.0 200 OK\n" + ("X-Pad: " + std::string(247, 'p')) + "\n\nsuccess\n"},
               ReplyEnd::Close});
  r.push_back({"header_253_crlf",
               {"HTTP/1.0 200 OK\r\n" + ("X-Pad: " + std::string(246, 'p')) + "\r\n\r\nsuccess\r\n"},
               ReplyEnd::Close});
  // 512 bytes run through 0 to 255 twice, so both 256-byte halves are identical and include NUL,
  // CR and LF as plain body data.
  const std::string body = EveryByteBody(512);
  r.push_back({"body_512",
               {"HTTP/1.0 200 OK\r\nContent-Length: 512\r\n\r\n", body.substr(0, 256), body.substr(256)},
               ReplyEnd::Close});
  r.push_back({"close_at_once", {}, ReplyEnd::Close});
  r.push_back({"close_mid_line", {"HTTP/1.0 200 OK\r\nContent-Len"}, ReplyEnd::Close});
  r.push_back({"no_lf_at_end", {"success"}, ReplyEnd::Close});
  r.push_back({"reset_mid_line", {"succ"}, ReplyEnd::Reset});
  r.push_back({"reset_mid_body", {"HTTP/1.0 200 OK\r\n\r\n", EveryByteBody(300)}, ReplyEnd::Reset});
  r.push_back({"never_answers", {}, ReplyEnd::Hold});
  r.push_back({"endless_body", {"HTTP/1.0 200 OK\r\n\r\n"}, ReplyEnd::Stream});
  return r;
}

}  // namespace

// Built on the first call and kept for the rest of the program, so references to its entries, such
// as the one Prepared returns, stay valid.
const std::vector<PreparedReply>& PreparedReplies() {
  static const std::vector<PreparedReply> replies = MakePreparedReplies();
  return replies;
}

const PreparedReply& Prepared(const std::string& name) {
  for (const PreparedReply& r : PreparedReplies()) {
    if (r.name == name) return r;
  }
  std::fprintf(stderr, "no prepared reply named %s\n", name.c_str());
  std::abort();
}

// ---- steps -----------------------------------------------------------------

HttpStep HttpStep::Write(std::string b) {
  HttpStep s;
  s.kind = Kind::Write;
  s.bytes = std::move(b);
  return s;
}
HttpStep HttpStep::Pause(int ms) {
  HttpStep s;
  s.kind = Kind::Pause;
  s.ms = ms;
  return s;
}
// A default-constructed step already has kind Close.
HttpStep HttpStep::Close() { return HttpStep{}; }
HttpStep HttpStep::Reset() {
  HttpStep s;
  s.kind = Kind::Reset;
  return s;
}
HttpStep HttpStep::Hold() {
  HttpStep s;
  s.kind = Kind::Hold;
  return s;
}
HttpStep HttpStep::Stream(std::string pattern, uint64_t budget) {
  HttpStep s;
  s.kind = Kind::Stream;
  s.bytes = std::move(pattern);
  s.budget = budget;
  return s;
}

HttpStep HttpStep::AwaitData() {
  HttpStep s;
  s.kind = Kind::AwaitData;
  return s;
}

// The read mode stays at its default, so even a reply without segments first takes the request to
// its empty line. "body_512" becomes seven steps: three writes, a pause after each, and the close.
// The pause also gives a segment time to go out before a Reset, which discards unsent data.
HttpExchange ExchangeFor(const PreparedReply& reply, int pause_ms) {
  HttpExchange ex;
  for (const std::string& seg : reply.segments) {
    ex.steps.push_back(HttpStep::Write(seg));
    ex.steps.push_back(HttpStep::Pause(pause_ms));
  }
  switch (reply.end) {
    case ReplyEnd::Close: ex.steps.push_back(HttpStep::Close()); break;
    case ReplyEnd::Reset: ex.steps.push_back(HttpStep::Reset()); break;
    case ReplyEnd::Hold: ex.steps.push_back(HttpStep::Hold()); break;
    // 4096 is 16 × 256, so the repeated pattern joins without a seam and body byte i stays i mod
    // 256 throughout the stream.
    case ReplyEnd::Stream: ex.steps.push_back(HttpStep::Stream(EveryByteBody(4096), 1ull << 32)); break;
  }
  return ex;
}

// ---- the server ------------------------------------------------------------

namespace {
constexpr int kSliceMs = 50;
}

std::string LoopbackHttpServer::Connection::Bytes() const {
  std::string all;
  for (const Chunk& c : chunks) all += c.bytes;
  return all;
}

LoopbackHttpServer::LoopbackHttpServer(std::vector<HttpExchange> script, int lifetime_ms)
    : script_(std::move(script)), lifetime_ms_(lifetime_ms) {}

LoopbackHttpServer::~LoopbackHttpServer() { Stop(); }

bool LoopbackHttpServer::Start() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    std::perror("loopback server: socket");
    return false;
  }
  const int one = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname then writes the chosen one back into sa.
  sa.sin_port = 0;
  socklen_t len = sizeof sa;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    std::perror("loopback server: bind/listen");
    close(listener_);
    listener_ = -1;
    return false;
  }
  port_ = ntohs(sa.sin_port);
  // Set before the thread starts, because Run reads it through Stopping() without a lock.
  end_of_life_us_ = SteadyUs() + static_cast<int64_t>(lifetime_ms_) * 1000;
  thread_ = std::thread([this] { Run(); });
  return true;
}

// The join comes before the close because Run still polls and accepts on listener_. A second call
// finds nothing to join and listener_ at -1, so the destructor may follow an explicit Stop.
void LoopbackHttpServer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) {
    close(listener_);
    listener_ = -1;
  }
}

bool LoopbackHttpServer::Stopping() const { return stop_ || SteadyUs() >= end_of_life_us_; }

std::vector<LoopbackHttpServer::Connection> LoopbackHttpServer::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

// Counts before looking at the clock, so a timeout of 0 still makes one check. The lock is
// released before each 10 ms sleep, otherwise the server thread could not mark a connection
// finished.
bool LoopbackHttpServer::WaitFinished(size_t n, int timeout_ms) const {
  const int64_t until = SteadyUs() + static_cast<int64_t>(timeout_ms) * 1000;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      size_t done = 0;
      for (const Connection& c : connections_) done += c.finished ? 1 : 0;
      if (done >= n) return true;
    }
    if (SteadyUs() >= until) return false;
    poll(nullptr, 0, 10);
  }
}

void LoopbackHttpServer::Run() {
  size_t next = 0;
  while (!Stopping()) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, kSliceMs) <= 0) continue;
    // Non-blocking, so a full send buffer shows up as EAGAIN and SendAllBytes can keep checking
    // for a stop.
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int one = 1;
    // Without this, a small segment could be held back until the previous one is acknowledged,
    // blurring the timing of the script.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    size_t index;
    {
      std::lock_guard lock(mutex_);
      // Records are only appended, so the index keeps naming this connection even when the vector
      // reallocates.
      index = connections_.size();
      connections_.emplace_back();
    }
    if (next < script_.size()) {
      Serve(fd, script_[next++], index);
    } else {
      CloseDraining(fd, index);  // past the script: closed at once
    }
    std::lock_guard lock(mutex_);
    connections_[index].finished = true;
  }
}

void LoopbackHttpServer::MarkClosed(size_t index) {
  std::lock_guard lock(mutex_);
  connections_[index].client_closed = true;
}

// Returns the byte count after storing the chunk, 0 when nothing came in time or the error is
// transient, and -1 on the client's FIN or a hard error. limit must be at least 1: a zero-length
// recv returns 0, which would be taken for a FIN.
long LoopbackHttpServer::ReceiveSome(int fd, size_t index, size_t limit, int wait_ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return 0;
  char buf[65536];
  const ssize_t r = recv(fd, buf, std::min(limit, sizeof buf), 0);
  if (r > 0) {
    std::lock_guard lock(mutex_);
    connections_[index].chunks.push_back({std::string(buf, static_cast<size_t>(r)), SteadyUs()});
    return static_cast<long>(r);
  }
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  MarkClosed(index);
  return -1;
}

bool LoopbackHttpServer::SendAllBytes(int fd, const std::string& bytes, size_t index) {
  size_t off = 0;
  while (off < bytes.size()) {
    if (Stopping()) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test process.
    const ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n > 0) {
      off += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, kSliceMs);
      // Takes in client bytes while the send is blocked, so that two peers both busy sending
      // cannot block each other. The result is ignored: a client that closed only its sending side
      // can still receive.
      ReceiveSome(fd, index, 65536, 0);
      continue;
    }
    MarkClosed(index);
    return false;
  }
  return true;
}

void LoopbackHttpServer::PauseDraining(int fd, size_t index, int ms) {
  const int64_t until = SteadyUs() + static_cast<int64_t>(ms) * 1000;
  for (;;) {
    const int64_t left_ms = (until - SteadyUs()) / 1000;
    if (left_ms <= 0 || Stopping()) return;
    if (ReceiveSome(fd, index, 65536, static_cast<int>(std::min<int64_t>(left_ms, kSliceMs))) < 0) {
      // The client is gone: the rest of the pause is only time.
      poll(nullptr, 0, static_cast<int>(std::min<int64_t>(left_ms, kSliceMs)));
    }
  }
}

void LoopbackHttpServer::CloseDraining(int fd, size_t index) {
  // Unread bytes at close() would make the kernel answer with RST: read
  // what has arrived first, so a plain close is a plain FIN.
  while (ReceiveSome(fd, index, 65536, 0) > 0) {
  }
  close(fd);
}

void LoopbackHttpServer::Serve(int fd, const HttpExchange& ex, size_t index) {
  // The read phase.
  size_t received = 0;
  std::string head;
  while (ex.read != HttpExchange::Read::Nothing && !Stopping()) {
    // Searches everything gathered so far, so a terminator split over two receives ("\r\n\r", then
    // "\n") is still found.
    if (ex.read == HttpExchange::Read::ToEmptyLine &&
        (head.find("\n\n") != std::string::npos || head.find("\r\n\r\n") != std::string::npos)) {
      break;
    }
    if (ex.read == HttpExchange::Read::Bytes && received >= ex.read_bytes) break;
    size_t limit = ex.read_chunk;
    // Never reads past the requested total: read_bytes 10 with read_chunk 4 receives at most 4, 4
    // and 2, leaving later bytes in the socket.
    if (ex.read == HttpExchange::Read::Bytes) limit = std::min(limit, ex.read_bytes - received);
    const long got = ReceiveSome(fd, index, std::max<size_t>(limit, 1), kSliceMs);
    // Ends only the reading; the reply steps still run, so a client that half-closed after its
    // request gets its answer.
    if (got < 0) break;
    if (got > 0) {
      received += static_cast<size_t>(got);
      if (ex.read == HttpExchange::Read::ToEmptyLine) {
        std::lock_guard lock(mutex_);
        // The last chunk is the one ReceiveSome just added, since only this thread appends.
        head += connections_[index].chunks.back().bytes;
      }
      if (ex.read_pause_ms > 0) poll(nullptr, 0, ex.read_pause_ms);
    }
  }
  // The reply steps.
  bool open = true;
  for (const HttpStep& step : ex.steps) {
    if (!open || Stopping()) break;
    switch (step.kind) {
      case HttpStep::Kind::Write:
        if (!SendAllBytes(fd, step.bytes, index)) {
          // The client is gone; the remaining steps have no one to talk to.
          open = false;
          CloseDraining(fd, index);
        }
        break;
      case HttpStep::Kind::Pause:
        PauseDraining(fd, index, step.ms);
        break;
      case HttpStep::Kind::Close:
        CloseDraining(fd, index);
        open = false;
        break;
      case HttpStep::Kind::Reset: {
        // Linger on with a timeout of 0 makes close() drop unsent data and send RST. There is no
        // draining here, as a plain FIN is not wanted.
        const linger l{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close(fd);
        open = false;
        break;
      }
      case HttpStep::Kind::Hold:
        while (!Stopping() && ReceiveSome(fd, index, 65536, kSliceMs) >= 0) {
        }
        break;
      case HttpStep::Kind::AwaitData:
        for (;;) {
          pollfd p{fd, POLLIN, 0};
          // A FIN also wakes this poll, so a client that leaves without sending does not hold the
          // step until the server stops.
          if (Stopping() || (poll(&p, 1, kSliceMs) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0)) break;
        }
        break;
      case HttpStep::Kind::Stream: {
        uint64_t sent = 0;
        while (sent < step.budget && !Stopping()) {
          const size_t n = static_cast<size_t>(std::min<uint64_t>(step.bytes.size(), step.budget - sent));
          if (!SendAllBytes(fd, step.bytes.substr(0, n), index)) break;
          sent += n;
        }
        break;
      }
    }
  }
  // Reached with the socket open after Hold, AwaitData, Stream, a script without an end step, or a
  // stop; open being false means a step has already closed fd.
  if (open) CloseDraining(fd, index);
}

// ---- raw listener ----------------------------------------------------------

RawListener::~RawListener() {
  if (fd_ >= 0) close(fd_);
}

bool RawListener::Open(int backlog, int rcvbuf) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  // Set before listen() so that queued connections inherit the small buffer.
  if (rcvbuf > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd_, backlog) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    std::perror("raw listener");
    // fd_ stays set on this path; the destructor closes it.
    return false;
  }
  port_ = ntohs(sa.sin_port);
  return true;
}

// Returns 0 when no socket or port could be had, so callers can tell failure from a real port.
uint16_t ClosedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
    port = ntohs(sa.sin_port);
  }
  close(fd);  // bound but never listening: a connect there is refused
  return port;
}

}  // namespace testsupport
