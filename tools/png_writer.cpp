// File layout: the signature, IHDR, sRGB, tEXt chunks, IDAT chunks holding
// the zlib stream, IEND. Each chunk is its data's length, the type, the data and the CRC-32
// of type and data, numbers big-endian. The zlib stream is the header
// 78 9C, the bands' deflate data one after another, and the Adler-32 of
// all the filtered bytes.
#include "png_writer.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "system.h"

namespace velmar::cli {

namespace {

constexpr size_t kChunkData = 1 << 16;  // image data bytes per IDAT chunk

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace

PngBandEncoder::PngBandEncoder() {
  // Raw deflate (negative window bits): the zlib header and checksum are
  // the writer's, once for the whole stream.
  if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::bad_alloc();
  }
}

PngBandEncoder::~PngBandEncoder() { deflateEnd(&stream_); }

namespace {

uint8_t paeth(uint8_t left, uint8_t up, uint8_t upper_left) {
  const int estimate = left + up - upper_left;
  const int to_left = std::abs(estimate - left), to_up = std::abs(estimate - up),
            to_upper_left = std::abs(estimate - upper_left);
  if (to_left <= to_up && to_left <= to_upper_left) return left;
  return to_up <= to_upper_left ? up : upper_left;
}

// The filtered row for `type` (1 Sub, 2 Up, 4 Paeth) after its type byte,
// and the sum of its bytes taken as signed, the usual measure of how well
// a filter will compress.
uint64_t filter_row(int type, const uint8_t* row, const uint8_t* above, size_t stride,
                    uint8_t* out) {
  uint64_t cost = 0;
  out[0] = static_cast<uint8_t>(type);
  for (size_t i = 0; i < stride; ++i) {
    const uint8_t left = i >= 3 ? row[i - 3] : 0, up = above[i],
                  upper_left = i >= 3 ? above[i - 3] : 0;
    const uint8_t predicted = type == 1 ? left : type == 2 ? up : paeth(left, up, upper_left);
    const auto value = static_cast<uint8_t>(row[i] - predicted);
    out[1 + i] = value;
    cost += value < 128 ? value : 256 - value;
  }
  return cost;
}

}  // namespace

void PngBandEncoder::encode(const uint8_t* above, const uint8_t* rgb, uint32_t width, uint32_t rows,
                            bool last, PngBand& band) {
  const size_t stride = 3 * size_t{width};
  filtered_.resize(rows * (1 + stride));
  candidate_.resize(1 + stride);
  zeros_.assign(stride, 0);
  if (above == nullptr) above = zeros_.data();
  uint8_t* out = filtered_.data();
  for (uint32_t r = 0; r < rows; ++r, above = rgb, rgb += stride, out += 1 + stride) {
    uint64_t best = filter_row(1, rgb, above, stride, out);
    for (const int type : {2, 4}) {
      const uint64_t cost = filter_row(type, rgb, above, stride, candidate_.data());
      if (cost < best) {
        best = cost;
        std::copy(candidate_.begin(), candidate_.end(), out);
      }
    }
  }
  band.length = filtered_.size();
  band.adler =
      static_cast<uint32_t>(adler32_z(adler32(0, nullptr, 0), filtered_.data(), filtered_.size()));

  deflateReset(&stream_);
  band.deflated.resize(deflateBound(&stream_, static_cast<uLong>(filtered_.size())) + 16);
  stream_.next_in = filtered_.data();
  stream_.avail_in = static_cast<uInt>(filtered_.size());
  stream_.next_out = band.deflated.data();
  stream_.avail_out = static_cast<uInt>(band.deflated.size());
  // The bound leaves room for all of it, the flush marker included.
  const int status = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
  if (stream_.avail_in != 0 || status != (last ? Z_STREAM_END : Z_OK)) {
    throw std::runtime_error("zlib could not compress the picture");
  }
  band.deflated.resize(band.deflated.size() - stream_.avail_out);
}

PngWriter::PngWriter(std::FILE* file, const std::string& name, uint32_t width, uint32_t height,
                     const std::vector<PngText>& texts)
    : file_(file), name_(name) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  clear_last_error();
  if (std::fwrite(kSignature, 1, sizeof kSignature, file_) != sizeof kSignature) {
    throw_write_error(name_);
  }
  std::vector<uint8_t> header;
  put32(header, width);
  put32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filters, no interlace
  chunk("IHDR", header.data(), header.size());
  // The levels are meant for sRGB displays (rendering intent perceptual).
  static const uint8_t kPerceptual = 0;
  chunk("sRGB", &kPerceptual, 1);
  for (const PngText& text : texts) {
    std::vector<uint8_t> data(text.keyword.begin(), text.keyword.end());
    data.push_back(0);
    data.insert(data.end(), text.text.begin(), text.text.end());
    chunk("tEXt", data.data(), data.size());
  }
  static const uint8_t kZlibHeader[2] = {0x78, 0x9C};  // deflate, 32K window, default level
  write_data(kZlibHeader, sizeof kZlibHeader);
}

void PngWriter::write_band(const PngBand& band) {
  // A band is far below 2^31 bytes, within every zlib's z_off_t.
  adler_ =
      static_cast<uint32_t>(adler32_combine(adler_, band.adler, static_cast<z_off_t>(band.length)));
  write_data(band.deflated.data(), band.deflated.size());
}

void PngWriter::finish() {
  std::vector<uint8_t> checksum;
  put32(checksum, adler_);
  write_data(checksum.data(), checksum.size());
  chunk("IDAT", pending_.data(), pending_.size());
  chunk("IEND", nullptr, 0);
  clear_last_error();
  if (std::fflush(file_) != 0 || std::ferror(file_)) throw_write_error(name_);
}

void PngWriter::write_data(const uint8_t* data, size_t size) {
  pending_.insert(pending_.end(), data, data + size);
  size_t done = 0;
  for (; pending_.size() - done >= kChunkData; done += kChunkData) {
    chunk("IDAT", pending_.data() + done, kChunkData);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(done));
}

void PngWriter::chunk(const char (&type)[5], const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  put32(out, static_cast<uint32_t>(size));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  put32(out, static_cast<uint32_t>(crc32_z(crc32(0, nullptr, 0), out.data() + 4, size + 4)));
  clear_last_error();
  if (std::fwrite(out.data(), 1, out.size(), file_) != out.size()) throw_write_error(name_);
}

}  // namespace velmar::cli
