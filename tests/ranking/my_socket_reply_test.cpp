// The replies a ranking exchange may meet, as one table of calls and their
// expected strings, results and flags: first over in-memory connections with
// exact block boundaries, then over real loopback sockets, where the same
// results must come whatever the blocks turn out to be.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ranking/socket_fixture.h"

namespace {

using sockettest::SocketTest;
using sockettest::Text;
using testsupport::EveryByteBody;

// Runs one table of scripted conversations against MySocket over two transports. Cases holds the
// replies with the calls to make and what each must return; RunCalls plays one case on a socket
// that is already connected and reports the request that went out. Each test then compares that
// request with what the peer received. The in-memory test fixes the block boundaries, while the
// loopback test leaves them to the system, so an expectation in the table must hold for both.
const char kRequest[] = "GET /cgi-bin/ranking.cgi?last_update_all\r\n\r\n";
const char kFileRequest[] = "GET /records/stage01_0.rpl\r\n\r\n";
const char kFilePath[] = "stage01_record.rpl";
const char kRecvText[] = "MySocket::GetRecvLine/受信に失敗";
const char kTooLargeText[] = "MySocket::GetRecvWriteFile/サイズが大きすぎます";

// Skip runs SkipHttpHeader, Line GetRecvLine, Recv GetRecv and WriteFile GetRecvWriteFile.
enum class Op { Skip, Line, Recv, WriteFile };

// One call and its expected outcome. Only op and n steer the call; the other fields are compared
// afterwards, and what text and extra mean depends on op.
struct Call {
  Op op;
  int n;             // Line, Recv: the size asked
  int result;
  std::string text;  // Line: the string; Recv: the bytes; WriteFile: the file's bytes
  int extra;         // Skip: the length stored (-1: none); Line: the closed flag; WriteFile: 1 file kept
};

struct Case {
  const char* name;
  const char* reply;  // a prepared reply
  std::vector<Call> calls;
  const char* hook = nullptr;  // the last failure text, null: none
  int64_t body_limit = MySocket::kMaxBodyBytes;
};

Call Skip(int result, int length) { return {Op::Skip, 0, result, "", length}; }
Call Line(int n, int result, std::string text, int closed) { return {Op::Line, n, result, std::move(text), closed}; }
Call Recv(int n, int result, std::string bytes) { return {Op::Recv, n, result, std::move(bytes), 0}; }
Call WriteFile(int result, std::string file, int kept) { return {Op::WriteFile, 0, result, std::move(file), kept}; }

// Built once, on first use, and shared by both tests. The entries are constant, so a test that
// needs other settings must apply them to its socket.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = [] {
    const std::string body = EveryByteBody(512);
    std::vector<Case> c;
    // The reply of the ranking server with a status line, all CR LF.
    c.push_back({"status line, CR LF", "status_crlf",
                 {Skip(1, 9), Line(256, 1, "success\n", 0), Line(256, 0, "", 1)}});
    c.push_back({"body only", "body_only", {Skip(1, -1), Line(256, 1, "success\n", 0), Line(256, 0, "", 1)}});
    c.push_back({"status line, LF", "status_lf", {Skip(1, 8), Line(256, 1, "success\n", 0)}});
    // A line cut off by the close is dropped: the result is 0 with an empty string, and the closed
    // flag tells the end of the stream from an error.
    c.push_back({"last line without LF", "no_lf_at_end", {Line(256, 0, "", 1)}});
    // Also 0 and an empty string, but the closed flag stays 0 and a failure text is left. Callers
    // need the flag to tell the two apart.
    c.push_back({"receive error", "reset_mid_line", {Line(256, 0, "", 0)}, kRecvText});
    // A read of size 256 hands out at most 256 - 2 = 254 bytes, so 300 letters come as 254 and
    // then 46 with the LF.
    c.push_back({"300-byte line in pieces", "line_300",
                 {Line(256, 1, std::string(254, 'a'), 0), Line(256, 1, std::string(46, 'a') + "\n", 0),
                  Line(256, 0, "", 1)}});
    c.push_back({"CR and LF in two blocks", "split_crlf", {Line(256, 1, "success\n", 0), Line(256, 0, "", 1)}});
    c.push_back({"512-byte body in blocks", "body_512",
                 {Skip(1, 512), Recv(256, 256, body.substr(0, 256)), Recv(256, 256, body.substr(256)),
                  Recv(256, 0, "")}});
    c.push_back({"512-byte body to a file", "body_512", {WriteFile(1, body, 1)}});
    c.push_back({"peer closes at once", "close_at_once", {Skip(1, -1), Line(256, 0, "", 1)}});
    // Once a header has begun, a close before its end is a failure, unlike the close at once
    // above, which counts as a reply without a header.
    c.push_back({"peer closes inside a header line", "close_mid_line", {Skip(0, -1)}});
    // Mended behaviour.
    c.push_back({"first block HT", "split_magic", {Skip(1, 9), Line(256, 1, "success\n", 0)}});
    // With 254 bytes a piece, this line's LF falls into a piece of its own and looks like the
    // empty line that ends a header. Reading "success" next shows that the skip did not stop
    // there. The 253-byte line below does the same with its CR as the 254th byte.
    c.push_back({"254-byte header line", "header_254", {Skip(1, -1), Line(256, 1, "success\n", 0)}});
    c.push_back({"253-byte header line, CR LF", "header_253_crlf", {Skip(1, -1), Line(256, 1, "success\n", 0)}});
    c.push_back({"RST in the body", "reset_mid_body", {WriteFile(0, "", 0)}, kRecvText});
    Case endless{"endless body", "endless_body", {WriteFile(0, "", 0)}, kTooLargeText};
    // Lowered from the default of 37,749,258 so that the endless reply is cut off after 64 KiB.
    endless.body_limit = 64 * 1024;
    c.push_back(endless);
    return c;
  }();
  return cases;
}

