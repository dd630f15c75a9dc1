/*
 * Collects the lines of PRT parts lists and TXA texture animations and joins them into text. The
 * setters only store values and return the builder for chaining, so options can come in any order,
 * while parts, links and frames keep the order of their calls. Text does the assembly and leaves
 * the builder unchanged, so it can be called again after further changes.
 */
#include "support/prt_writer.h"

namespace testsupport {

namespace {

// The line end goes between lines, and after the last one only when final_lf is set: a and b
// without it give a, line end, b. An empty list gives empty text.
std::string Join(const std::vector<std::string>& lines, bool crlf, bool final_lf) {
  const char* end = crlf ? "\r\n" : "\n";
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (i + 1 < lines.size() || final_lf) out += end;
  }
  return out;
}

}  // namespace

PrtBuilder& PrtBuilder::Part(const std::string& path, int layer) {
  parts_.push_back(path + " " + std::to_string(layer));
  return *this;
}
PrtBuilder& PrtBuilder::Copy(int index) {
  parts_.push_back(std::to_string(index));
  return *this;
}
PrtBuilder& PrtBuilder::PartLine(const std::string& raw) {
  parts_.push_back(raw);
  return *this;
}
PrtBuilder& PrtBuilder::Link(int parent, int child) {
  links_.push_back(std::to_string(parent) + " " + std::to_string(child));
  return *this;
}
PrtBuilder& PrtBuilder::LinkLine(const std::string& raw) {
  links_.push_back(raw);
  return *this;
}
PrtBuilder& PrtBuilder::Header(const std::string& header) {
  header_ = header;
  return *this;
}
PrtBuilder& PrtBuilder::Count(int n) {
  count_ = n;
  return *this;
}
PrtBuilder& PrtBuilder::CrLf(bool on) {
  crlf_ = on;
  return *this;
}

// Links come after all parts, whatever the order of the calls, and have no count of their own.
// Copies and raw part lines are included in the part count.
std::string PrtBuilder::Text() const {
  std::vector<std::string> lines = {header_, std::to_string(count_ ? *count_ : static_cast<int>(parts_.size()))};
  lines.insert(lines.end(), parts_.begin(), parts_.end());
  lines.insert(lines.end(), links_.begin(), links_.end());
  return Join(lines, crlf_, true);
}

TxaBuilder& TxaBuilder::Frame(const std::string& path, int duration) {
  frames_.emplace_back(path, duration);
  return *this;
}
TxaBuilder& TxaBuilder::Loop(int roop) {
  roop_ = roop;
  return *this;
}
TxaBuilder& TxaBuilder::NoRoopLine() {
  roop_line_ = false;
  return *this;
}
TxaBuilder& TxaBuilder::Header(const std::string& header) {
  header_ = header;
  return *this;
}
TxaBuilder& TxaBuilder::Count(int n) {
  count_ = n;
  return *this;
}
TxaBuilder& TxaBuilder::CrLf(bool on) {
  crlf_ = on;
  return *this;
}
TxaBuilder& TxaBuilder::NoFinalLf() {
  final_lf_ = false;
  return *this;
}

// A frame takes two lines but counts once, so two frames write a count of 2 and four lines.
// Without the ROOP line, the loop line is last and is the one that NoFinalLf leaves open.
std::string TxaBuilder::Text() const {
  std::vector<std::string> lines = {header_, "texture animation",
                                    std::to_string(count_ ? *count_ : static_cast<int>(frames_.size()))};
  for (const auto& [path, duration] : frames_) {
    lines.push_back(path);
    lines.push_back(std::to_string(duration));
  }
  lines.push_back("loop");
  if (roop_line_) lines.push_back("ROOP " + std::to_string(roop_));
  return Join(lines, crlf_, final_lf_);
}

}  // namespace testsupport
