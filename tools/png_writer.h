// 8-bit RGB PNG pictures written in bands of rows. Each band is filtered
// and compressed on its own, so that threads can encode bands at once;
// PngWriter frames them in order as one zlib stream in IDAT chunks. The
// compression is zlib's; the chunk framing is ours.
#pragma once

#include <stdint.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace velmar::cli {

// One encoded band: a piece of a raw deflate stream and the Adler-32 and
// length of the bytes it holds (filter bytes and filtered rows).
struct PngBand {
  std::vector<uint8_t> deflated;
  uint32_t adler = 1;
  size_t length = 0;
};

// Encodes bands; one per thread.
class PngBandEncoder {
 public:
  PngBandEncoder();
  ~PngBandEncoder();
  PngBandEncoder(const PngBandEncoder&) = delete;
  PngBandEncoder& operator=(const PngBandEncoder&) = delete;

  // Filters `rows` rows of `width` pixels (red, green, blue bytes) and
  // compresses them into `band`, ending with a sync flush so that the next
  // band's blocks follow on a byte boundary, or with the stream's last
  // block if `last`. `above` is the row before the band (nullptr for the
  // first band). Each row takes the filter of Sub, Up and Paeth whose bytes
  // are smallest taken as signed, as PNG encoders commonly choose.
  void encode(const uint8_t* above, const uint8_t* rgb, uint32_t width, uint32_t rows, bool last,
              PngBand& band);

 private:
  z_stream stream_ = {};
  std::vector<uint8_t> filtered_, candidate_, zeros_;
};

// A tEXt chunk: a keyword (1 to 79 printable Latin-1 characters) and its
// text (Latin-1, no NUL).
struct PngText {
  std::string keyword, text;
};

class PngWriter {
 public:
  // Writes the signature, the header, an sRGB chunk and `texts` to `file`,
  // which stays the caller's; `name` names it in messages. Errors throw as
  // throw_write_error does.
  PngWriter(std::FILE* file, const std::string& name, uint32_t width, uint32_t height,
            const std::vector<PngText>& texts = {});

  // Appends the next band.
  void write_band(const PngBand& band);

  // Writes the stream's checksum and the end of the picture and flushes
  // the file, so that a write error that buffering held back shows here.
  void finish();

 private:
  void chunk(const char (&type)[5], const uint8_t* data, size_t size);
  void write_data(const uint8_t* data, size_t size);

  std::FILE* file_;
  std::string name_;
  std::vector<uint8_t> pending_;  // image data not yet in a chunk
  uint32_t adler_ = 1;            // of all bands so far
};

}  // namespace velmar::cli
