// MySocket against an HTTP server nobody here wrote: Python's http.server on
// the loopback, reached through the redirect of port 80. It answers a request
// with a version with a status line and headers, and a version-less request
// (as the ranking client sends its GETs) with the body alone. The test fails,
// never skips, when /usr/bin/python3 is missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ranking/socket_fixture.h"

extern char** environ;

namespace {

using sockettest::SocketTest;
using testsupport::SteadyUs;

const char kPython[] = "/usr/bin/python3";

// `python3 -u -m http.server 0 --bind 127.0.0.1 --directory <dir>`, its port
// read from its first line; stopped by pid (SIGTERM, a bounded wait, SIGKILL).
class PythonHttpServer {
 public:
  ~PythonHttpServer() { Stop(); }

  bool Start(const std::string& dir, std::string& why) {
    if (access(kPython, X_OK) != 0) {
      why = std::string(kPython) + " is missing (scripts/install-deps installs python3)";
      return false;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      why = "pipe failed";
      return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {kPython, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                          dir.c_str(), nullptr};
    const int err = posix_spawn(&pid_, kPython, &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (err != 0) {
      close(out[0]);
      pid_ = -1;
      why = std::string("posix_spawn: ") + std::strerror(err);
      return false;
    }
    out_ = out[0];
    // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
    std::string first;
    const int64_t until = SteadyUs() + 10000000;
    while (first.find('\n') == std::string::npos && SteadyUs() < until) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) break;
      first.append(buf, static_cast<size_t>(n));
    }
    const size_t at = first.find(" port ");
    if (at == std::string::npos) {
      why = "no port in python's first line: " + first;
      return false;
    }
    port_ = static_cast<uint16_t>(std::atoi(first.c_str() + at + 6));
    if (port_ == 0) {
      why = "bad port in: " + first;
      return false;
    }
    return true;
  }

  uint16_t port() const { return port_; }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      bool gone = false;
      for (int i = 0; i < 50 && !gone; ++i) {  // up to 5 s
        gone = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!gone) poll(nullptr, 0, 100);
      }
      if (!gone) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
    if (out_ >= 0) {
      close(out_);
      out_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  uint16_t port_ = 0;
};

class RealHttpServer : public SocketTest {
 public:
  void SetUp() override {
    SocketTest::SetUp();
    body_ = testsupport::EveryByteBody(512);
    testsupport::WriteFile("www/body512.bin", body_);
    testsupport::WriteFile("www/ok.txt", "success\r\n");
    std::string why;
    ASSERT_TRUE(python_.Start(dir() + "/www", why)) << why;
    host_ = &HostFor(python_.port());
  }
  void TearDown() override {
    python_.Stop();
    SocketTest::TearDown();
  }

  std::string body_;
  PythonHttpServer python_;
  const plat::Endpoint* host_ = nullptr;
};

TEST_F(RealHttpServer, DownloadsWithAndWithoutAHeader) {
  struct Case {
    const char* name;
    const char* request;
  };
  const Case cases[] = {
      {"HTTP/1.0: status line and headers skipped", "GET /body512.bin HTTP/1.0\r\n\r\n"},
      {"version-less, as the ranking client asks: the body alone", "GET /body512.bin\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("record.rpl");
    MySocket s;
    s.SetHost(host_);
    ASSERT_EQ(s.Connect(), 1);
    ASSERT_EQ(s.GetRecvWriteFile(c.request, "record.rpl"), 1);
    s.Close();
    EXPECT_TRUE(testsupport::ReadFile("record.rpl") == body_);
  }
  // The header of the first answer, seen on its own.
  MySocket s;
  s.SetHost(host_);
  ASSERT_EQ(s.Connect(), 1);
  ASSERT_EQ(s.Send("GET /body512.bin HTTP/1.0\r\n\r\n"), 1);
  char line[256];
  ASSERT_EQ(s.LookRecv(line, 256), 1);
  EXPECT_EQ(std::string(line), "HTTP/1.0 200 OK\n");
  int length = 0;
  ASSERT_EQ(s.SkipHttpHeader(&length), 1);
  EXPECT_EQ(length, 512);
  char block[256];
  EXPECT_EQ(s.GetRecv(block, 256), 256);
  EXPECT_EQ(std::memcmp(block, body_.data(), 256), 0);
  const auto log = net().Connects();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().port_asked, 80);
  EXPECT_EQ(log.back().port_used, python_.port());
}

TEST_F(RealHttpServer, StatusReplyLine) {
  MySocket s;
  s.SetHost(host_);
  ASSERT_EQ(s.Connect(), 1);
  ASSERT_EQ(s.Send("GET /ok.txt HTTP/1.0\r\n\r\n"), 1);
  int length = 0;
  ASSERT_EQ(s.SkipHttpHeader(&length), 1);
  EXPECT_EQ(length, 9);
  char line[256];
  int closed = 0;
  ASSERT_EQ(s.GetRecvLine(line, 256, &closed), 1);
  EXPECT_STREQ(line, "success\n");
}

// Python's error page for a version-less request arrives as a plain body and
// the download succeeds: only the ranking client's own check of the content
// (the RPL1 magic) can tell it from a record.
TEST_F(RealHttpServer, MissingFileWithoutVersionIsAPlainBody) {
  MySocket s;
  s.SetHost(host_);
  ASSERT_EQ(s.Connect(), 1);
  ASSERT_EQ(s.GetRecvWriteFile("GET /missing.rpl\r\n\r\n", "record.rpl"), 1);
  const std::string got = testsupport::ReadFile("record.rpl");
  EXPECT_NE(got.find("404"), std::string::npos);
  EXPECT_NE(got.substr(0, 4), "RPL1");
  EXPECT_NE(got.substr(0, 5), "HTTP/");
}

}  // namespace
