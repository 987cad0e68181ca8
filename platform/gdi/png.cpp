// Screenshots: a surface as an 8-bit RGB PNG file.
#include <png.h>

#include <cstdio>
#include <vector>

#include "surface.h"

namespace platform {

// Needs a stride at least as wide as the image, since rows are read by stride and written by
// width. On failure it fills error and returns false, and on success error is left untouched.
bool WritePng(const Surface& s, const std::string& path, std::string& error) {
  if (!s.pixels || s.width <= 0 || s.height <= 0 || s.stride < s.width) {
    error = "empty surface";
    return false;
  }
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) {
    error = "cannot create " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(fp);
    error = "out of memory";
    return false;
  }
  // Constructed before setjmp, so that a jump back out of libpng does not skip its destructor.
  std::vector<png_byte> row(size_t(s.width) * 3);
  // Errors inside the libpng calls below jump back here, where the structures and the file are
  // released.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
    error = "cannot write " + path;
    return false;
  }
  png_init_io(png, fp);
  png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < s.height; ++y) {
    const uint32_t* src = s.pixels + size_t(y) * size_t(s.stride);
    for (int x = 0; x < s.width; ++x) {
      // Pixels hold red in bits 16 to 23, so 0x00FF8000 is written as FF, 80, 00.
      row[size_t(x) * 3] = png_byte(src[x] >> 16);
      row[size_t(x) * 3 + 1] = png_byte(src[x] >> 8);
      row[size_t(x) * 3 + 2] = png_byte(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered bytes, so a full disk may first show up here.
  if (std::fclose(fp) != 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace platform
