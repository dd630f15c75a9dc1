// MySocket's own rules over in-memory connections with exact blocks: the
// failure texts its hook keeps, the peek, the block rules of GetRecv, the
// header parse, the file download's failures, and the lifetime of the
// connection (over a loopback server, which sees the client leave).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "ranking/socket_fixture.h"

namespace {

using plat::headless::ScriptedConnection;
using plat::headless::ScriptedEnd;
using sockettest::SocketTest;
using sockettest::Text;

// Checks MySocket's behaviour one rule at a time, mostly against scripted peers whose blocks and
// way of ending are chosen by the test. ConnectScripted queues such a peer and connects to it; the
// tests then call the socket and compare results, buffers and the last failure text. A stream can
// end by close, error, stall or cancel, and many cases differ in that alone. Real loopback
// connections serve where a refused port or the moment of closing matters.
const char kRecvText[] = "MySocket::GetRecvLine/受信に失敗";

// The helper is public because the case lambdas call it through a MySocketTest reference. They are
// written inside a TEST_F body, which is a derived class, and protected access through a base
// reference would not compile there.
class MySocketTest : public SocketTest {
 public:
  // A socket connected to a scripted peer that sends `segments`, then ends.
  void ConnectScripted(MySocket& s, std::vector<std::string> segments, ScriptedEnd end = ScriptedEnd::Close) {
    ScriptedConnection c;
    c.segments = std::move(segments);
    c.end = end;
    // Must come before Connect, which uses up the queued script.
    net().ScriptNextConnection(c);
    s.SetHost(&ScriptedHost());
    // A failed assertion leaves only this helper, not the test that called it; the test goes on
    // with an unconnected socket.
    ASSERT_EQ(s.Connect(), 1);
  }
};

// ---- the hook's texts -----------------------------------------------------------

TEST_F(MySocketTest, EveryFailureNamesItselfThroughTheHook) {
  struct Case {
    const char* name;
    // Returns the tested call's result, or -9 when a side condition fails. No case expects -9, so
    // both kinds of failure show up in the one comparison of results.
    std::function<int(MySocketTest&, MySocket&)> run;
    int result;
    const char* text;
  };
  const auto scripted = [](MySocketTest& t, ScriptedConnection c) {
    t.net().ScriptNextConnection(std::move(c));
  };
  const Case cases[] = {
      {"no host entry", [](MySocketTest&, MySocket& s) { return s.Connect(); }, 0, "MySocket::Connect/接続に失敗"},
      {"socket cannot be created",
       [&](MySocketTest& t, MySocket& s) {
         ScriptedConnection c;
         c.connect_result = plat::Status::Failed;
         // A failure while creating the socket has a text of its own, apart from the one for a
         // failed connection.
         c.failed_step = plat::ConnectStep::Socket;
         scripted(t, c);
         s.SetHost(&t.ScriptedHost());
         return s.Connect();
       },
       0, "MySocket::Connect/ソケットの作成に失敗"},
      {"connection refused",
       [](MySocketTest& t, MySocket& s) {
         s.SetHost(&t.HostFor(testsupport::ClosedLoopbackPort()));
         return s.Connect();
       },
       0, "MySocket::Connect/接続に失敗"},
      {"send fails",
       [&](MySocketTest& t, MySocket& s) {
         ScriptedConnection c;
         // The request below is 10 bytes long and the peer takes 3, so the send breaks off part of
         // the way through.
         c.send_limit = 3;
         scripted(t, c);
         s.SetHost(&t.ScriptedHost());
         if (!s.Connect()) return -9;
         return s.Send("GET /x\r\n\r\n");
       },
       0, "MySocket::Send/送信に失敗"},
      {"send without a connection", [](MySocketTest&, MySocket& s) { return s.Send("x", 1); }, 0,
       "MySocket::Send/送信に失敗"},
      {"GetRecv receive error",
       [](MySocketTest& t, MySocket& s) {
         // Two bytes arrive before the error, but the result is still -1: a receive error is not
         // turned into a short count.
         t.ConnectScripted(s, {"ab"}, ScriptedEnd::Error);
         char b[8];
         return s.GetRecv(b, 8);
       },
       -1, kRecvText},
      {"GetRecvLine time-out",
       [](MySocketTest& t, MySocket& s) {
         t.ConnectScripted(s, {}, ScriptedEnd::Stall);
         char b[8];
         // Starts at a value the call must overwrite: a time-out has to store 0, since the peer
         // did not close.
         int closed = 5;
         const int r = s.GetRecvLine(b, 8, &closed);
         return closed == 0 ? r : -9;
       },
       0, kRecvText},
      {"LookRecv cancelled",
       [](MySocketTest& t, MySocket& s) {
         t.ConnectScripted(s, {}, ScriptedEnd::Cancel);
         // Old content in the buffer shows that a failed peek leaves an empty string, not what was
         // there before.
         char b[8] = "junk";
         const int r = s.LookRecv(b, 8);
         return b[0] == '\0' ? r : -9;
       },
       0, kRecvText},
      {"file cannot be opened",
       [](MySocketTest& t, MySocket& s) {
         testsupport::Headless().files.FailOpen("*.rpl", plat::OpenMode::WriteBinary);
         t.ConnectScripted(s, {"body"});
         return s.GetRecvWriteFile("GET /r\r\n\r\n", "a.rpl");
       },
       0, "MySocket::GetRecvWriteFile/ファイルを開くのに失敗"},
      {"file write fails (full disk)",
       [](MySocketTest& t, MySocket& s) {
         // The body is 512 bytes and writing fails after 300, so part of it has already been
         // accepted. The half-written file must be gone afterwards.
         testsupport::Headless().files.FailWriteAfter("*.rpl", 300);
         t.ConnectScripted(s, {std::string(256, 'a'), std::string(256, 'b')});
         const int r = s.GetRecvWriteFile("GET /r\r\n\r\n", "a.rpl");
         return testsupport::FileExists("a.rpl") ? -9 : r;
       },
       0, "MySocket::GetRecvWriteFile/ファイルの書き込みに失敗"},
      {"body past the limit",
       [](MySocketTest& t, MySocket& s) {
         // One byte below the body's 512. The limit itself is still allowed, as the 600-byte case
         // of the download test shows.
         s.SetBodyLimit(511);
         t.ConnectScripted(s, {testsupport::EveryByteBody(512)});
         const int r = s.GetRecvWriteFile("GET /r\r\n\r\n", "a.rpl");
         return testsupport::FileExists("a.rpl") ? -9 : r;
       },
       0, "MySocket::GetRecvWriteFile/サイズが大きすぎます"},
      {"line buffer too small",
       [](MySocketTest& t, MySocket& s) {
         t.ConnectScripted(s, {"abc\n"});
         // One byte has room for the terminator and no text. The call must refuse and still
         // terminate the buffer.
         char b[1] = {'x'};
         const int r = s.GetRecvLine(b, 1, nullptr);
         return b[0] == '\0' ? r : -9;
       },
       0, "MySocket::GetRecvLine/サイズが小さすぎます"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the scripted faults of the case before, such as the failing open for *.rpl, which
    // would otherwise hit later downloads.
    testsupport::Headless().Reset();
    MySocket s;
    // A new socket has no failure text, so the text compared below comes from this case's calls.
    EXPECT_EQ(s.LastErrorText(), nullptr);
    EXPECT_EQ(c.run(*this, s), c.result);
    EXPECT_EQ(Text(s.LastErrorText()), Text(c.text));
    // A failed connect or send leaves nothing open.
    if (std::strncmp(c.text, "MySocket::Connect", 17) == 0 || std::strncmp(c.text, "MySocket::Send", 14) == 0) {
      EXPECT_FALSE(s.Connected());
    }
  }
  // Nothing reached the user.
  EXPECT_TRUE(testsupport::Headless().dialogs.Shown().empty());
}

// ---- LookRecv -------------------------------------------------------------------

TEST_F(MySocketTest, LookRecvOverSizeIsAQueuedMessageBoxFromTheWorker) {
  MySocket s;
  ConnectScripted(s, {"success\n"});
  // Larger than the 257 asked for below, so the refusal comes from the size rule and not from a
  // short buffer.
  char buf[300];
  int result = -9;
  plat::Thread worker;
  ASSERT_EQ(worker.Start([&] { result = s.LookRecv(buf, 257); }), plat::Status::Ok);
  // The join also makes the worker's write to result visible here; reading it earlier would be a
  // data race.
  worker.Join();
  EXPECT_EQ(result, 0);
  auto& dialogs = testsupport::Headless().dialogs;
  EXPECT_EQ(dialogs.QueuedCount(), 1u);
  // The box asked for by the worker only waits in the queue until it is shown here. It must still
  // be marked as coming from the worker.
  dialogs.ShowQueued();
  const auto shown = dialogs.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "MySocket::LookRecv/サイズは256以下でないと駄目です");
  EXPECT_TRUE(shown[0].from_worker);
  // Nothing was received or consumed: the line is still there.
  int closed = 0;
  ASSERT_EQ(s.GetRecvLine(buf, 256, &closed), 1);
  EXPECT_STREQ(buf, "success\n");
}

TEST_F(MySocketTest, LookRecvPeeksAtTheCurrentBlockOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> segments;
    int n;
    std::vector<std::string> looks;  // LookRecv, then GetRecvLine, repeated
    std::vector<std::string> lines;
  };
  // A peek does not wait for the rest of a line: with "ab" and "c\n" in two blocks it sees "ab",
  // while the line read that follows joins them to "abc\n". With n = 4 both calls give at most 2
  // bytes.
  const Case cases[] = {
      {"two lines in one block", {"one\ntwo\n"}, 256, {"one\n", "two\n"}, {"one\n", "two\n"}},
      {"a line over two blocks", {"ab", "c\n"}, 256, {"ab"}, {"abc\n"}},
      {"CR LF folds", {"ok\r\nnext\r\n"}, 256, {"ok\n", "next\n"}, {"ok\n", "next\n"}},
      {"n - 2 bytes at most", {"abcdef\n"}, 4, {"ab"}, {"ab"}},
      {"peer closed at once", {}, 256, {""}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MySocket s;
    ConnectScripted(s, c.segments);
    for (size_t i = 0; i < c.looks.size(); ++i) {
      char look[256];
      ASSERT_EQ(s.LookRecv(look, c.n), 1);
      EXPECT_EQ(std::string(look), c.looks[i]);
      // Peeking twice must give the same text, which shows that the first peek moved nothing
      // forward.
      ASSERT_EQ(s.LookRecv(look, c.n), 1);  // still there
      EXPECT_EQ(std::string(look), c.looks[i]);
      // After an immediate close the peek succeeds with an empty string, but there is no line to
      // read, so that case lists none.
      if (i < c.lines.size()) {
        char line[256];
        int closed = 0;
        ASSERT_EQ(s.GetRecvLine(line, c.n, &closed), 1);
        EXPECT_EQ(std::string(line), c.lines[i]);
      }
    }
  }
}

// ---- GetRecv and GetRecvLine block rules -----------------------------------------

TEST_F(MySocketTest, GetRecvWaitsForTheNextBlockAfterTheLastBufferedByte) {
  MySocket s;
  ConnectScripted(s, {"abcd", "efgh"});
  char b[8];
  ASSERT_EQ(s.GetRecv(b, 4), 4);
  EXPECT_EQ(std::string(b, 4), "abcd");
  // The 4th byte was the last buffered: the call received the next block.
  EXPECT_EQ(s.ReadPosition(), 0);
  EXPECT_EQ(s.BufferedLength(), 4);
  ASSERT_EQ(s.GetRecv(b, 2), 2);
  EXPECT_EQ(std::string(b, 2), "ef");
  // Asks for 8 bytes with 2 left. The close ends the read, and the short count is returned instead
  // of an error.
  ASSERT_EQ(s.GetRecv(b, 8), 2);  // the close
  EXPECT_EQ(std::string(b, 2), "gh");
  EXPECT_EQ(s.BufferedLength(), 0);
}

TEST_F(MySocketTest, LineEndsAcrossBlocksAndPieces) {
  struct Case {
    const char* name;
    std::vector<std::string> segments;
    int n;
    std::vector<std::string> lines;  // then 0 with the closed flag 1
  };
  // With n = 32 a piece holds 30 bytes, so 30 letters fill it and the LF comes alone in the next.
  // Of "a\r\r\n" only the CR next to the LF is dropped, leaving "a\r\n". After a NUL the string
  // seems to end at "a", yet the read has gone on to the LF, so "c\n" follows.
  const Case cases[] = {
      {"empty line", {"\n\r\n"}, 256, {"\n", "\n"}},
      {"CR LF split after the CR", {"a\r", "\nb\n"}, 256, {"a\n", "b\n"}},
      {"only one CR folds", {"a\r\r\n"}, 256, {"a\r\n"}},
      {"line of exactly n - 2 bytes and its LF", {std::string(30, 'x') + "\n"}, 32, {std::string(30, 'x'), "\n"}},
      {"NUL bytes are kept in the stream", {std::string("a\0b\n", 4), "c\n"}, 256, {"a", "c\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MySocket s;
    ConnectScripted(s, c.segments);
    char line[256];
    int closed = 0;
    for (const std::string& want : c.lines) {
      ASSERT_EQ(s.GetRecvLine(line, c.n, &closed), 1);
      EXPECT_EQ(std::string(line), want);
      EXPECT_EQ(closed, 0);
    }
    // After the listed lines the close must be reported with the flag at 1.
    EXPECT_EQ(s.GetRecvLine(line, c.n, &closed), 0);
    EXPECT_EQ(closed, 1);
    // An orderly close is not a failure, so no text may be left.
    EXPECT_EQ(s.LastErrorText(), nullptr);
  }
}

// ---- the header ------------------------------------------------------------------

TEST_F(MySocketTest, HeaderLengthComesFromAnyLineNamingLength) {
  struct Case {
    const char* name;
    std::string header;  // before the empty line
    int length;          // -1: nothing stored
  };
  // The number is taken from a line that contains "Length" with this capital letter, and a blank
  // must stand before it. A later line replaces an earlier value, so 77 gives way to 5. Values
  // past the int range become 2147483647.
  const Case cases[] = {
      {"Content-Length", "HTTP/1.0 404 Not Found\r\nContent-Length: 1234\r\n", 1234},
      {"the last one wins", "HTTP/1.1 200 OK\nX-Length-Hint: 77\nContent-Length: 5\n", 5},
      {"no blank before the number", "HTTP/1.0 200 OK\r\nContent-Length:12\r\n", -1},
      {"no number", "HTTP/1.0 200 OK\r\nContent-Length: many\r\n", -1},
      {"lower case is not Length", "HTTP/1.0 200 OK\r\ncontent-length: 3\r\n", -1},
      {"huge number is clamped", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n", 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MySocket s;
    // The added CR LF is the empty line that ends the header; "body" follows in the same block.
    ConnectScripted(s, {c.header + "\r\nbody\n"});
    // Tells "nothing stored" from a length of 0.
    int length = -1;
    ASSERT_EQ(s.SkipHttpHeader(&length), 1);
    EXPECT_EQ(length, c.length);
    char line[256];
    int closed = 0;
    // The header must be consumed exactly up to its empty line, also when it gave no usable
    // length.
    ASSERT_EQ(s.GetRecvLine(line, 256, &closed), 1);
    EXPECT_STREQ(line, "body\n");
  }
  MySocket s;
  ConnectScripted(s, {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbody\n"});
  EXPECT_EQ(s.SkipHttpHeader(nullptr), 1);  // no pointer: nothing stored
}

TEST_F(MySocketTest, PrefixOfHttpIsCompletedFromLaterBlocks) {
  struct Case {
    const char* name;
    std::vector<std::string> segments;
    ScriptedEnd end;
    int result;
    std::string next;  // the next line after SkipHttpHeader, "" for none
  };
  // A first block that could still become "HTTP/" makes the skip wait for more. If the next bytes
  // do not fit, what was gathered is kept as body, so "HT" and "X\n" read back as "HTX\n". A close
  // or an error during the wait is no failure of the skip; the line read after it finds no whole
  // line.
  const Case cases[] = {
      {"H, T, TP/", {"H", "T", "TP/1.0 200 OK\r\n\r\nok\n"}, ScriptedEnd::Close, 1, "ok\n"},
      {"HTTP then /", {"HTTP", "/1.0 200 OK\n\nok\n"}, ScriptedEnd::Close, 1, "ok\n"},
      {"HT, then the close: a body", {"HT"}, ScriptedEnd::Close, 1, ""},
      {"HTX is a body", {"HT", "X\n"}, ScriptedEnd::Close, 1, "HTX\n"},
      {"HT, then an error", {"HT"}, ScriptedEnd::Error, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MySocket s;
    ConnectScripted(s, c.segments, c.end);
    EXPECT_EQ(s.SkipHttpHeader(nullptr), c.result);
    char line[256];
    int closed = 0;
    const int r = s.GetRecvLine(line, 256, &closed);
    // The buffer is looked at only when the read succeeded; otherwise the empty string stands for
    // no line.
    EXPECT_EQ(std::string(r ? line : ""), c.next);
  }
}

// ---- GetRecvWriteFile --------------------------------------------------------------

TEST_F(MySocketTest, FileGetsTheBodyToTheCloseByteForByte) {
  // Content-Length does not limit the body; every byte value goes through.
  const std::string body = testsupport::EveryByteBody(600);
  struct Case {
    const char* name;
    std::vector<std::string> segments;
    int64_t limit;
    int result;
  };
  // The first case announces 10 bytes but sends 600, and all 600 must be written. The blocks of
  // the second are 100, 333 and 167 bytes, so none matches the 256-byte size used elsewhere. An
  // empty body counts as success and gives an empty file.
  const Case cases[] = {
      {"short Content-Length", {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n", body}, MySocket::kMaxBodyBytes, 1},
      {"body only, odd blocks", {body.substr(0, 100), body.substr(100, 333), body.substr(433)},
       MySocket::kMaxBodyBytes, 1},
      {"exactly the limit", {body}, 600, 1},
      {"empty body", {"HTTP/1.0 200 OK\r\n\r\n"}, MySocket::kMaxBodyBytes, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An older file is put in place first, to show that a download replaces the content and does
    // not append to it.
    testsupport::WriteFile("old.rpl", "an older record");
    MySocket s;
    s.SetBodyLimit(c.limit);
    ConnectScripted(s, c.segments);
    ASSERT_EQ(s.GetRecvWriteFile("GET /records/a.rpl\r\n\r\n", "old.rpl"), c.result);
    // The empty case is recognised by its name, so renaming it in the table means changing this
    // line too.
    const bool empty = std::string(c.name) == "empty body";
    EXPECT_EQ(testsupport::ReadFile("old.rpl"), empty ? "" : body);
    EXPECT_EQ(s.LastErrorText(), nullptr);
  }
  EXPECT_EQ(net().ScriptedSent().back(), "GET /records/a.rpl\r\n\r\n");
}

TEST_F(MySocketTest, FailedDownloadLeavesNoFile) {
  struct Case {
    const char* name;
    std::vector<std::string> segments;
    ScriptedEnd end;
  };
  // Each peer delivers the start of a record before it fails, so the download ends after body
  // bytes have arrived.
  const Case cases[] = {
      {"receive error", {"HTTP/1.0 200 OK\r\n\r\nRPL1", std::string(300, 'r')}, ScriptedEnd::Error},
      {"time-out", {"RPL1", std::string(256, 'r')}, ScriptedEnd::Stall},
      {"cancel", {"RPL1"}, ScriptedEnd::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MySocket s;
    ConnectScripted(s, c.segments, c.end);
    EXPECT_EQ(s.GetRecvWriteFile("GET /r\r\n\r\n", "rec.rpl"), 0);
    EXPECT_FALSE(testsupport::FileExists("rec.rpl"));
    // The three ways of failing share one text, that of the line read, although the call was a
    // file download.
    EXPECT_EQ(Text(s.LastErrorText()), Text(kRecvText));
  }
  // A failed send or header sends or writes nothing.
  MySocket s;
  // No connection exists yet, so the request cannot be sent and the download ends there.
  EXPECT_EQ(s.GetRecvWriteFile("GET /r\r\n\r\n", "rec.rpl"), 0);
  // The same socket is used again after its failure. This peer closes in the middle of a header
  // line, so the body is never reached.
  ConnectScripted(s, {"HTTP/1.0 200 OK\r\nX: "}, ScriptedEnd::Close);
  EXPECT_EQ(s.GetRecvWriteFile("GET /r\r\n\r\n", "rec.rpl"), 0);
  EXPECT_FALSE(testsupport::FileExists("rec.rpl"));
}

// ---- sending ------------------------------------------------------------------------

TEST_F(MySocketTest, SendsGoOutExactlyAndAnEmptyBlockIsNoFailure) {
  MySocket s;
  ConnectScripted(s, {});
  const std::string name = "名前";  // CP932 bytes
  ASSERT_EQ(s.Send("POST /cgi?update_stage_ta+1+2+0+3600+4 HTTP/1.0\r\n"), 1);
  ASSERT_EQ(s.Send("Content-Length: 10\r\n\r\n"), 1);
  // Sent by pointer and size, so the bytes go out as they are, with no terminator or conversion.
  ASSERT_EQ(s.Send(name.data(), static_cast<int>(name.size())), 1);
  ASSERT_EQ(s.Send("RPL1xx", 6), 1);
  ASSERT_EQ(s.Send("", 0), 1);
  // A null pointer is accepted when the size is 0, as nothing is read from it.
  ASSERT_EQ(s.Send(nullptr, 0), 1);
  // A negative size is a failed send, and like other failed sends it closes the connection.
  EXPECT_EQ(s.Send("x", -1), 0);
  EXPECT_FALSE(s.Connected());
  // Separate sends on one connection join into one stream. The two empty ones and the refused one
  // must leave no trace in it.
  EXPECT_EQ(net().ScriptedSent()[0], "POST /cgi?update_stage_ta+1+2+0+3600+4 HTTP/1.0\r\n"
                                     "Content-Length: 10\r\n\r\n" + name + "RPL1xx");
}

// ---- lifetime ------------------------------------------------------------------------

TEST_F(MySocketTest, ResetStateAndCloseAnyNumberOfTimes) {
  // The body cap is the largest record file: a header of 522 bytes at most
  // and 1,048,576 records of 36 bytes.
  EXPECT_EQ(MySocket::kMaxBodyBytes, 37749258);
  // Set before the socket is created, which must then report this value instead of the default.
  plat::SetNetTimeoutMs(1234);
  MySocket s;
  EXPECT_EQ(s.TimeoutMs(), 1234u);
  // -1 marks a socket with nothing received; Close has to bring this state back, as checked again
  // below.
  EXPECT_EQ(s.ReadPosition(), -1);
  EXPECT_EQ(s.BufferedLength(), 0);
  EXPECT_FALSE(s.Connected());
  s.Close();
  s.Close();
  ConnectScripted(s, {"abc\n"});
  char b[8];
  ASSERT_EQ(s.GetRecv(b, 2), 2);
  // Two of the block's four bytes were taken, so the position stands at 2 and data is still
  // buffered when Close is called.
  EXPECT_EQ(s.ReadPosition(), 2);
  s.Close();
  EXPECT_EQ(s.ReadPosition(), -1);
  EXPECT_EQ(s.BufferedLength(), 0);
  s.Close();
  // The timeout is shared state: without the reset, 1234 would stay in force for whatever runs
  // next.
  testsupport::Headless().Reset();
  EXPECT_EQ(plat::NetTimeoutMs(), plat::kNetTimeoutMs);
}

TEST_F(MySocketTest, ConnectOnAnOpenSocketAndTheDestructorClose) {
  testsupport::HttpExchange hold;
  // The peer never answers or closes by itself, so an exchange that ends was ended by the client.
  hold.steps = {testsupport::HttpStep::Hold()};
  testsupport::LoopbackHttpServer server({hold, hold, hold});
  ASSERT_TRUE(server.Start());
  const plat::Endpoint& host = HostFor(server.port());
  {
    MySocket s;
    s.SetHost(&host);
    ASSERT_EQ(s.Connect(), 1);
    ASSERT_EQ(s.Send("GET /a\r\n\r\n"), 1);
    // Connect on an open socket must not leak the old connection.
    ASSERT_EQ(s.Connect(), 1);  // the first connection is closed first
    // Waits until the server has noticed the close; reading client_closed straight away would race
    // with it.
    ASSERT_TRUE(server.WaitFinished(1, 5000));
    EXPECT_TRUE(server.Connections()[0].client_closed);
    ASSERT_EQ(s.Send("GET /b\r\n\r\n"), 1);
  }  // the destructor closes the second
  // The second exchange can finish only because the socket went out of scope: nothing here called
  // Close.
  ASSERT_TRUE(server.WaitFinished(2, 5000));
  const auto conns = server.Connections();
  EXPECT_TRUE(conns[1].client_closed);
  // Each request must be on its own connection, which shows that the second send did not go to the
  // first peer.
  EXPECT_EQ(conns[0].Bytes(), "GET /a\r\n\r\n");
  EXPECT_EQ(conns[1].Bytes(), "GET /b\r\n\r\n");
}

}  // namespace
