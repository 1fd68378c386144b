// The JPEG reader on libjpeg: rows as blue, green, red, 255 in a square power-of-two buffer.
// Library errors unwind to the reader, which fails; the process never exits on them.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "imagereaders.h"

namespace {
struct TJpegError {
  jpeg_error_mgr mManager;
  jmp_buf mJump;
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<TJpegError*>(info->err);
  std::longjmp(error->mJump, 1);
}

void OnJpegMessage(j_common_ptr) {}  // warnings are not shown

// Everything that must survive a longjmp lives here, outside the jumping frame's locals.
struct TJpegRead {
  jpeg_decompress_struct mInfo;
  TJpegError mError;
  FILE* mFile = nullptr;
  std::vector<uint8_t> mRow;
};

bool Decode(TJpegRead& r, TImageBuffer& out) {
  if (setjmp(r.mError.mJump)) return false;
  jpeg_stdio_src(&r.mInfo, r.mFile);
  jpeg_read_header(&r.mInfo, TRUE);
  r.mInfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&r.mInfo);
  int32_t width = static_cast<int32_t>(r.mInfo.output_width);
  int32_t height = static_cast<int32_t>(r.mInfo.output_height);
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide || r.mInfo.output_components != 3)
    return false;
  int32_t side = ImageBufferSide(width, height);
  out.mPixels.assign(static_cast<size_t>(side) * static_cast<size_t>(side) * 4, 0);
  out.mWidth = width;
  out.mHeight = height;
  out.mSide = side;
  out.mChannels = 4;
  r.mRow.resize(static_cast<size_t>(width) * 3);
  while (r.mInfo.output_scanline < r.mInfo.output_height) {
    size_t y = r.mInfo.output_scanline;
    JSAMPROW row = r.mRow.data();
    if (jpeg_read_scanlines(&r.mInfo, &row, 1) != 1) return false;
    uint8_t* dst = out.mPixels.data() + y * static_cast<size_t>(side) * 4;
    for (int32_t x = 0; x < width; ++x) {
      dst[x * 4 + 0] = r.mRow[static_cast<size_t>(x) * 3 + 2];
      dst[x * 4 + 1] = r.mRow[static_cast<size_t>(x) * 3 + 1];
      dst[x * 4 + 2] = r.mRow[static_cast<size_t>(x) * 3 + 0];
      dst[x * 4 + 3] = 255;
    }
  }
  jpeg_finish_decompress(&r.mInfo);
  return true;
}
}  // namespace

bool LoadJpegImage(const TString& path, TImageBuffer& out) {
  out = TImageBuffer();
  TJpegRead r;
  r.mFile = std::fopen(path.CStr(), "rb");
  if (!r.mFile) return false;
  r.mInfo.err = jpeg_std_error(&r.mError.mManager);
  r.mError.mManager.error_exit = OnJpegError;
  r.mError.mManager.output_message = OnJpegMessage;
  jpeg_create_decompress(&r.mInfo);
  bool ok = Decode(r, out);
  jpeg_destroy_decompress(&r.mInfo);
  std::fclose(r.mFile);
  if (!ok) out = TImageBuffer();
  return ok;
}
