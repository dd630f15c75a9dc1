#pragma once
// Checked little-endian reads of the binary model formats (ANI, MOD2). Each
// field is read on its own and assembled byte by byte, so nothing depends on
// the layout or byte order of a struct. Every read returns 1 when the whole
// field was there and 0 at the end of the file; the loaders turn a 0 into
// one "%sが壊れています。" report.
#include <cstdint>

class FileReader;

int ReadU8(FileReader& reader, uint8_t* out);
int ReadU16(FileReader& reader, uint16_t* out);
int ReadU32(FileReader& reader, uint32_t* out);
int ReadI32(FileReader& reader, int32_t* out);
int ReadF32(FileReader& reader, float* out);
int ReadF64(FileReader& reader, double* out);

// Bytes between the read position and the end of the file (0 for a reader
// that is not open).
int64_t BytesLeft(const FileReader& reader);

// 1 when `count` records of at least `record_bytes` each can still follow:
// count >= 0 and count x record_bytes <= BytesLeft. Checked before anything
// is allocated for them, so a broken count never asks for more memory than
// the file could fill.
int CountFits(const FileReader& reader, int64_t count, int64_t record_bytes);

// Reports "<path>が壊れています。" and returns 0.
int ReportBroken(const char* path);
