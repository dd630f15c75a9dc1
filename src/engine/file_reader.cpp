/*
 * Wraps one platform stream in open, read and line calls that answer 1 or 0, and builds the key
 * lookups on them. Both public opens go through Open, which records the mode that GetLinef later
 * picks its line rules by. Each lookup rewinds the reader and walks it line by line until a key
 * matches, so it moves the file position.
 */
#include "engine/file_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/error_report.h"
#include "platform/cp932.h"
#include "platform/platform.h"

FileReader::FileReader() : path{}, failed(0), text_mode(0) { Clear(); }

// While the destructor runs, the virtual Clear reached through Close is this class's own; a
// derived override is not called.
FileReader::~FileReader() { Close(); }

void FileReader::Clear() { stream.reset(); }

int FileReader::Open(const char* name, plat::OpenMode mode) {
  Close();  // reopening must not leak the first stream
  std::snprintf(path, sizeof path, "%s", name ? name : "");
  text_mode = mode == plat::OpenMode::ReadText ? 1 : 0;
  if (plat::Installed().files->Open(path, mode, stream) != plat::Status::Ok) {
    // A null stream is how the other methods tell that nothing is open, so a failed open must
    // leave none.
    stream.reset();
    failed = 1;
    // path holds at most 255 bytes, so the message fits.
    char message[300];
    std::snprintf(message, sizeof message, "%sが見つかりません。", path);
    ShowError(message);
    return 0;
  }
  failed = 0;
  return 1;
}

int FileReader::OpenBinary(const char* name) { return Open(name, plat::OpenMode::ReadBinary); }

int FileReader::OpenText(const char* name) { return Open(name, plat::OpenMode::ReadText); }

int FileReader::Close() {
  if (stream) stream->Close();
  Clear();
  return 1;
}

int FileReader::Read(void* buffer, size_t n) {
  if (!stream) return 0;
  return stream->Read(buffer, n) == n ? 1 : 0;
}

void FileReader::Seek(long offset, int origin) {
  if (stream) stream->Seek(offset, origin);
}

long FileReader::Tell() const { return stream ? static_cast<long>(stream->Tell()) : -1; }

int FileReader::GetLinef(char* buffer, int size) {
  if (!stream || size <= 0) return 0;
  if (text_mode) {
    // fgets: up to size - 1 bytes, the LF kept; a long line comes in pieces.
    int n = 0;
    // One byte is kept for the terminator: with size 4, "abcdef" and an LF come as "abc", "def"
    // and then the LF alone.
    while (n < size - 1) {
      const int c = stream->GetByte();
      if (c < 0) break;
      buffer[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    buffer[n] = '\0';
    return n > 0 ? 1 : 0;
  }
  // With size 4, "abc" and an LF fit, but "abcd" fills the buffer with no end seen: it is cut to
  // "abc" and reported.
  for (int n = 0; n < size; ++n) {
    const int c = stream->GetByte();
    if (c < 0) {
      buffer[n] = '\0';
      // An unended last line still counts, and a blank line returns 1 below, so neither is taken
      // for the end of the file.
      return n > 0 ? 1 : 0;
    }
    if (c == '\n' || c == '\0') {
      buffer[n] = '\0';
      return 1;
    }
    buffer[n] = static_cast<char>(c);
  }
  buffer[size - 1] = '\0';
  ShowError("GetLinefが領域を越えました。");
  return 0;
}

int FileReader::Exists(const char* name) { return plat::Installed().files->Exists(name ? name : "") ? 1 : 0; }

// ---- key lookups --------------------------------------------------------------

namespace {

// Walks the lines of the reader from the start; for the first line whose first
// word is `key`, calls parse(line) and returns 1.
template <typename Parse>
int FindKey(FileReader& reader, const char* key, Parse parse) {
  reader.Seek(0, SEEK_SET);
  char line[256];
  while (reader.GetLinef(line, sizeof line)) {
    if (line[0] == ';') continue;
    char word[256];
    // A blank line yields no word and is skipped.
    if (std::sscanf(line, "%255s", word) != 1) continue;
    if (std::strcmp(word, key) == 0) {
      parse(line);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int ReadConfigInt(FileReader& reader, const char* key, int* value) {
  return FindKey(reader, key, [&](const char* line) {
    char word[256];
    int v;
    // The key is read again to step over it; v keeps *value untouched when no number follows.
    if (std::sscanf(line, "%255s %d", word, &v) == 2) *value = v;
  });
}

int ReadConfigFloat(FileReader& reader, const char* key, float* value) {
  return FindKey(reader, key, [&](const char* line) {
    char word[256];
    float v;
    if (std::sscanf(line, "%255s %f", word, &v) == 2) *value = v;
  });
}

int ReadConfigString(FileReader& reader, const char* key, char* value) {
  return FindKey(reader, key, [&](const char* line) {
    char word[256];
    char v[256];
    if (std::sscanf(line, "%255s %255s", word, v) == 2) std::memcpy(value, v, std::strlen(v) + 1);
  });
}

// ---- helpers ------------------------------------------------------------------

int ChangeExtension(char* path, const char* ext) {
  const size_t len = std::strlen(path);
  if (len < 3) return 0;
  size_t n = std::strlen(ext);
  if (n > 3) n = 3;  // never past the old end
  std::memcpy(path + len - 3, ext, n);
  path[len - 3 + n] = '\0';
  return 1;
}

void GetDirectory(const char* path, char* out, size_t out_size) {
  if (out_size == 0) return;
  // The last separator, stepping over double-byte characters (a trail byte
  // can be 0x5C).
  size_t cut = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    // A lead byte right before the terminator is not skipped, or the loop would run past the end
    // of the string.
    if (plat::IsCp932Lead(c) && path[i + 1] != '\0') {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') cut = i;
  }
  const bool has_separator = cut > 0 || path[0] == '\\' || path[0] == '/';
  size_t n = has_separator ? cut : 0;
  // "data/model/a.bmp" gives "data/model"; with out_size 5 just "data" fits.
  if (n > out_size - 1) n = out_size - 1;
  std::memcpy(out, path, n);
  out[n] = '\0';
}

void SplitColour(uint32_t argb, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) {
  *red = static_cast<uint8_t>(argb >> 16);
  *green = static_cast<uint8_t>(argb >> 8);
  *blue = static_cast<uint8_t>(argb);
  *alpha = static_cast<uint8_t>(argb >> 24);
}

size_t ReadString(plat::File& file, char* buffer, size_t n) {
  size_t i = 0;
  while (i < n) {
    const int c = file.GetByte();
    if (c < 0) break;
    buffer[i++] = static_cast<char>(c);
    // The stored NUL is counted: "ab" with its NUL returns 3, but 2 when the file ends after the
    // b.
    if (c == 0) return i;
  }
  buffer[i] = '\0';
  return i;
}

int HexToInt(const char* text, int* value) {
  uint32_t result = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    int digit;
    const char c = *p;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      // Setting bit 0x20 turns upper case into lower: 'F' (0x46) becomes 'f' and gives 15.
      digit = (c | 0x20) - 'a' + 10;
    } else {
      return 0;
    }
    result = result * 16u + static_cast<uint32_t>(digit);
  }
  *value = static_cast<int>(result);
  return 1;
}

void CutNewline(char* text) {
  if (char* lf = std::strchr(text, '\n')) *lf = '\0';
}

void* MemAlloc(size_t size) { return std::malloc(size); }

void MemFree(void* p) { std::free(p); }
