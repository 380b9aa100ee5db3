// A PNG writer on zlib alone, for builds without libpng: zlib compresses
// the image data; the PNG chunk framing is ours.
//
// File layout: the signature, IHDR, IDAT chunks holding the zlib stream of
// the filtered rows, IEND. Each chunk is its data's length, the type, the
// data and the CRC-32 of type and data, both numbers big-endian. Every row
// is filtered with filter type 2 (Up: each byte minus the byte above it),
// which suits the chart's smooth colours.
#include "png_writer.h"

#include <vector>

#include <zlib.h>

#include "system.h"

namespace velmar::cli {

namespace {

constexpr size_t kChunkData = 1 << 16;  // compressed bytes per IDAT chunk

void put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

struct PngWriter::State {
  State(std::FILE *output, const std::string &output_name) : file(output), name(output_name) {}
  ~State() {
    if (started) deflateEnd(&stream);
  }

  std::FILE *file;
  std::string name;
  z_stream stream = {};
  bool started = false;
  std::vector<uint8_t> previous, filtered, compressed;

  // Writes one chunk of `type` and `data`.
  void chunk(const char (&type)[5], const uint8_t *data, size_t size) {
    std::vector<uint8_t> out;
    put32(out, static_cast<uint32_t>(size));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(crc32(0, nullptr, 0), out.data() + 4, static_cast<uInt>(size + 4));
    put32(out, static_cast<uint32_t>(crc));
    clear_last_error();
    if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) throw_write_error(name);
  }

  // Feeds `size` bytes to zlib (none for the end, with Z_FINISH) and writes
  // an IDAT chunk whenever a chunk's worth of output is ready.
  void compress(const uint8_t *data, size_t size, int flush) {
    stream.next_in = const_cast<Bytef *>(data);
    stream.avail_in = static_cast<uInt>(size);
    int status;
    do {
      stream.next_out = compressed.data() + (kChunkData - stream.avail_out);
      status = deflate(&stream, flush);
      if (status == Z_STREAM_ERROR) throw_write_error(name, "zlib error");
      if (stream.avail_out == 0 || (flush == Z_FINISH && status == Z_STREAM_END)) {
        chunk("IDAT", compressed.data(), kChunkData - stream.avail_out);
        stream.avail_out = kChunkData;
      }
    } while (stream.avail_in > 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  }
};

PngWriter::PngWriter(std::FILE *file, const std::string &name, uint32_t width, uint32_t height)
    : state_(new State(file, name)) {
  State &s = *state_;
  const size_t row_bytes = 3 * size_t{width};
  s.previous.assign(row_bytes, 0);
  s.filtered.resize(1 + row_bytes);
  s.compressed.resize(kChunkData);
  if (deflateInit(&s.stream, Z_DEFAULT_COMPRESSION) != Z_OK) throw_write_error(name, "zlib error");
  s.started = true;
  s.stream.avail_out = kChunkData;

  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  clear_last_error();
  if (std::fwrite(kSignature, 1, sizeof kSignature, file) != sizeof kSignature) {
    throw_write_error(name);
  }
  std::vector<uint8_t> header;
  put32(header, width);
  put32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filters, no interlace
  s.chunk("IHDR", header.data(), header.size());
}

PngWriter::~PngWriter() = default;

void PngWriter::write_row(const uint8_t *rgb) {
  State &s = *state_;
  s.filtered[0] = 2;  // Up
  for (size_t i = 0; i < s.previous.size(); ++i) {
    s.filtered[1 + i] = static_cast<uint8_t>(rgb[i] - s.previous[i]);
    s.previous[i] = rgb[i];
  }
  s.compress(s.filtered.data(), s.filtered.size(), Z_NO_FLUSH);
}

void PngWriter::finish() {
  State &s = *state_;
  s.compress(nullptr, 0, Z_FINISH);
  s.chunk("IEND", nullptr, 0);
  clear_last_error();
  if (std::fflush(s.file) != 0 || std::ferror(s.file)) throw_write_error(s.name);
}

}  // namespace velmar::cli
