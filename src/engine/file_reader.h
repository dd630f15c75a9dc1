#pragma once
// The reader of every asset and stage file, with the line reader of their text
// formats and the "key value" lookups of .cfg files, plus the small string,
// path and memory helpers the loaders share.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/files.h"

class FileReader {
 public:
  FileReader();
  virtual ~FileReader();  // closes a stream still open
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  virtual void Clear();  // stream := none

  // Open for binary / text reading (text mode reads CR LF as LF). A reader
  // already open is closed first. 0: failed flag set and "%sが見つかりません。"
  // reported.
  int OpenBinary(const char* path);
  int OpenText(const char* path);
  int Close();  // closes the stream if open, then Clear; returns 1

  // 1 when all n bytes were read. A reader that failed to open reads nothing
  // and returns 0.
  int Read(void* buffer, size_t n);
  void Seek(long offset, int origin);  // as fseek; nothing on a failed reader
  long Tell() const;                   // -1 on a failed reader
  // One line into buffer (size bytes). Text mode: fgets rules, the LF kept,
  // long lines come in pieces. Binary mode: LF becomes the terminator (a CR
  // before it stays), a NUL ends the line, the last line may lack its end;
  // size bytes without an end: "GetLinefが領域を越えました。" and 0.
  // 0 at the end of the file or on a failed reader. The buffer is always
  // terminated.
  int GetLinef(char* buffer, int size);

  // 1 when a file or folder matches the path ('*' and '?' allowed in the last
  // part); nothing is reported.
  static int Exists(const char* path);

  bool IsOpen() const { return stream != nullptr; }

  char path[256];                     // the name the reader was opened with
  std::unique_ptr<plat::File> stream; // none when no file is open
  uint8_t failed;                     // 1: the last open failed
  uint8_t text_mode;                  // 1: opened by OpenText

 private:
  int Open(const char* path, plat::OpenMode mode);
};

// Lookups of a line "key value" (first match wins; lines starting with ';'
// are comments; keys compare whole and case-sensitive). 1 when the key was
// found; a key present without a value counts as found and leaves *value as
// the caller set it. 0 when absent (*value untouched).
int ReadConfigInt(FileReader& reader, const char* key, int* value);
int ReadConfigFloat(FileReader& reader, const char* key, float* value);
int ReadConfigString(FileReader& reader, const char* key, char* value);  // value: 256 bytes, one word

// Replaces the last three characters with `ext` (model/a.bmp + "dds" ->
// model/a.dds). 0 and the path unchanged when it is shorter than three.
int ChangeExtension(char* path, const char* ext);
// The part of the path before its last '\' or '/' (empty without one), cut to
// fit out_size and terminated.
void GetDirectory(const char* path, char* out, size_t out_size = 256);
void SplitColour(uint32_t argb, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha);
// Reads bytes until a NUL was stored, n bytes were read or the file ends;
// consumes at most n bytes. `buffer` holds n + 1 bytes and is always
// terminated. Returns the number of bytes consumed.
size_t ReadString(plat::File& file, char* buffer, size_t n);
// Hexadecimal value of the whole string (wraps at 32 bits; "" is 0).
// 1: *value set. 0: a character that is no hex digit; *value untouched.
int HexToInt(const char* text, int* value);
// Cuts the string before its first LF.
void CutNewline(char* text);

// The allocation pair for plain arrays and buffers (objects use new/delete).
void* MemAlloc(size_t size);
void MemFree(void* p);
