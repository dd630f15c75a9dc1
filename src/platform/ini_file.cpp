// The settings file read and written as the Windows profile functions do.
// Every call reads the file afresh; a write rewrites it through "<path>.tmp"
// and a rename, so a reader never sees half a file and a failed write leaves
// the old one as it was.
#include "platform/ini_file.h"

#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/ascii_fold.h"
#include "platform/last_error.h"

namespace plat {
namespace {

// One lock for every settings file of the process: a worker thread reads
// CREATOR_NAME while the main thread may be writing.
std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

struct Line {
  enum class Kind : uint8_t { Other, Section, Key };
  size_t start = 0;  // first byte
  size_t end = 0;    // end of the content (before CR LF or LF)
  size_t next = 0;   // first byte of the next line
  Kind kind = Kind::Other;
  std::string_view name;   // section name or key, trimmed
  size_t value_start = 0;  // Key: the trimmed value is [value_start, value_end)
  size_t value_end = 0;
};

Line ParseLine(std::string_view text, size_t start, size_t end, size_t next) {
  Line line;
  line.start = start;
  line.end = end;
  line.next = next;
  const std::string_view content = text.substr(start, end - start);
  size_t first = 0;
  while (first < content.size() && IsBlank(content[first])) ++first;
  if (first == content.size() || content[first] == ';') return line;  // blank or comment
  if (content[first] == '[') {
    // ']' (5D) can be the second byte of a double-byte character (815D).
    for (size_t i = first + 1; i < content.size(); i += Cp932CharLen(content, i)) {
      if (content[i] == ']') {
        line.kind = Line::Kind::Section;
        line.name = Trim(content.substr(first + 1, i - first - 1));
        break;
      }
    }
    return line;
  }
  const size_t eq = content.find('=');  // 3D is never a second byte
  if (eq == std::string_view::npos) return line;
  line.kind = Line::Kind::Key;
  line.name = Trim(content.substr(0, eq));
  size_t vb = eq + 1, ve = content.size();
  while (vb < ve && IsBlank(content[vb])) ++vb;
  while (ve > vb && IsBlank(content[ve - 1])) --ve;
  line.value_start = start + vb;
  line.value_end = start + ve;
  return line;
}

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    const size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(ParseLine(text, start, end, next));
    start = next;
  }
  return lines;
}

struct Found {
  int section = -1;   // the first matching section line
  int key = -1;       // the first matching key line in it
  int last_key = -1;  // the section's last key line
};

Found Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Found f;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == Line::Kind::Section && FoldEqual(lines[i].name, section)) {
      f.section = static_cast<int>(i);
      break;
    }
  }
  if (f.section < 0) return f;
  for (size_t i = static_cast<size_t>(f.section) + 1; i < lines.size(); ++i) {
    if (lines[i].kind == Line::Kind::Section) break;
    if (lines[i].kind != Line::Kind::Key) continue;
    f.last_key = static_cast<int>(i);
    if (f.key < 0 && FoldEqual(lines[i].name, key)) f.key = static_cast<int>(i);
  }
  return f;
}

