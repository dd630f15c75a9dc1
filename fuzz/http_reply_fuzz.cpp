// libFuzzer harness: a hostile or broken HTTP reply against MySocket's
// readers, over an in-memory connection with chosen block boundaries.
//
// Input: byte 0 = bits 0-1 how the peer ends (0 close, 1 receive error,
// 2 time-out, 3 cancel), bits 2-4 the number k of size bytes, bits 5-7 the
// seed of the call sequence; then k size bytes (block size = byte + 1,
// cycled); the rest is the reply. With k = 0 the reply is one segment, split
// only by the caller's sizes.
//
// Driven: SkipHttpHeader, then GetRecvLine with n = 256 and n = 32, LookRecv
// and GetRecv in a sequence drawn from the seed, until the stream ends.
// Checked on every call: the string is terminated within n, a stored line
// holds a CR right before its final LF only where the reply had CR CR LF
// (one CR folds, as the client's rule says), results stay in their range and
// the receive state inside its buffer; ASan sees every destination as a heap
// block of exactly n bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "ranking/my_socket.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "http_reply_fuzz: %s\n", what);
  std::abort();
}

void CheckString(const char* dst, int n, const std::string& reply) {
  const void* nul = std::memchr(dst, '\0', static_cast<size_t>(n));
  if (nul == nullptr) Fail("result not terminated within n");
  const size_t len = static_cast<size_t>(static_cast<const char*>(nul) - dst);
  if (len >= 2 && dst[len - 1] == '\n' && dst[len - 2] == '\r' && reply.find("\r\r\n") == std::string::npos) {
    Fail("a stored line holds CR LF");
  }
}

void CheckState(const MySocket& s) {
  if (s.ReadPosition() < -1 || s.ReadPosition() > MySocket::kBlockSize) Fail("read position outside the buffer");
  if (s.BufferedLength() < -1 || s.BufferedLength() > MySocket::kBlockSize) Fail("buffered length outside the buffer");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzharness::InstallPlatform();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  const size_t k = (control >> 2) & 7u;
  if (size < 1 + k) return 0;
  std::vector<size_t> sizes;
  for (size_t i = 0; i < k; ++i) sizes.push_back(static_cast<size_t>(data[1 + i]) + 1);
  const std::string reply(reinterpret_cast<const char*>(data + 1 + k), size - 1 - k);

  plat::headless::ScriptedConnection script;
  if (sizes.empty()) {
    if (!reply.empty()) script.segments.push_back(reply);
  } else {
    size_t at = 0;
    for (size_t i = 0; at < reply.size(); ++i) {
      const size_t n = std::min(sizes[i % sizes.size()], reply.size() - at);
      script.segments.push_back(reply.substr(at, n));
      at += n;
    }
  }
  static const plat::headless::ScriptedEnd kEnds[] = {
      plat::headless::ScriptedEnd::Close, plat::headless::ScriptedEnd::Error,
      plat::headless::ScriptedEnd::Stall, plat::headless::ScriptedEnd::Cancel};
  script.end = kEnds[control & 3u];

  plat::headless::RedirectingNet& net = fuzzharness::Platform().net;
  net.Reset();
  net.AddHost("fuzz.test");
  net.ScriptNextConnection(script);
  plat::Endpoint host;
  if (net.Resolve("fuzz.test", host) != plat::Status::Ok) Fail("resolve");
  MySocket s;
  s.SetHost(&host);
  if (s.Connect() != 1) Fail("connect");

  int length = -12345;
  const int skipped = s.SkipHttpHeader(&length);
  if (skipped != 0 && skipped != 1) Fail("SkipHttpHeader result");
  CheckState(s);

  uint32_t state = (static_cast<uint32_t>(control >> 5) + 1u) * 2654435761u + static_cast<uint32_t>(size);
  for (int step = 0; step < 20000; ++step) {
    state = state * 1103515245u + 12345u;
    const uint32_t pick = (state >> 16) % 8u;
    if (pick <= 4) {
      const int n = pick <= 2 ? 256 : 32;
      std::unique_ptr<char[]> dst(new char[static_cast<size_t>(n)]);
      std::memset(dst.get(), 'X', static_cast<size_t>(n));
      int closed = 9;
      const int r = s.GetRecvLine(dst.get(), n, &closed);
      CheckString(dst.get(), n, reply);
      CheckState(s);
      if (r != 0 && r != 1) Fail("GetRecvLine result");
      if (closed != 0 && closed != 1) Fail("closed flag");
      if (r == 1 && closed != 0) Fail("closed flag with a line");
      if (r == 0) break;
    } else if (pick <= 6) {
      const int n = pick == 5 ? 256 : 32;
      std::unique_ptr<char[]> dst(new char[static_cast<size_t>(n)]);
      std::memset(dst.get(), 'X', static_cast<size_t>(n));
      const int r = s.LookRecv(dst.get(), n);
      CheckString(dst.get(), n, reply);
      CheckState(s);
      if (r != 0 && r != 1) Fail("LookRecv result");
    } else {
      const int n = 1 + static_cast<int>((state >> 8) % 300u);
      std::unique_ptr<char[]> dst(new char[static_cast<size_t>(n)]);
      const int r = s.GetRecv(dst.get(), n);
      CheckState(s);
      if (r < -1 || r > n) Fail("GetRecv result");
      if (r < n) break;  // the close or an error
    }
  }
  s.Close();
  return 0;
}
