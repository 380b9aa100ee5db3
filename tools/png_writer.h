// Writes an 8-bit RGB PNG file one row at a time through libpng, so that
// large images never need to be held in memory.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <string>

#include <png.h>

namespace velmar::cli {

class PngWriter {
 public:
  // Creates (or truncates) `path` and writes the image header. Throws
  // Failure if the file cannot be opened or libpng reports an error.
  PngWriter(const std::string &path, uint32_t width, uint32_t height);
  ~PngWriter();
  PngWriter(const PngWriter &) = delete;
  PngWriter &operator=(const PngWriter &) = delete;

  // Writes the next row: width red, green, blue byte triples.
  void write_row(const uint8_t *rgb);

  // Writes the end of the image and closes the file; a write error that
  // buffering held back until now is reported here.
  void finish();

 private:
  // Releases libpng's state and the file; safe to call more than once.
  void close();
  // Throws Failure naming the file, after close().
  [[noreturn]] void fail(const char *what);
  static void on_error(png_structp png, png_const_charp message);
  static void on_warning(png_structp, png_const_charp) {}

  std::string path_;
  std::FILE *file_ = nullptr;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::string message_;  // libpng's last error
};

}  // namespace velmar::cli
