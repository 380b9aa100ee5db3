// Writes an 8-bit RGB PNG file one row at a time, so that large images never
// need to be held in memory. Builds with libpng use it (png_writer.cpp);
// builds without it, such as the Windows cross builds, write the image data
// uncompressed in stored deflate blocks (png_writer_stored.cpp).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

namespace velmar::cli {

class PngWriter {
 public:
  // Creates (or truncates) `path` and writes the image header. Throws
  // Failure if the file cannot be opened or written.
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
  struct State;  // the encoder's, defined by each implementation
  std::unique_ptr<State> state_;
};

}  // namespace velmar::cli
