#pragma once
// The ranking client's HTTP connection: connects to port 80 of a host the
// caller has resolved, sends requests exactly as given, skips the status line
// and headers of a reply when it has them, and reads the body line by line,
// in blocks or straight into a file. One object per connection and per
// thread; it lives on a ranking worker's stack.
//
// Failures are silent: the failing operation hands its text to OnError, which
// only keeps it, and returns its failure value; the caller shows the user its
// own status text. Every wait ends after the process-wide deadline taken at
// construction (plat::NetTimeoutMs()) or when the cancel flag is set.
#include <atomic>
#include <cstdint>
#include <memory>

#include "game/replay_data.h"
#include "platform/files.h"
#include "platform/net.h"

class MySocket {
 public:
  static constexpr int kBlockSize = 256;         // receive block and file block
  static constexpr uint16_t kServerPort = 80;
  // The largest record a download may bring: the largest replay file the
  // replay reader accepts.
  static constexpr int64_t kMaxBodyBytes = kReplayMaxFileBytes;

  MySocket();
  ~MySocket();  // closes an open connection
  MySocket(const MySocket&) = delete;
  MySocket& operator=(const MySocket&) = delete;

  // The resolved server; not owned, must outlive the connection. Null: Connect fails.
  void SetHost(const plat::Endpoint* host);
  // The scene's cancel byte; nonzero ends any wait with the operation's
  // failure. Null: never cancelled. Takes effect at the next Connect.
  void SetCancelFlag(const std::atomic<uint8_t>* cancel);

  // Connects to port 80 at the host's first address (a connection still open
  // is closed first). 1 done; 0 failed ("MySocket::Connect/ソケットの作成に失敗"
  // or "MySocket::Connect/接続に失敗"), nothing left open. The receive state
  // is not touched.
  int Connect();
  // Sends the text without its NUL, or n bytes (n = 0 sends nothing and
  // succeeds). 0 on failure ("MySocket::Send/送信に失敗"), the connection closed.
  int Send(const char* text);
  int Send(const void* data, int n);

  // Copies up to n bytes of the stream: n, fewer when the peer closed, or -1
  // on a receive error. No terminator. When the n-th byte was the last one
  // buffered it waits for the next block (or the close) before returning n.
  int GetRecv(char* dst, int n);
  // One line into dst as a NUL-terminated string (n >= 2): 1 when a line,
  // or a piece of at most n - 2 bytes of a longer one, was stored; a complete
  // line ends in exactly one LF (CR LF folds, also across blocks). 0 at the
  // end of the stream (*closed = 1; a last line without LF is not delivered)
  // or on a receive error (*closed = 0), dst then "". dst is always terminated.
  int GetRecvLine(char* dst, int n, int* closed);
  // Copies the next line of the current receive block into dst without
  // consuming it (the rule of GetRecvLine, no further receive once anything
  // arrived). n > 256 is reported with ShowError and gives 0.
  int LookRecv(char* dst, int n);
  // When the reply begins with "HTTP/", consumes the status line and the
  // headers up to the empty line and stores the number of a line containing
  // "Length" in *length (when given). Any status is accepted. 1 done (also
  // when there is no header: nothing consumed); 0 when a header line cannot
  // be read.
  int SkipHttpHeader(int* length);
  // Sends the request, skips the reply's header and writes the body to the
  // file (created or truncated) until the peer closes. 1 done; 0 on any
  // failure, with the file deleted: it cannot be opened or written, the
  // receive failed or timed out, or the body grew past the body limit.
  int GetRecvWriteFile(const char* request, const char* path);
  // Closes the connection if one is open and empties the receive state.
  // Safe at any time, any number of times.
  void Close();
  // The error hook: keeps the text (a static string) for inspection only.
  void OnError(const char* text);

  // For tests and diagnostics.
  const char* LastErrorText() const { return last_error; }  // null: no failure yet
  int ReadPosition() const { return read_position; }
  int BufferedLength() const { return buffered_length; }
  bool Connected() const { return socket != nullptr; }
  uint32_t TimeoutMs() const { return timeout_ms; }
  void SetBodyLimit(int64_t bytes) { body_limit = bytes; }

 private:
  void Reset();
  bool HasUnconsumed() const { return read_position >= 0 && read_position < buffered_length; }
  int Refill();                        // one receive of up to 256 bytes: read position 0, length := result
  void CompleteHttpPrefix();           // receives more while the buffered bytes are a proper prefix of "HTTP/"
  int CopyLine(char* dst, int n, int from, int* end) const;  // GetRecvLine's copy rule over the buffer
  int FailFile(std::unique_ptr<plat::File>& file, const char* path, const char* text);

  const plat::Endpoint* host_entry;          // not owned; null after the reset
  std::unique_ptr<plat::TcpConnection> socket;  // null: not connected
  char recv_buffer[kBlockSize];              // the last block received
  int read_position;                         // next unconsumed byte; -1: nothing received on this connection
  int buffered_length;                       // last receive: bytes, 0 peer closed, -1 error
  // Ours, for the deadlines, the cancel and the body limit.
  const std::atomic<uint8_t>* cancel_flag;   // null: never cancelled
  uint32_t timeout_ms;                       // every wait's limit, from plat::NetTimeoutMs()
  int64_t body_limit;                        // GetRecvWriteFile's largest body, bytes
  const char* last_error;                    // the last text handed to OnError
};
