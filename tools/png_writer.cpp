#include "png_writer.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "errors.h"

namespace velmar::cli {

// libpng reports errors by longjmp to the setjmp of the call in progress.
// Each method below sets that point before calling libpng and keeps only
// trivially destructible locals, so the jump skips no destructor.

PngWriter::PngWriter(const std::string &path, uint32_t width, uint32_t height)
    : path_(path) {
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) fail("cannot open");
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
  if (png_ != nullptr) info_ = png_create_info_struct(png_);
  if (info_ == nullptr) fail("cannot start libpng for");
  if (setjmp(png_jmpbuf(png_))) fail("cannot write");
  png_init_io(png_, file_);
  png_set_IHDR(png_, info_, width, height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png_, info_);
}

PngWriter::~PngWriter() { close(); }

void PngWriter::close() {
  if (png_ != nullptr) png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
  png_ = nullptr;
  info_ = nullptr;
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void PngWriter::write_row(const uint8_t *rgb) {
  if (setjmp(png_jmpbuf(png_))) fail("cannot write");
  errno = 0;
  png_write_row(png_, rgb);
}

void PngWriter::finish() {
  if (setjmp(png_jmpbuf(png_))) fail("cannot write");
  errno = 0;
  png_write_end(png_, nullptr);
  std::FILE *file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) fail("cannot write");
}

void PngWriter::fail(const char *what) {
  // errno explains a failed open or write; libpng's message anything else.
  std::string reason = errno != 0 ? std::strerror(errno) : message_;
  if (reason.empty()) reason = "unknown error";
  // A constructor that throws runs no destructor.
  close();
  throw Failure(std::string(what) + " '" + path_ + "': " + reason);
}

void PngWriter::on_error(png_structp png, png_const_charp message) {
  static_cast<PngWriter *>(png_get_error_ptr(png))->message_ = message;
  png_longjmp(png, 1);
}

}  // namespace velmar::cli
