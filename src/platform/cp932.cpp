#include "platform/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace plat {
namespace {

// One conversion descriptor per direction and thread (a descriptor keeps
// shift state and must not be shared), opened at first use.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of [*in, *in + *in_left) as it can into `out` (grown as
  // needed). Returns 0 when everything was converted, else errno (EILSEQ for a
  // sequence it cannot convert, EINVAL for one cut off at the end); *in then
  // points at the offending bytes.
  int Run(const char** in, size_t* in_left, std::vector<char>& out, size_t& used) {
    while (true) {
      if (out.size() - used < 16) out.resize(out.size() * 2 + 64);
      char* src = const_cast<char*>(*in);
      char* dst = out.data() + used;
      size_t dst_left = out.size() - used;
      const size_t r = iconv(cd_, &src, in_left, &dst, &dst_left);
      used = out.size() - dst_left;
      *in = src;
      if (r != static_cast<size_t>(-1)) return 0;
      if (errno != E2BIG) return errno;
    }
  }

  void ResetState() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

 private:
  iconv_t cd_;
};

Converter& FromCp932ToUtf8() {
  thread_local Converter c("UTF-8", "CP932");
  return c;
}
Converter& FromCp932ToUtf32() {
  thread_local Converter c("UTF-32LE", "CP932");
  return c;
}
Converter& FromUtf8ToCp932() {
  thread_local Converter c("CP932", "UTF-8");
  return c;
}

// Bytes an undecodable CP932 character takes: a lead byte with a possible
// second byte is one unknown double-byte character, anything else one byte.
size_t BadCp932Length(const char* p, size_t left) {
  if (left >= 2 && IsCp932Lead(static_cast<unsigned char>(p[0])) && IsCp932Trail(static_cast<unsigned char>(p[1])))
    return 2;
  return 1;
}

// Bytes of the UTF-8 sequence at p when it is well formed in its length, else 1.
size_t BadUtf8Length(const char* p, size_t left) {
  const auto c = static_cast<unsigned char>(p[0]);
  size_t len = 1;
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c >= 0xE0 && c <= 0xEF) len = 3;
  else if (c >= 0xF0 && c <= 0xF4) len = 4;
  if (len > left) return 1;
  for (size_t i = 1; i < len; ++i)
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
  return len;
}

// Runs `conv` over the whole input; each sequence it refuses is replaced by
// `replacement` and stepped over by `skip`. Returns false when any was.
template <typename Skip>
bool ConvertAll(Converter& conv, std::string_view in, std::string_view replacement, Skip skip,
                std::vector<char>& out, size_t& used) {
  out.resize(in.size() * 4 + 16);
  used = 0;
  conv.ResetState();
  const char* p = in.data();
  size_t left = in.size();
  bool clean = true;
  while (left > 0) {
    const int err = conv.Run(&p, &left, out, used);
    if (err == 0) break;
    clean = false;
    const size_t n = skip(p, left);
    p += n;
    left -= n;
    if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
    for (char c : replacement) out[used++] = c;
    conv.ResetState();
  }
  return clean;
}

// Without the gconv module only ASCII passes; everything else is unknown.
void AsciiOnly(std::string_view in, std::string& out, std::string_view replacement) {
  for (char c : in) {
    if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
    else out.append(replacement);
  }
}

}  // namespace

bool Cp932ToUtf8(std::string_view in, std::string& out) {
  out.clear();
  Converter& conv = FromCp932ToUtf8();
  if (!conv.Ok()) {
    AsciiOnly(in, out, "\xEF\xBF\xBD");
    return false;
  }
  std::vector<char> buf;
  size_t used = 0;
  const bool clean = ConvertAll(conv, in, "\xEF\xBF\xBD", BadCp932Length, buf, used);
  out.assign(buf.data(), used);
  return clean;
}

bool Cp932ToUtf32(std::string_view in, std::u32string& out) {
  out.clear();
  Converter& conv = FromCp932ToUtf32();
  if (!conv.Ok()) {
    for (char c : in)
      if (static_cast<unsigned char>(c) < 0x80) out.push_back(static_cast<char32_t>(c));
    return false;
  }
  std::vector<char> buf;
  size_t used = 0;
  const bool clean = ConvertAll(conv, in, "", BadCp932Length, buf, used);
  out.reserve(used / 4);
  for (size_t i = 0; i + 4 <= used; i += 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(buf.data() + i);
    out.push_back(static_cast<char32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24)));
  }
  return clean;
}

std::vector<Cp932Char> DecodeCp932(std::string_view text) {
  std::vector<Cp932Char> out;
  out.reserve(text.size());
  Converter& conv = FromCp932ToUtf32();
  std::vector<char> buf(16);
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t n = 1;
    if (IsCp932Lead(c) && i + 1 < text.size() && IsCp932Trail(static_cast<unsigned char>(text[i + 1]))) n = 2;
    char32_t code = 0;
    if (c < 0x80 && n == 1) {
      code = c;  // ASCII is CP932's own, also without the gconv module
    } else if (conv.Ok()) {
      conv.ResetState();
      const char* p = text.data() + i;
      size_t left = n;
      size_t used = 0;
      if (conv.Run(&p, &left, buf, used) == 0 && used == 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(buf.data());
        code = static_cast<char32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24));
      }
    }
    out.push_back({code, static_cast<uint8_t>(n)});
    i += n;
  }
  return out;
}

bool Utf8ToCp932(std::string_view in, std::string& out) {
  out.clear();
  Converter& conv = FromUtf8ToCp932();
  if (!conv.Ok()) {
    AsciiOnly(in, out, "?");
    return false;
  }
  std::vector<char> buf;
  size_t used = 0;
  const bool clean = ConvertAll(conv, in, "?", BadUtf8Length, buf, used);
  out.assign(buf.data(), used);
  return clean;
}

}  // namespace plat
