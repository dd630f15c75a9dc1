// Game paths to native paths. The game's data was made on Windows: paths use
// '\' and any letter case, and names with Japanese characters may have been
// copied to disk as UTF-8. A path that exists as written is used at once; only
// a missing component costs a scan of its folder.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/ascii_fold.h"
#include "platform/cp932.h"
#include "platform/files_internal.h"
#include "platform/last_error.h"

namespace plat {
namespace {

bool HasHighBytes(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Byte-wise ASCII folding, for UTF-8 names (no UTF-8 byte >= 0x80 is a letter).
bool FoldEqualBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(static_cast<unsigned char>(a[i])) != AsciiUpper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

bool PathExists(const std::string& native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0;
}

// The name a disk entry has for the game: a UTF-8 name with characters beyond
// ASCII in CP932 when all of them have a CP932 form, otherwise the raw bytes.
std::string GameName(const std::string& raw) {
  if (!HasHighBytes(raw)) return raw;
  std::string cp932;
  if (Utf8ToCp932(raw, cp932)) return cp932;
  return raw;
}

// One pattern or name cut into characters (a double-byte character is one).
struct Chars {
  explicit Chars(std::string_view s) : text(s) {
    for (size_t i = 0; i < s.size();) {
      const size_t len = Cp932CharLen(s, i);
      starts.push_back(i);
      i += len;
    }
    starts.push_back(s.size());
  }
  size_t Count() const { return starts.size() - 1; }
  std::string_view At(size_t i) const { return text.substr(starts[i], starts[i + 1] - starts[i]); }

  std::string_view text;
  std::vector<size_t> starts;  // byte offset of each character, then the end
};

bool SameChar(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() == 1) return AsciiUpper(static_cast<unsigned char>(a[0])) == AsciiUpper(static_cast<unsigned char>(b[0]));
  return a == b;
}

// '*' and '?' are never the second byte of a double-byte character, so they
// are recognised per character. `pattern_count` lets the caller match a prefix.
bool MatchChars(const Chars& p, size_t pattern_count, const Chars& n) {
  size_t pi = 0, ni = 0;
  size_t star = SIZE_MAX, resume = 0;  // last '*' seen and the name position it was tried at
  const size_t nn = n.Count();
  while (ni < nn) {
    if (pi < pattern_count && p.At(pi) == "*") {
      star = pi++;
      resume = ni;
    } else if (pi < pattern_count && (p.At(pi) == "?" || SameChar(p.At(pi), n.At(ni)))) {
      ++pi;
      ++ni;
    } else if (star != SIZE_MAX) {
      pi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (pi < pattern_count && p.At(pi) == "*") ++pi;
  return pi == pattern_count;
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

}  // namespace

std::string NormalizePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    if (Cp932CharLen(path, i) == 2) {  // 表 is 95 5C: its 5C is no separator
      out.append(path.substr(i, 2));
      i += 2;
      continue;
    }
    const char c = path[i] == '\\' ? '/' : path[i];
    ++i;
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  size_t skip = 0;
  while (out.compare(skip, 2, "./") == 0) skip += 2;
  out.erase(0, skip);
  if (out.empty() && !path.empty()) out = ".";
  return out;
}

bool MatchWildcard(std::string_view pattern, std::string_view name) {
  const Chars p(pattern);
  const Chars n(name);
  if (MatchChars(p, p.Count(), n)) return true;
  // As FindFirstFile: a trailing ".*" also matches nothing at all, so "*.*"
  // finds names without a dot and "readme.*" finds "readme".
  const size_t pc = p.Count();
  return pc >= 2 && p.At(pc - 1) == "*" && p.At(pc - 2) == "." && MatchChars(p, pc - 2, n);
}

namespace posix {

Status StatusFromErrno(int err) {
  SetLastErrorFromErrno(err);
  return (err == ENOENT || err == ENOTDIR) ? Status::NotFound : Status::Failed;
}

Status ListNative(const std::string& native_dir, std::vector<NativeEntry>& out) {
  out.clear();
  const std::string dir = native_dir.empty() ? std::string(".") : native_dir;
  DIR* d = opendir(dir.c_str());
  if (!d) return StatusFromErrno(errno);
  std::vector<std::pair<std::string, NativeEntry>> keyed;  // sort key, entry
  while (true) {
    errno = 0;
    const dirent* e = readdir(d);
    if (!e) break;
    const std::string_view raw = e->d_name;
    if (raw == "." || raw == "..") continue;
    NativeEntry entry;
    entry.raw.assign(raw);
    entry.name = GameName(entry.raw);
    if (e->d_type == DT_DIR) {
      entry.is_dir = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      entry.is_dir = fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    std::string key = FoldUpper(entry.name);
    keyed.emplace_back(std::move(key), std::move(entry));
  }
  const int read_err = errno;
  closedir(d);
  if (read_err != 0) return StatusFromErrno(read_err);
  // NTFS's order: bytes compared with ASCII letters in upper case; names that
  // differ only in case keep a fixed order by their own bytes.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.name < b.second.name;
  });
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return Status::Ok;
}

Status ResolvePath(std::string_view path, std::string& native) {
  const std::string norm = NormalizePath(path);
  native = norm;
  if (norm.empty()) return StatusFromErrno(ENOENT);
  if (PathExists(norm)) return Status::Ok;

  std::string prefix;
  size_t pos = 0;
  if (norm[0] == '/') {
    prefix = "/";
    pos = 1;
  }
  std::vector<NativeEntry> entries;
  while (pos < norm.size()) {
    size_t end = norm.find('/', pos);  // '/' is never a second byte
    if (end == std::string::npos) end = norm.size();
    const std::string_view comp = std::string_view(norm).substr(pos, end - pos);
    pos = end + 1;
    if (comp.empty()) continue;
    std::string candidate = Join(prefix, comp);
    if (PathExists(candidate)) {
      prefix = std::move(candidate);
      continue;
    }
    // The first entry in ListDir order equal to the component with ASCII
    // letters folded, either as the game's bytes or, for a name beyond ASCII,
    // as its UTF-8 form on disk.
    if (ListNative(prefix, entries) != Status::Ok) return StatusFromErrno(ENOENT);
    std::string utf8;
    const bool high = HasHighBytes(comp);
    if (high && !Cp932ToUtf8(comp, utf8)) utf8.clear();
    const NativeEntry* found = nullptr;
    for (const NativeEntry& e : entries) {
      if (FoldEqual(e.raw, comp) || FoldEqual(e.name, comp) || (!utf8.empty() && FoldEqualBytes(e.raw, utf8))) {
        found = &e;
        break;
      }
    }
    if (!found) return StatusFromErrno(ENOENT);
    prefix = Join(prefix, found->raw);
  }
  native = prefix.empty() ? norm : prefix;
  return Status::Ok;
}

Status ResolveForCreate(std::string_view path, std::string& native) {
  if (ResolvePath(path, native) == Status::Ok) return Status::Ok;
  std::string norm = NormalizePath(path);
  while (norm.size() > 1 && norm.back() == '/') norm.pop_back();
  if (norm.empty() || norm == "/") {
    SetLastErrorFromErrno(ENOENT);
    return Status::Failed;
  }
  const size_t slash = norm.rfind('/');
  if (slash == std::string::npos) {
    native = norm;
    return Status::Ok;
  }
  const std::string last = norm.substr(slash + 1);
  std::string parent;
  if (slash == 0) {
    parent = "/";
  } else if (ResolvePath(norm.substr(0, slash), parent) != Status::Ok) {
    native = norm;
    SetLastErrorFromErrno(ENOENT);
    return Status::Failed;
  }
  native = Join(parent, last);
  return Status::Ok;
}

}  // namespace posix

Status PosixFileSystem::Resolve(std::string_view path, std::string& native) {
  return posix::ResolvePath(path, native);
}

bool PosixFileSystem::Exists(std::string_view pattern) {
  std::string norm = NormalizePath(pattern);
  if (norm.empty()) return false;
  const size_t slash = norm.rfind('/');
  const std::string_view last = slash == std::string::npos ? std::string_view(norm) : std::string_view(norm).substr(slash + 1);
  std::string native;
  if (!HasWildcard(last)) return posix::ResolvePath(norm, native) == Status::Ok;

  if (slash != std::string::npos) {
    const std::string dir = slash == 0 ? std::string("/") : norm.substr(0, slash);
    if (posix::ResolvePath(dir, native) != Status::Ok) return false;
  }
  std::vector<posix::NativeEntry> entries;
  if (posix::ListNative(native, entries) != Status::Ok) return false;
  return std::any_of(entries.begin(), entries.end(),
                     [&](const posix::NativeEntry& e) { return MatchWildcard(last, e.name); });
}

}  // namespace plat
