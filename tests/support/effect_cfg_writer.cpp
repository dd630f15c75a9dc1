/*
 * Collects the lines in call order and joins them in Text; the adders all go through Raw and
 * return the builder for chaining.
 */
#include "support/effect_cfg_writer.h"

namespace testsupport {

EffectCfgBuilder& EffectCfgBuilder::Key(const std::string& name) { return Raw(name); }

EffectCfgBuilder& EffectCfgBuilder::Key(const std::string& name, int value) {
  return Raw(name + " " + std::to_string(value));
}

EffectCfgBuilder& EffectCfgBuilder::Key(const std::string& name, const std::string& value) {
  return Raw(name + " " + value);
}

EffectCfgBuilder& EffectCfgBuilder::Comment(const std::string& text) { return Raw(";" + text); }

EffectCfgBuilder& EffectCfgBuilder::Raw(const std::string& line) {
  lines_.push_back(line);
  return *this;
}

EffectCfgBuilder& EffectCfgBuilder::CrLf(bool on) {
  crlf_ = on;
  return *this;
}

std::string EffectCfgBuilder::Text() const {
  // The ending is chosen here, so CrLf also affects lines added before it. The last line gets one
  // too, and no lines give an empty string.
  const char* end = crlf_ ? "\r\n" : "\n";
  std::string out;
  for (const std::string& line : lines_) out += line + end;
  return out;
}

}  // namespace testsupport
