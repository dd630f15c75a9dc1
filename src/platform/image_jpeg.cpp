// JPEG through libjpeg(-turbo), straight into B,G,R,A rows with opaque alpha.
// libjpeg reports fatal errors through a callback that must not return; ours
// jumps back into the decoding function, which then frees the decoder. The
// premature-end warning counts as an error: libjpeg would fill the rest of the
// picture with grey and report success.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/image.h"
#include "platform/last_error.h"

namespace plat {

namespace {

struct ErrorJump {
  jpeg_error_mgr mgr;  // first, so the library's pointer is ours too
  std::jmp_buf jump;
  int status;          // what the jump reports: a Status value
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ExitByJump(j_common_ptr cinfo) {
  ErrorJump* e = reinterpret_cast<ErrorJump*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  e->status = static_cast<int>(Status::BadData);
  std::longjmp(e->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
  // Level -1 is a warning about corrupt data; only a premature end of the
  // data is fatal here. Trace messages (level >= 0) are dropped.
  if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) ExitByJump(cinfo);
}

void OutputMessage(j_common_ptr) {}  // nothing is printed to stderr

// All libjpeg calls live in this one function, and no object with a
// destructor is alive across setjmp: `pixels` belongs to the caller.
// Returns a Status value; on success `pixels` holds width × height BGRA texels.
int DecodeJpegInto(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, int& width, int& height,
                   char* message, size_t message_size) {
  jpeg_decompress_struct cinfo;
  ErrorJump err;
  std::memset(&cinfo, 0, sizeof cinfo);
  std::memset(&err, 0, sizeof err);
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = ExitByJump;
  err.mgr.emit_message = EmitMessage;
  err.mgr.output_message = OutputMessage;
  volatile int created = 0;
  volatile int result = static_cast<int>(Status::Ok);
  if (setjmp(err.jump) != 0) {
    result = err.status;
    std::snprintf(message, message_size, "%s", err.message);
    if (created) jpeg_destroy_decompress(&cinfo);
    return result;
  }
  jpeg_create_decompress(&cinfo);
  created = 1;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    std::snprintf(message, message_size, "CMYK JPEG is not supported");
    result = static_cast<int>(Status::Unsupported);
  } else if (cinfo.image_width < 1 || cinfo.image_height < 1) {
    std::snprintf(message, message_size, "JPEG side below 1");
    result = static_cast<int>(Status::BadData);
  } else if (cinfo.image_width > static_cast<JDIMENSION>(kMaxImageSide) ||
             cinfo.image_height > static_cast<JDIMENSION>(kMaxImageSide)) {
    std::snprintf(message, message_size, "JPEG side above 16384");
    result = static_cast<int>(Status::Unsupported);
  }
  if (result != static_cast<int>(Status::Ok)) {
    jpeg_destroy_decompress(&cinfo);
    return result;
  }
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  width = static_cast<int>(cinfo.output_width);
  height = static_cast<int>(cinfo.output_height);
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + static_cast<size_t>(cinfo.output_scanline) * static_cast<size_t>(width) * 4;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return result;
}

}  // namespace

Status DecodeJpeg(std::span<const uint8_t> file, Image& out) {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const Status s =
      static_cast<Status>(DecodeJpegInto(file.data(), file.size(), pixels, width, height, message, sizeof message));
  if (s != Status::Ok) {
    SetLastErrorText(message);
    return s;
  }
  out.width = width;
  out.height = height;
  out.pitch = width * 4;
  out.format = PixelFormat::A8R8G8B8;
  out.bytes = std::move(pixels);
  return Status::Ok;
}

}  // namespace plat
