#pragma once
// A scripted HTTP peer on 127.0.0.1 for the ranking client's tests: plain
// POSIX sockets and one std::thread. It serves connections one after another,
// each from the next exchange of its script, records every byte it receives
// with its arrival time, and stops by itself after a bounded lifetime as well
// as in its destructor (the thread is joined, never detached). Every wait is
// cut into 50 ms slices so that a stop is seen at once.
//
// Also here: the prepared replies, the byte streams the client is tested
// against, shared by the loopback tests, the in-memory scripted tests and the
// fuzz seeds.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// ---- prepared replies ------------------------------------------------------

// How a peer ends after its segments.
enum class ReplyEnd : uint8_t {
  Close,   // FIN: the client reads the close
  Reset,   // RST (SO_LINGER 0): the client's receive fails
  Hold,    // never answers more; waits until the client closes
  Stream,  // an endless body (up to a large byte budget)
};

struct PreparedReply {
  std::string name;
  std::vector<std::string> segments;  // sent apart, so that each arrives as its own block
  ReplyEnd end = ReplyEnd::Close;
};

// The status-line reply of the ranking server: "HTTP/1.0 200 OK", a
// Content-Type, "Content-Length: 9", the empty line and "success", all CR LF.
std::string StatusReply();
// Every byte value twice: n bytes, byte i = i mod 256.
std::string EveryByteBody(size_t n);

// The replies by name:
//  "status_crlf"      StatusReply() in one segment
//  "body_only"        "success\n"
//  "status_lf"        status line and headers ended by LF
//  "split_magic"      "HT", then "TP/1.0 200 OK..." (the rest of StatusReply())
//  "split_crlf"       "success\r", then "\n"
//  "line_300"         300 'a' bytes and LF, body only
//  "header_254"       a header line of 254 bytes before its LF, then the empty line and "success\n"
//  "header_253_crlf"  a header line of 253 bytes before CR LF, then the empty line and "success\r\n"
//  "body_512"         a status line and Content-Length 512, then EveryByteBody(512) in two blocks
//  "close_at_once"    no bytes, then the close
//  "close_mid_line"   a status line and "Content-Len", then the close
//  "no_lf_at_end"     "success" and the close
//  "reset_mid_line"   "succ", then RST
//  "reset_mid_body"   a header and 300 body bytes, then RST
//  "never_answers"    nothing; the peer holds the connection
//  "endless_body"     a header, then an endless body
const std::vector<PreparedReply>& PreparedReplies();
const PreparedReply& Prepared(const std::string& name);  // aborts for an unknown name

// ---- the server ------------------------------------------------------------

struct HttpStep {
  enum class Kind : uint8_t { Write, Pause, Close, Reset, Hold, Stream, AwaitData };
  Kind kind = Kind::Close;
  std::string bytes;    // Write: the bytes; Stream: the pattern repeated
  int ms = 0;           // Pause
  uint64_t budget = 0;  // Stream: bytes at most

  static HttpStep Write(std::string b);
  static HttpStep Pause(int ms);
  static HttpStep Close();
  static HttpStep Reset();
  static HttpStep Hold();
  static HttpStep Stream(std::string pattern, uint64_t budget);
  // Waits until the client's bytes arrive, without reading them (so a Reset
  // after it resets a peer that never read anything).
  static HttpStep AwaitData();
};

struct HttpExchange {
  enum class Read : uint8_t {
    ToEmptyLine,  // up to LF LF or CR LF CR LF (or the client's close)
    Bytes,        // exactly read_bytes (or the close)
    Nothing,
  };
  Read read = Read::ToEmptyLine;
  size_t read_bytes = 0;
  size_t read_chunk = 65536;  // bytes per receive; with read_pause_ms a slow reader
  int read_pause_ms = 0;
  std::vector<HttpStep> steps;  // after the read; a connection left open is closed (FIN) at the end
};

// The exchange that plays a prepared reply: read the request to its empty
// line, then each segment with a pause of pause_ms after it, then the end.
HttpExchange ExchangeFor(const PreparedReply& reply, int pause_ms = 40);

class LoopbackHttpServer {
 public:
  struct Chunk {
    std::string bytes;
    int64_t at_us;  // steady clock (CLOCK_MONOTONIC), microseconds
  };
  struct Connection {
    std::vector<Chunk> chunks;  // as received
    bool client_closed = false; // the client's FIN or RST was seen
    bool finished = false;      // the exchange is over
    std::string Bytes() const;  // all chunks joined
  };

  explicit LoopbackHttpServer(std::vector<HttpExchange> script, int lifetime_ms = 20000);
  ~LoopbackHttpServer();  // Stop()
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Binds 127.0.0.1 port 0, listens and starts the thread. false (reason on
  // stderr) when any step fails.
  bool Start();
  uint16_t port() const { return port_; }
  void Stop();  // ends every wait, closes everything, joins

  std::vector<Connection> Connections() const;
  // Waits (up to timeout_ms) until n connections have finished their exchange.
  bool WaitFinished(size_t n, int timeout_ms) const;

 private:
  void Run();
  void Serve(int fd, const HttpExchange& ex, size_t index);
  bool Stopping() const;
  // Receives what has arrived (at most `limit` bytes); -1 when the client is
  // gone. Waits up to wait_ms for the first byte.
  long ReceiveSome(int fd, size_t index, size_t limit, int wait_ms);
  bool SendAllBytes(int fd, const std::string& bytes, size_t index);
  void PauseDraining(int fd, size_t index, int ms);
  void CloseDraining(int fd, size_t index);
  void MarkClosed(size_t index);

  std::vector<HttpExchange> script_;
  int lifetime_ms_;
  int listener_ = -1;
  uint16_t port_ = 0;
  int64_t end_of_life_us_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Connection> connections_;
};

// A listening socket on 127.0.0.1 that never accepts: with backlog 0 the
// first connect completes (and waits in the queue, its bytes unread), the
// next one hangs in its handshake. rcvbuf > 0 shrinks the receive buffer the
// queued connection gets, so that a client's send soon blocks.
class RawListener {
 public:
  RawListener() = default;
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;
  bool Open(int backlog, int rcvbuf = 0);
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (bound once, then closed).
uint16_t ClosedLoopbackPort();

// Steady clock in microseconds (CLOCK_MONOTONIC), the clock of Chunk::at_us.
int64_t SteadyUs();

}  // namespace testsupport