class ReplyTableTest : public SocketTest {
 protected:
  // Runs the calls of one case on a connected socket; the request sent is
  // returned through `sent`.
  void RunCalls(const Case& c, MySocket& s, std::string& sent) {
    sent.clear();
    bool request_sent = false;
    for (size_t i = 0; i < c.calls.size(); ++i) {
      const Call& call = c.calls[i];
      SCOPED_TRACE("call " + std::to_string(i));
      // The reading calls need a request sent beforehand, once for each case. GetRecvWriteFile
      // sends its own, so sending here too would put two requests on the connection.
      if (call.op != Op::WriteFile && !request_sent) {
        ASSERT_EQ(s.Send(kRequest), 1);
        sent = kRequest;
        request_sent = true;
      }
      switch (call.op) {
        case Op::Skip: {
          // Stays -1 if the call stores nothing, which is what the table expects for replies
          // without a length.
          int length = -1;
          EXPECT_EQ(s.SkipHttpHeader(&length), call.result);
          EXPECT_EQ(length, call.extra);
          break;
        }
        case Op::Line: {
          char line[256];
          // Filled with a non-zero byte so that a terminator found below was written by the call.
          // Without one, building the std::string would run past the buffer.
          std::memset(line, 'X', sizeof line);
          // Neither 0 nor 1, so a call that leaves the flag unset fails the comparison.
          int closed = 7;
          EXPECT_EQ(s.GetRecvLine(line, call.n, &closed), call.result);
          ASSERT_NE(std::memchr(line, '\0', static_cast<size_t>(call.n)), nullptr) << "not terminated";
          EXPECT_EQ(std::string(line), call.text);
          EXPECT_EQ(closed, call.extra);
          break;
        }
        case Op::Recv: {
          char block[256];
          const int r = s.GetRecv(block, call.n);
          EXPECT_EQ(r, call.result);
          // Guards the cast: a result of -1 would become a huge length. The bytes are compared by
          // count because the body may contain NUL.
          if (r > 0) {
            EXPECT_EQ(std::string(block, static_cast<size_t>(r)), call.text);
          }
          break;
        }
        case Op::WriteFile:
          EXPECT_EQ(s.GetRecvWriteFile(kFileRequest, kFilePath), call.result);
          sent = kFileRequest;
          request_sent = true;
          // Checked in both directions: a failed download must leave no file behind.
          EXPECT_EQ(testsupport::FileExists(kFilePath), call.extra == 1);
          if (call.extra == 1) {
            EXPECT_EQ(testsupport::ReadFile(kFilePath), call.text);
          }
          break;
      }
    }
    EXPECT_EQ(Text(s.LastErrorText()), Text(c.hook));
  }
};

TEST_F(ReplyTableTest, InMemoryWithExactBlocks) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    testsupport::Headless().Reset();
    // The script has to be queued before Connect, which takes it up.
    net().ScriptNextConnection(sockettest::Scripted(testsupport::Prepared(c.reply)));
    MySocket s;
    s.SetHost(&ScriptedHost());
    s.SetBodyLimit(c.body_limit);
    ASSERT_EQ(s.Connect(), 1);
    std::string sent;
    RunCalls(c, s, sent);
    s.Close();
    // One entry means one connection, and its content must be the request and nothing more.
    EXPECT_EQ(net().ScriptedSent(), std::vector<std::string>{sent});
    // Without this, a file kept by one case would still exist when a later case expects none.
    std::remove(kFilePath);
  }
}

TEST_F(ReplyTableTest, OverLoopbackSockets) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    testsupport::Headless().Reset();
    testsupport::LoopbackHttpServer server({testsupport::ExchangeFor(testsupport::Prepared(c.reply))});
    ASSERT_TRUE(server.Start());
    MySocket s;
    s.SetHost(&HostFor(server.port()));
    s.SetBodyLimit(c.body_limit);
    ASSERT_EQ(s.Connect(), 1);
    std::string sent;
    RunCalls(c, s, sent);
    s.Close();
    // The server's record is read only once the exchange is over; before that the bytes could be
    // incomplete.
    ASSERT_TRUE(server.WaitFinished(1, 10000));
    // The request arrives exactly as passed: no version, Host header or escape added.
    EXPECT_EQ(server.Connections()[0].Bytes(), sent);
    const auto log = net().Connects();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(plat::Ipv4Text(log[0].ipv4), "127.0.0.1");
    // The endpoint names port 80, while the connection really goes to the port the test server
    // listens on.
    EXPECT_EQ(log[0].port_asked, 80);
    EXPECT_EQ(log[0].port_used, server.port());
    EXPECT_EQ(log[0].result, plat::Status::Ok);
    std::remove(kFilePath);
  }
}

}  // namespace
