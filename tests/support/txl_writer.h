#pragma once
// Writer of "TXL " texture lists: the magic, the count and the names, each
// with the line end a test chooses, and a count that can differ from the
// names written. Plain C++ (no test framework), so the fuzz seed program
// builds it too.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class TxlBuilder {
 public:
  enum class End { Lf, Nul, CrLf, None };  // None: the name runs to the end of the file

  TxlBuilder& Name(const std::string& name, End end = End::Lf);
  TxlBuilder& Count(int32_t n);             // written instead of the number of names
  TxlBuilder& Magic(const std::string& four);  // written instead of "TXL "

  std::string Build() const;
  // Build() into the file (1: written).
  int Write(const std::string& path) const;

 private:
  std::vector<std::pair<std::string, End>> names_;
  std::optional<int32_t> count_;
  std::string magic_ = "TXL ";
};

}  // namespace testsupport