std::string_view StripQuotes(std::string_view v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

// At most max_bytes bytes, never ending inside a double-byte character.
std::string CutToBytes(std::string_view s, size_t max_bytes) {
  size_t i = 0;
  while (i < s.size()) {
    const size_t len = Cp932CharLen(s, i);
    if (i + len > max_bytes) break;
    i += len;
  }
  return std::string(s.substr(0, i));
}

int32_t ParseProfileInt(std::string_view v) {
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  uint32_t n = 0;  // wraps at 2^32 as the profile function's arithmetic did
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10u + static_cast<uint32_t>(v[i] - '0');
  if (negative) n = 0u - n;
  return static_cast<int32_t>(n);
}

// The line end new lines take: that of the file's first line; CR LF when the
// file has no line end at all.
std::string_view LineEnd(std::string_view text) {
  const size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return "\r\n";
  return (lf > 0 && text[lf - 1] == '\r') ? std::string_view("\r\n") : std::string_view("\n");
}

// What ends the file's last line before more lines follow: nothing when it
// ends with LF, the LF of a CR LF cut after its CR, else a whole line end.
std::string_view EndOfLastLine(std::string_view text, std::string_view eol) {
  if (text.empty() || text.back() == '\n') return "";
  if (text.back() == '\r') return "\n";
  return eol;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Keeps the caller's last error text across a call that succeeds.
class KeepLastError {
 public:
  KeepLastError() : saved_(LastErrorText()) {}
  void Restore() const { SetLastErrorText(saved_); }

 private:
  std::string saved_;
};

}  // namespace

IniFile::IniFile(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}

namespace {

// The value of section/key, quotes stripped; false when the file, section or
// key is missing. Called under the settings lock.
bool LookUp(FileSystem& fs, const std::string& path, std::string_view section, std::string_view key,
            std::string& value) {
  std::vector<uint8_t> bytes;
  if (ReadWholeFile(fs, path, bytes) != Status::Ok) return false;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::vector<Line> lines = SplitLines(text);
  const Found f = Find(lines, section, key);
  if (f.key < 0) return false;
  const Line& line = lines[static_cast<size_t>(f.key)];
  value.assign(StripQuotes(text.substr(line.value_start, line.value_end - line.value_start)));
  return true;
}

}  // namespace

int32_t IniFile::GetInt(std::string_view section, std::string_view key, int32_t def) const {
  std::lock_guard lock(SettingsMutex());
  const KeepLastError keep;
  std::string value;
  const bool found = LookUp(fs_, path_, section, key, value);
  keep.Restore();
  if (!found || value.empty()) return def;
  return ParseProfileInt(value);
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view def,
                               size_t max_bytes) const {
  std::lock_guard lock(SettingsMutex());
  const KeepLastError keep;
  std::string value;
  const bool found = LookUp(fs_, path_, section, key, value);
  keep.Restore();
  return CutToBytes(found ? std::string_view(value) : def, max_bytes);
}

Status IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  // A line break in any part would add lines of its own to the file.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) || key.find('=') != std::string_view::npos ||
      section.find(']') != std::string_view::npos) {
    SetLastErrorFromErrno(EINVAL);
    return Status::InvalidCall;
  }
  std::lock_guard lock(SettingsMutex());
  const KeepLastError keep;

  std::vector<uint8_t> bytes;
  const Status read = ReadWholeFile(fs_, path_, bytes);
  if (read != Status::Ok && read != Status::NotFound) return Status::Failed;  // never replace what we could not read
  const std::string_view old_text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string_view eol = LineEnd(old_text);

  std::string key_line;
  key_line.append(key).append("=").append(value);
  std::string text(old_text);
  const std::vector<Line> lines = SplitLines(old_text);
  const Found f = Find(lines, section, key);
  if (f.key >= 0) {
    const Line& line = lines[static_cast<size_t>(f.key)];
    text.replace(line.value_start, line.value_end - line.value_start, value);
  } else if (f.section >= 0) {
    const Line& after = lines[static_cast<size_t>(f.last_key >= 0 ? f.last_key : f.section)];
    if (after.next < old_text.size() || old_text.back() == '\n') {
      text.insert(after.next, key_line.append(eol));
    } else {  // the file's last line, without a line end
      text.append(EndOfLastLine(old_text, eol)).append(key_line);
    }
  } else {
    if (!text.empty()) text.append(EndOfLastLine(old_text, eol));
    text.append("[").append(section).append("]").append(eol).append(key_line).append(eol);
  }

  const std::string tmp = path_ + ".tmp";
  std::unique_ptr<File> out;
  if (fs_.Open(tmp, OpenMode::WriteBinary, out) != Status::Ok) return Status::Failed;
  const bool written = out->Write(text.data(), text.size()) == text.size();
  const bool closed = out->Close() == Status::Ok;
  out.reset();
  if (!written || !closed || fs_.Rename(tmp, path_) != Status::Ok) {
    const std::string reason = LastErrorText();
    fs_.Remove(tmp);
    SetLastErrorText(reason);
    return Status::Failed;
  }
  keep.Restore();
  return Status::Ok;
}

}  // namespace plat
