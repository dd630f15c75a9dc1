/*
 * Loads a whole binary file into memory; a buffer left after a failed read is taken as a broken
 * file, none as no memory.
 */
#include "engine/byte_cursor.h"

#include "assets/binary_read.h"
#include "assets/collision_shape.h"
#include "engine/error_report.h"

int LoadFileBytes(const char* path, std::unique_ptr<uint8_t[]>& out, size_t& size) {
  FileReader reader;
  if (!reader.OpenBinary(path)) return 0;
  if (!ReadRemainingBytes(reader, out, size)) {
    if (out) {
      ReportBroken(path);
    } else {
      ShowError(kNoMemoryText);
    }
    return 0;
  }
  reader.Close();
  return 1;
}
