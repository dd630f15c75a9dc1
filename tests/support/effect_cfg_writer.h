#pragma once
// Writer of the .cfg files beside effect models: "key value" lines, bare
// keys and ';' comments. Plain C++ (no test framework). Lines end in LF, or
// CR LF on request; any line can also be given raw for an odd variant.
#include <string>
#include <vector>

namespace testsupport {

class EffectCfgBuilder {
 public:
  EffectCfgBuilder& Key(const std::string& name);                            // "name"
  EffectCfgBuilder& Key(const std::string& name, int value);                 // "name value"
  EffectCfgBuilder& Key(const std::string& name, const std::string& value);  // "name value"
  EffectCfgBuilder& Comment(const std::string& text);                        // ";text"
  EffectCfgBuilder& Raw(const std::string& line);                            // written as given
  EffectCfgBuilder& CrLf(bool on = true);
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
  bool crlf_ = false;
};

}  // namespace testsupport
