#include "ranking/my_socket.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/error_report.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

const char kTextSocket[] = "MySocket::Connect/ソケットの作成に失敗";
const char kTextConnect[] = "MySocket::Connect/接続に失敗";
const char kTextSend[] = "MySocket::Send/送信に失敗";
// GetRecv and LookRecv hand over GetRecvLine's text too.
const char kTextRecv[] = "MySocket::GetRecvLine/受信に失敗";
const char kTextLineSize[] = "MySocket::GetRecvLine/サイズが小さすぎます";
const char kTextLookSize[] = "MySocket::LookRecv/サイズは256以下でないと駄目です";
const char kTextOpen[] = "MySocket::GetRecvWriteFile/ファイルを開くのに失敗";
const char kTextWrite[] = "MySocket::GetRecvWriteFile/ファイルの書き込みに失敗";
const char kTextTooLarge[] = "MySocket::GetRecvWriteFile/サイズが大きすぎます";

const char kHttpMagic[] = "HTTP/";
constexpr int kHttpMagicLength = 5;

// "%s %d" on a header line: a word, blanks, a decimal number (clamped to the
// int range). false when there is no word or no number.
bool ParseWordAndNumber(const char* line, int& out) {
  const char* p = line;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char* word = p;
  while (*p != '\0' && !(*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  if (p == word) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(p, &end, 10);
  if (end == p) return false;
  out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return true;
}

}  // namespace

MySocket::MySocket() {
  Reset();
  timeout_ms = plat::NetTimeoutMs();
}

MySocket::~MySocket() { Close(); }

void MySocket::Reset() {
  host_entry = nullptr;
  socket.reset();
  recv_buffer[0] = '\0';
  read_position = -1;
  buffered_length = 0;
  cancel_flag = nullptr;
  timeout_ms = plat::kNetTimeoutMs;
  body_limit = kMaxBodyBytes;
  last_error = nullptr;
}

void MySocket::SetHost(const plat::Endpoint* host) { host_entry = host; }

void MySocket::SetCancelFlag(const std::atomic<uint8_t>* cancel) { cancel_flag = cancel; }

void MySocket::OnError(const char* text) { last_error = text; }

int MySocket::Connect() {
  if (socket) Close();
  plat::Net* net = plat::Installed().net;
  if (host_entry == nullptr || net == nullptr) {
    OnError(kTextConnect);
    return 0;
  }
  plat::NetLimits limits;
  limits.timeout_ms = timeout_ms;
  limits.cancel = cancel_flag;
  plat::ConnectStep failed = plat::ConnectStep::None;
  if (net->Connect(*host_entry, kServerPort, limits, socket, failed) != plat::Status::Ok) {
    socket.reset();
    OnError(failed == plat::ConnectStep::Socket ? kTextSocket : kTextConnect);
    return 0;
  }
  return 1;
}

int MySocket::Send(const char* text) {
  if (text == nullptr) {
    OnError(kTextSend);
    Close();
    return 0;
  }
  const size_t n = std::strlen(text);
  if (n > static_cast<size_t>(INT_MAX)) {
    OnError(kTextSend);
    Close();
    return 0;
  }
  return Send(text, static_cast<int>(n));
}

int MySocket::Send(const void* data, int n) {
  // One call of ours per request line or block; the socket layer loops until
  // every byte is out.
  if (!socket || n < 0 || (n > 0 && data == nullptr) ||
      socket->SendAll(data, static_cast<size_t>(n)) != plat::Status::Ok) {
    OnError(kTextSend);
    Close();
    return 0;
  }
  return 1;
}

int MySocket::Refill() {
  size_t got = 0;
  read_position = 0;
  if (!socket || socket->Recv(recv_buffer, sizeof recv_buffer, got) != plat::Status::Ok) {
    buffered_length = -1;
  } else {
    buffered_length = static_cast<int>(got);
  }
  return buffered_length;
}

int MySocket::GetRecv(char* dst, int n) {
  if (dst == nullptr || n <= 0) return 0;
  int count = 0;
  for (;;) {
    while (HasUnconsumed()) {
      if (count == n) return n;
      dst[count++] = recv_buffer[read_position++];
    }
    // Also after the n-th byte, when it was the last one buffered: the call
    // then waits for the next block or the close.
    const int r = Refill();
    if (r == 0) return count;
    if (r < 0) {
      OnError(kTextRecv);
      return -1;
    }
  }
}

int MySocket::GetRecvLine(char* dst, int n, int* closed) {
  if (closed != nullptr) *closed = 0;
  if (dst == nullptr || n < 2) {
    if (dst != nullptr && n == 1) dst[0] = '\0';
    OnError(kTextLineSize);
    return 0;
  }
  int count = 0;
  for (;;) {
    while (HasUnconsumed()) {
      if (count == n - 2) {
        dst[count] = '\0';
        return 1;
      }
      const char c = recv_buffer[read_position++];
      dst[count++] = c;
      if (c == '\n') {
        // A CR right before it, also one that ended the previous block,
        // becomes the line feed.
        if (count >= 2 && dst[count - 2] == '\r') {
          dst[count - 2] = '\n';
          --count;
        }
        dst[count] = '\0';
        return 1;
      }
    }
    const int r = Refill();
    if (r <= 0) {
      dst[0] = '\0';  // a line the stream did not finish is not delivered
      if (r == 0) {
        if (closed != nullptr) *closed = 1;
      } else {
        OnError(kTextRecv);
      }
      return 0;
    }
  }
}

int MySocket::CopyLine(char* dst, int n, int from, int* end) const {
  int count = 0;
  int p = from;
  while (p >= 0 && p < buffered_length && count < n - 2) {
    const char c = recv_buffer[p++];
    dst[count++] = c;
    if (c == '\n') {
      if (count >= 2 && dst[count - 2] == '\r') {
        dst[count - 2] = '\n';
        --count;
      }
      break;
    }
  }
  dst[count] = '\0';
  if (end != nullptr) *end = p;
  return count;
}

int MySocket::LookRecv(char* dst, int n) {
  if (n > kBlockSize) {
    ShowError(kTextLookSize);
    return 0;
  }
  if (dst == nullptr || n < 2) {
    if (dst != nullptr && n == 1) dst[0] = '\0';
    OnError(kTextLineSize);
    return 0;
  }
  if (read_position < 0) {
    const int r = Refill();
    if (r == 0) {
      dst[0] = '\0';
      return 1;
    }
    if (r < 0) {
      dst[0] = '\0';
      OnError(kTextRecv);
      return 0;
    }
  }
  CopyLine(dst, n, read_position, nullptr);
  return 1;
}

void MySocket::CompleteHttpPrefix() {
  // A first block shorter than five bytes ("HT") decides nothing: while the
  // unconsumed bytes are a proper prefix of "HTTP/", receive more into the
  // free end of the buffer (moved to its front first, order kept).
  for (;;) {
    if (!socket || !HasUnconsumed()) return;
    const int have = buffered_length - read_position;
    if (have >= kHttpMagicLength) return;
    if (std::memcmp(recv_buffer + read_position, kHttpMagic, static_cast<size_t>(have)) != 0) return;
    if (read_position > 0) {
      std::memmove(recv_buffer, recv_buffer + read_position, static_cast<size_t>(have));
      read_position = 0;
      buffered_length = have;
    }
    size_t got = 0;
    const plat::Status s =
        socket->Recv(recv_buffer + buffered_length, sizeof recv_buffer - static_cast<size_t>(buffered_length), got);
    // A close or an error shows again at the next receive; the bytes kept
    // are read as they are.
    if (s != plat::Status::Ok || got == 0) return;
    buffered_length += static_cast<int>(got);
  }
}

int MySocket::SkipHttpHeader(int* length) {
  char line[kBlockSize];
  LookRecv(line, kBlockSize);  // after a failed peek nothing is buffered: no header
  CompleteHttpPrefix();
  if (!HasUnconsumed() || buffered_length - read_position < kHttpMagicLength ||
      std::memcmp(recv_buffer + read_position, kHttpMagic, kHttpMagicLength) != 0) {
    return 1;  // no header: the body starts here
  }
  bool previous_ended_line = true;
  for (;;) {
    int closed = 0;
    if (!GetRecvLine(line, kBlockSize, &closed)) return 0;
    // A lone LF after a piece of a long line is that line's end, not the
    // empty line.
    if (line[0] == '\n' && line[1] == '\0' && previous_ended_line) return 1;
    if (length != nullptr && std::strstr(line, "Length") != nullptr) {
      int value = 0;
      if (ParseWordAndNumber(line, value)) *length = value;
    }
    const size_t len = std::strlen(line);
    previous_ended_line = len > 0 && line[len - 1] == '\n';
  }
}

int MySocket::FailFile(std::unique_ptr<plat::File>& file, const char* path, const char* text) {
  if (file) {
    file->Close();
    file.reset();
  }
  plat::Installed().files->Remove(path);
  if (text != nullptr) OnError(text);
  return 0;
}

int MySocket::GetRecvWriteFile(const char* request, const char* path) {
  if (!Send(request)) return 0;
  int length = 0;
  if (!SkipHttpHeader(&length)) return 0;  // the length does not limit the body
  std::unique_ptr<plat::File> file;
  if (path == nullptr || plat::Installed().files->Open(path, plat::OpenMode::WriteBinary, file) != plat::Status::Ok) {
    OnError(kTextOpen);
    return 0;
  }
  char block[kBlockSize];
  int64_t total = 0;
  for (;;) {
    const int r = GetRecv(block, kBlockSize);
    if (r < 0) return FailFile(file, path, nullptr);  // GetRecv has handed over its text
    if (total + r > body_limit) return FailFile(file, path, kTextTooLarge);
    if (r > 0 && file->Write(block, static_cast<size_t>(r)) != static_cast<size_t>(r)) {
      return FailFile(file, path, kTextWrite);
    }
    total += r;
    if (r < kBlockSize) break;  // the peer closed
  }
  const plat::Status closed = file->Close();  // the last bytes are flushed here
  file.reset();
  if (closed != plat::Status::Ok) return FailFile(file, path, kTextWrite);
  return 1;
}

void MySocket::Close() {
  if (socket) {
    socket->Close();
    socket.reset();
  }
  read_position = -1;
  buffered_length = 0;
  recv_buffer[0] = '\0';
}
