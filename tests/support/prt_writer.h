#pragma once
// Writers of the text formats of models: PRT parts lists and TXA texture
// animations. Plain C++ (no test framework). Lines end in LF, or CR LF on
// request; every line can also be given raw for a broken variant.
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class PrtBuilder {
 public:
  PrtBuilder& Part(const std::string& path, int layer);
  PrtBuilder& Copy(int index);                  // a part line "<index>"
  PrtBuilder& PartLine(const std::string& raw); // written as given
  PrtBuilder& Link(int parent, int child);
  PrtBuilder& LinkLine(const std::string& raw);
  PrtBuilder& Header(const std::string& header); // default "PTYF"
  PrtBuilder& Count(int n);                      // instead of the number of part lines
  PrtBuilder& CrLf(bool on = true);
  std::string Text() const;

 private:
  std::string header_ = "PTYF";
  std::optional<int> count_;
  std::vector<std::string> parts_, links_;
  bool crlf_ = false;
};

class TxaBuilder {
 public:
  TxaBuilder& Frame(const std::string& path, int duration);
  TxaBuilder& Loop(int roop);                    // the "ROOP" value (default 1)
  TxaBuilder& NoRoopLine();
  TxaBuilder& Header(const std::string& header); // default "TXANI"
  TxaBuilder& Count(int n);
  TxaBuilder& CrLf(bool on = true);
  TxaBuilder& NoFinalLf();                       // the last line without its end
  std::string Text() const;

 private:
  std::string header_ = "TXANI";
  std::optional<int> count_;
  std::vector<std::pair<std::string, int>> frames_;
  int roop_ = 1;
  bool roop_line_ = true;
  bool crlf_ = false;
  bool final_lf_ = true;
};

}  // namespace testsupport
