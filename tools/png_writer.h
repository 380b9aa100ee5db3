// Writes an 8-bit RGB PNG one row at a time, so that large images never
// need to be held in memory. Builds with libpng use it (png_writer.cpp);
// builds without it, such as the Windows cross builds, compress the image
// data with zlib and frame it in PNG chunks themselves
// (png_writer_zlib.cpp).
#pragma once

#include <stdint.h>

#include <cstdio>
#include <memory>
#include <string>

namespace velmar::cli {

class PngWriter {
 public:
  // Writes the image header to `file`, which stays the caller's; `name`
  // names it in messages. Errors throw as throw_write_error does.
  PngWriter(std::FILE *file, const std::string &name, uint32_t width, uint32_t height);
  ~PngWriter();
  PngWriter(const PngWriter &) = delete;
  PngWriter &operator=(const PngWriter &) = delete;

  // Writes the next row: width red, green, blue byte triples.
  void write_row(const uint8_t *rgb);

  // Writes the end of the image and flushes the file, so that a write
  // error that buffering held back is reported here.
  void finish();

 private:
  struct State;  // the encoder's, defined by each implementation
  std::unique_ptr<State> state_;
};

}  // namespace velmar::cli
