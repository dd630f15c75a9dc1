/*
 * Replaces the network in tests: names resolve from a table, ports can be redirected, and a
 * connection is either scripted in memory or a real one to a loopback address. Connect picks the
 * path: it refuses other addresses, then uses the next queued script, and falls back to the real
 * network when the queue is empty. One mutex guards the tables, queue and logs. Each accepted
 * script gets a Transcript shared between connection and net, so ScriptedSent can still read what
 * was sent after the connection is gone.
 */
#include "platform/headless/redirecting_net.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/last_error.h"

namespace plat::headless {

bool IsLoopbackAddress(uint32_t ipv4) {
  // The first byte in memory is the first of the dotted form.
  return reinterpret_cast<const uint8_t*>(&ipv4)[0] == 127;
}

// Copies the bytes in dotted order; on a little-endian machine the number reads 0x0100007F.
uint32_t LoopbackAddress() {
  const uint8_t bytes[4] = {127, 0, 0, 1};
  uint32_t v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// An in-memory connection that plays a script: each Recv delivers the next
// segment (or as much of it as fits, the rest at the next Recv), then the
// scripted end. Sent bytes go to the transcript the net keeps.
class ScriptedTcpConnection final : public TcpConnection {
 public:
  ScriptedTcpConnection(ScriptedConnection script, std::shared_ptr<RedirectingNet::Transcript> transcript,
                        const NetLimits& limits)
      : script_(std::move(script)), transcript_(std::move(transcript)), limits_(limits) {}

  Status SendAll(const void* data, size_t n) override {
    if (const Status s = Usable(); s != Status::Ok) return s;
    // The flag is read through a pointer kept from the limits, so it must outlive the connection.
    // An empty send ignores it.
    if (limits_.cancel != nullptr && limits_.cancel->load() != 0 && n > 0) return Fail(Status::Cancelled, "cancelled");
    // All or nothing: with send_limit 10 and 8 bytes sent, 2 more fit, and a send of 3 fails
    // without adding to the transcript. The min keeps the unsigned subtraction from wrapping.
    if (n > script_.send_limit - std::min(script_.send_limit, sent_)) {
      return Fail(Status::Failed, "scripted send failure");
    }
    std::lock_guard lock(transcript_->mutex);
    transcript_->sent.append(static_cast<const char*>(data), n);
    sent_ += n;
    return Status::Ok;
  }

  Status Recv(void* dst, size_t cap, size_t& got) override {
    got = 0;
    if (const Status s = Usable(); s != Status::Ok) return s;
    if (dst == nullptr || cap == 0) {
      SetLastErrorText("nothing to receive into");
      return Status::InvalidCall;
    }
    // Empty segments are skipped: a real stream cannot deliver 0 bytes as data.
    while (next_ < script_.segments.size() && offset_ >= script_.segments[next_].size()) {
      ++next_;
      offset_ = 0;
    }
    if (next_ < script_.segments.size()) {
      const std::string& seg = script_.segments[next_];
      // With a 10-byte segment and cap 4, three calls deliver 4, 4 and 2 bytes; two segments are
      // never joined in one call.
      got = std::min(cap, seg.size() - offset_);
      std::memcpy(dst, seg.data() + offset_, got);
      offset_ += got;
      return Status::Ok;
    }
    // Ok with got 0 marks an orderly end and repeats on later calls. The other ends set failed_,
    // so their status is returned once and Usable answers Failed afterwards.
    switch (script_.end) {
      case ScriptedEnd::Close: return Status::Ok;
      case ScriptedEnd::Error: return Fail(Status::Failed, "connection reset by peer (scripted)");
      case ScriptedEnd::Stall: return Fail(Status::TimedOut, "timed out (scripted)");
      case ScriptedEnd::Cancel: return Fail(Status::Cancelled, "cancelled (scripted)");
    }
    return Fail(Status::Failed, "bad script");
  }

  void Close() override { closed_ = true; }

 private:
  Status Usable() {
    if (closed_) {
      SetLastErrorText("connection closed");
      return Status::InvalidCall;
    }
    if (failed_) {
      SetLastErrorText("connection failed earlier");
      return Status::Failed;
    }
    return Status::Ok;
  }
  Status Fail(Status s, const char* why) {
    failed_ = true;
    SetLastErrorText(why);
    return s;
  }

  ScriptedConnection script_;
  std::shared_ptr<RedirectingNet::Transcript> transcript_;
  NetLimits limits_;
  size_t next_ = 0, offset_ = 0, sent_ = 0;
  bool closed_ = false, failed_ = false;
};

Status RedirectingNet::Resolve(std::string_view host, Endpoint& out) {
  out = Endpoint{};
  std::lock_guard lock(mutex_);
  const auto it = hosts_.find(std::string(host));
  if (it == hosts_.end()) {
    SetLastErrorText("host not in the test's table");
    resolves_.push_back({std::string(host), 0, Status::NotFound});
    return Status::NotFound;
  }
  out.ipv4 = it->second;
  out.host.assign(host);
  out.addresses.push_back(it->second);
  resolves_.push_back({out.host, out.ipv4, Status::Ok});
  return Status::Ok;
}

Status RedirectingNet::Connect(const Endpoint& to, uint16_t port, const NetLimits& limits,
                               std::unique_ptr<TcpConnection>& out, ConnectStep& failed) {
  out.reset();
  failed = ConnectStep::None;
  ConnectRecord rec{to.host, to.ipv4, port, port, false, Status::Ok, ConnectStep::None, MonotonicUs()};
  ScriptedConnection script;
  std::shared_ptr<Transcript> transcript;
  {
    std::lock_guard lock(mutex_);
    if (const auto it = ports_.find(port); it != ports_.end()) rec.port_used = it->second;
    // Decided before anything else: no test reaches past the loopback.
    if (!IsLoopbackAddress(to.ipv4)) {
      SetLastErrorText("address outside the loopback refused by the test network");
      failed = ConnectStep::Connect;
      rec.result = Status::Unsupported;
      rec.failed = failed;
      connects_.push_back(rec);
      return Status::Unsupported;
    }
    if (!script_.empty()) {
      // Taken under the lock, so two threads cannot get the same script. A refused address has
      // already returned and uses none up.
      script = std::move(script_.front());
      script_.pop_front();
      rec.scripted = true;
      // A scripted connect failure gets no transcript and so has no entry in ScriptedSent.
      if (script.connect_result == Status::Ok) {
        transcript = std::make_shared<Transcript>();
        transcripts_.push_back(transcript);
      }
    }
  }
  // The lock is released by now because a real connect may block. Results are logged on
  // completion, so concurrent attempts can appear out of starting order.
  Status s;
  if (rec.scripted) {
    if (script.connect_result != Status::Ok) {
      SetLastErrorText("scripted connect failure");
      // A failed connect has to name a step, so None becomes Connect.
      failed = script.failed_step == ConnectStep::None ? ConnectStep::Connect : script.failed_step;
      s = script.connect_result;
    } else {
      out.reset(new (std::nothrow) ScriptedTcpConnection(std::move(script), transcript, limits));
      s = out ? Status::Ok : Status::OutOfMemory;
      if (!out) failed = ConnectStep::Connect;
    }
  } else {
    s = real_.Connect(to, rec.port_used, limits, out, failed);
  }
  rec.result = s;
  rec.failed = failed;
  std::lock_guard lock(mutex_);
  connects_.push_back(rec);
  return s;
}

void RedirectingNet::AddHost(const std::string& name, uint32_t ipv4) {
  std::lock_guard lock(mutex_);
  hosts_[name] = ipv4;
}

void RedirectingNet::RedirectPort(uint16_t asked, uint16_t used) {
  std::lock_guard lock(mutex_);
  ports_[asked] = used;
}

void RedirectingNet::ScriptNextConnection(ScriptedConnection c) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(c));
}

void RedirectingNet::Reset() {
  std::lock_guard lock(mutex_);
  hosts_.clear();
  ports_.clear();
  script_.clear();
  resolves_.clear();
  connects_.clear();
  // This drops the net's share alone; a connection still alive keeps writing to its own
  // Transcript, which ScriptedSent no longer lists.
  transcripts_.clear();
  SetNetTimeoutMs(kNetTimeoutMs);
}

std::vector<RedirectingNet::ResolveRecord> RedirectingNet::Resolves() const {
  std::lock_guard lock(mutex_);
  return resolves_;
}

std::vector<RedirectingNet::ConnectRecord> RedirectingNet::Connects() const {
  std::lock_guard lock(mutex_);
  return connects_;
}

std::vector<std::string> RedirectingNet::ScriptedSent() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& t : transcripts_) {
    // Each transcript has its own lock because SendAll appends without taking mutex_.
    std::lock_guard tl(t->mutex);
    out.push_back(t->sent);
  }
  return out;
}

}  // namespace plat::headless
