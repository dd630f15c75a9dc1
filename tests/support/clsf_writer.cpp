/*
 * Turns a collision set description into text lines, joins them, and writes the set after the
 * volume files it names. Counts and records are kept as strings, so a fixture can put text that is
 * no number in their place.
 */
#include "support/clsf_writer.h"

namespace testsupport {

ClsBuilder::ClsBuilder(int n, ClsVolume base_volume, std::vector<ClsVolume> volume_list,
                       std::vector<ClsRecord> record_list, ClsEnd end_style)
    : parts(std::to_string(n)),
      base(std::move(base_volume)),
      volumes(std::move(volume_list)),
      records(std::move(record_list)),
      end(end_style) {}

std::vector<std::string> ClsBuilder::Lines() const {
  std::vector<std::string> lines = {first_line, parts, base.path, "base"};
  lines.push_back(volume_count ? *volume_count : std::to_string(volumes.size()));
  for (const ClsVolume& v : volumes) lines.push_back(v.path);
  lines.push_back("bindings");
  for (const ClsRecord& r : records) {
    lines.push_back(r.part);
    lines.push_back(r.count);
    lines.push_back(r.first);
    lines.push_back("-");
  }
  if (end != ClsEnd::kNone) lines.push_back("END");
  // Cutting comes last, so it can remove the END line too.
  if (cut_lines && *cut_lines < lines.size()) lines.resize(*cut_lines);
  return lines;
}

std::string ClsBuilder::Text() const {
  testsupport::Text t;
  t.lines = Lines();
  t.crlf = crlf;
  // A cut file ends with a line end even when the style is kEndBare.
  t.final_end = end != ClsEnd::kEndBare || cut_lines.has_value();
  return t.str();
}

bool ClsBuilder::Write(const std::string& path) const {
  bool ok = true;
  // The write stands before "&& ok" so that one failure does not skip the remaining files.
  if (base.bytes) ok = WriteFixture(base.path, *base.bytes) && ok;
  for (const ClsVolume& v : volumes) {
    if (v.bytes) ok = WriteFixture(v.path, *v.bytes) && ok;
  }
  return WriteFixture(path, Text()) && ok;
}

}  // namespace testsupport
