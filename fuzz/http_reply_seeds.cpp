// Writes the seed corpus of http_reply_fuzz: every prepared reply of the
// loopback test server, in the harness's input form (see http_reply_fuzz.cpp).
// Run at build time; the corpus is never checked in.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/loopback_http_server.h"

namespace {

std::string Encode(const testsupport::PreparedReply& r) {
  uint8_t end = 0;
  std::string reply;
  std::vector<size_t> sizes;
  for (const std::string& seg : r.segments) {
    for (size_t at = 0; at < seg.size(); at += 256) sizes.push_back(std::min<size_t>(256, seg.size() - at));
    reply += seg;
  }
  switch (r.end) {
    case testsupport::ReplyEnd::Close: end = 0; break;
    case testsupport::ReplyEnd::Reset: end = 1; break;
    case testsupport::ReplyEnd::Hold: end = 2; break;
    case testsupport::ReplyEnd::Stream:
      reply += testsupport::EveryByteBody(4096);
      end = 0;
      break;
  }
  if (sizes.size() > 7) sizes.resize(7);  // cycled by the harness
  std::string out;
  out += static_cast<char>(end | (sizes.size() << 2) | (3u << 5));
  for (size_t n : sizes) out += static_cast<char>(n - 1);
  return out + reply;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  mkdir(dir.c_str(), 0755);
  for (const testsupport::PreparedReply& r : testsupport::PreparedReplies()) {
    const std::string path = dir + "/" + r.name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
      std::perror(path.c_str());
      return 1;
    }
    const std::string bytes = Encode(r);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
