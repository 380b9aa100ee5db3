// A PNG writer without libpng or zlib: the image data is a zlib stream of
// stored (uncompressed) deflate blocks, which every PNG reader accepts.
//
// File layout: the signature, IHDR, one IDAT chunk per row, a last IDAT with
// the stream's end, IEND. Each chunk is length, type, data and the CRC-32 of
// type and data. The zlib stream is the two-byte header 78 01, then per row
// stored blocks of at most 65535 bytes (a header byte with BFINAL = 0,
// BTYPE = 00, then LEN and its complement NLEN, little-endian, then the
// bytes: filter type 0 and the row's pixels), and at the end an empty
// stored block with BFINAL = 1 followed by the Adler-32 of all row bytes,
// big-endian.
#include "png_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "errors.h"

namespace velmar::cli {

namespace {

// CRC-32 as PNG defines it: reflected polynomial 0xEDB88320, initial and
// final value all ones, from a table of the 256 byte values.
class Crc32 {
 public:
  Crc32() {
    for (uint32_t byte = 0; byte < 256; ++byte) {
      uint32_t c = byte;
      for (int bit = 0; bit < 8; ++bit) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table_[byte] = c;
    }
  }
  uint32_t operator()(const std::vector<uint8_t> &bytes) const {
    uint32_t c = 0xFFFFFFFFu;
    for (const uint8_t b : bytes) c = table_[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
  }

 private:
  uint32_t table_[256];
};

void put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put16_little(std::vector<uint8_t> &out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

constexpr size_t kMaxStoredBlock = 65535;

}  // namespace

struct PngWriter::State {
  explicit State(const std::string &file_path) : path(file_path) {}

  std::string path;
  std::FILE *file = nullptr;
  size_t row_bytes = 0;
  uint32_t adler_a = 1, adler_b = 0;  // Adler-32 of the row bytes so far
  Crc32 crc;

  ~State() {
    if (file != nullptr) std::fclose(file);
  }

  [[noreturn]] void fail(const char *what) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "write error";
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    throw Failure(std::string(what) + " '" + path + "': " + reason);
  }

  // Writes one chunk; `body` holds the type and the data.
  void chunk(const std::vector<uint8_t> &body) {
    std::vector<uint8_t> out;
    put32(out, static_cast<uint32_t>(body.size() - 4));
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc(body));
    errno = 0;
    if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) fail("cannot write");
  }

  void add_to_adler(const uint8_t *bytes, size_t count) {
    // Reducing after every byte keeps both sums below 65521 + 255.
    for (size_t i = 0; i < count; ++i) {
      adler_a = (adler_a + bytes[i]) % 65521;
      adler_b = (adler_b + adler_a) % 65521;
    }
  }
};

PngWriter::PngWriter(const std::string &path, uint32_t width, uint32_t height)
    : state_(new State(path)) {
  State &s = *state_;
  s.row_bytes = 1 + 3 * size_t{width};
  errno = 0;
  s.file = std::fopen(path.c_str(), "wb");
  if (s.file == nullptr) s.fail("cannot open");
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::fwrite(kSignature, 1, sizeof kSignature, s.file) != sizeof kSignature) {
    s.fail("cannot write");
  }
  std::vector<uint8_t> header = {'I', 'H', 'D', 'R'};
  put32(header, width);
  put32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filters, no interlace
  s.chunk(header);
  s.chunk({'I', 'D', 'A', 'T', 0x78, 0x01});  // zlib: deflate, 32K window, no dictionary
}

PngWriter::~PngWriter() = default;

void PngWriter::write_row(const uint8_t *rgb) {
  State &s = *state_;
  std::vector<uint8_t> row(s.row_bytes);
  row[0] = 0;  // filter type None
  std::memcpy(row.data() + 1, rgb, s.row_bytes - 1);
  s.add_to_adler(row.data(), row.size());
  std::vector<uint8_t> body = {'I', 'D', 'A', 'T'};
  for (size_t at = 0; at < row.size(); at += kMaxStoredBlock) {
    const size_t length = row.size() - at < kMaxStoredBlock ? row.size() - at : kMaxStoredBlock;
    body.push_back(0);  // BFINAL 0, BTYPE 00
    put16_little(body, static_cast<uint32_t>(length));
    put16_little(body, static_cast<uint32_t>(~length & 0xFFFF));
    body.insert(body.end(), row.begin() + static_cast<ptrdiff_t>(at),
                row.begin() + static_cast<ptrdiff_t>(at + length));
  }
  s.chunk(body);
}

void PngWriter::finish() {
  State &s = *state_;
  std::vector<uint8_t> end = {'I', 'D', 'A', 'T', 1, 0x00, 0x00, 0xFF, 0xFF};  // final, empty
  put32(end, (s.adler_b << 16) | s.adler_a);
  s.chunk(end);
  s.chunk({'I', 'E', 'N', 'D'});
  std::FILE *file = s.file;
  s.file = nullptr;
  errno = 0;
  if (std::fclose(file) != 0) s.fail("cannot write");
}

}  // namespace velmar::cli
