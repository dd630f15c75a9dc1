/*
 * Collects names, an optional count and a magic through chained calls, and turns them into bytes
 * only in Build. Nothing is checked on the way, so a test can build lists that contradict
 * themselves.
 */
#include "support/txl_writer.h"

#include <fstream>

#include "support/bytes_writer.h"

namespace testsupport {

TxlBuilder& TxlBuilder::Name(const std::string& name, End end) {
  names_.emplace_back(name, end);
  return *this;
}

TxlBuilder& TxlBuilder::Count(int32_t n) {
  count_ = n;
  return *this;
}

TxlBuilder& TxlBuilder::Magic(const std::string& four) {
  magic_ = four;
  return *this;
}

std::string TxlBuilder::Build() const {
  Bytes b;
  // Without Count the number of names is written; Count(3) with two names declares one that never
  // comes, and Count(0) is kept as a real zero.
  b.raw(magic_).i32(count_ ? *count_ : static_cast<int32_t>(names_.size()));
  for (const auto& [name, end] : names_) {
    b.raw(name);
    switch (end) {
      case End::Lf: b.raw("\n"); break;
      case End::Nul: b.u8(0); break;
      case End::CrLf: b.raw("\r\n"); break;
      case End::None: break;
    }
  }
  return b.str();
}

int TxlBuilder::Write(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string bytes = Build();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good() ? 1 : 0;
}

}  // namespace testsupport
